// Writes the renderer's writer-made modules (stress, plain, amiga) into a folder, so that the
// Linux and the Windows builds of xmrender render the very same bytes.
//   write_render_modules DIR
#include <cstdio>
#include <string>

#include "tools/xmrender/render_modules.h"

using namespace duskwind;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_render_modules DIR\n");
        return 2;
    }
    struct Named {
        const char* name;
        XmModule (*make)();
    };
    for (Named module : {Named{"stress", stressModule}, Named{"plain", plainModule}, Named{"amiga", amigaModule}}) {
        const std::string path = std::string(argv[1]) + "/" + module.name + ".xm";
        if (!writeXmFile(module.make(), path)) {
            std::fprintf(stderr, "write_render_modules: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
