// Build-time tool: writes the seed modules as OUTDIR/<name>.xm, all of them or the named ones.
//   make_fuzz_seeds OUTDIR [NAME...]
#include <cstdio>
#include <string>

#include "tools/make_fuzz_seeds/seed_modules.h"

using namespace duskwind;

// Builds the whole seed list in memory, then writes the seeds named after the directory, or the
// full list when no name is given. A failed write ends the run with exit 1 and leaves the earlier
// files in place.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTDIR [NAME...]\n");
        return 2;
    }
    std::string directory = argv[1];
    int written = 0;
    for (const SeedModule& seed : seedModules()) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || seed.name == argv[i];
        if (!wanted) continue;
        std::string path = directory + "/" + seed.name + ".xm";
        if (!writeXmFile(seed.module, path)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    // Names are checked only by this count, after the writing: "full bogus" leaves full.xm on
    // disk, then finds 1 written against 2 asked for and exits 1.
    if (written != (argc == 2 ? static_cast<int>(seedModules().size()) : argc - 2)) {
        std::fprintf(stderr, "make_fuzz_seeds: unknown seed name\n");
        return 1;
    }
    return 0;
}
