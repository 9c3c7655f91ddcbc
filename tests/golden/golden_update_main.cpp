// Rewrites the committed golden hashes from the engine's current output. Run it only when the
// output is meant to change, and say why in the commit:
//   ninja -C build duskwind_update_golden
#include <cstdio>
#include <fstream>

#include "tests/golden/golden_render.h"

using namespace duskwind;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: duskwind_golden_update HASH_FILE\n");
        return 2;
    }
    std::vector<GoldenHash> hashes;
    for (const GoldenCase& golden : goldenCases()) {
        const std::string sha = renderHash(golden);
        if (sha.empty()) {
            std::fprintf(stderr, "duskwind_golden_update: %s could not be rendered\n", golden.name.c_str());
            return 1;
        }
        hashes.push_back({golden.name, golden.rate, golden.blocks, sha});
        std::printf("%-30s %s\n", golden.name.c_str(), sha.c_str());
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << formatGoldenHashes(hashes);
    out.close();
    if (!out) {
        std::fprintf(stderr, "duskwind_golden_update: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
