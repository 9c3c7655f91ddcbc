// Writes the tools' test modules (tests/tools/tool_modules.h) into a folder, for the end-to-end
// scripts.
//   write_tool_modules FOLDER
#include <cstdio>
#include <string>

#include "tests/tools/tool_modules.h"

using namespace duskwind;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_tool_modules FOLDER\n");
        return 2;
    }
    for (const NamedModule& named : toolModules()) {
        const std::string path = std::string(argv[1]) + "/" + named.name;
        if (!writeXmFile(named.module, path)) {
            std::fprintf(stderr, "write_tool_modules: %s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
