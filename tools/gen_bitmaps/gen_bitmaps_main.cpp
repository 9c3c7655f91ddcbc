// Writes the intro's six bitmaps into a folder: gen_bitmaps FOLDER (normally resources/).
#include <cstdio>

#include "tools/gen_bitmaps/intro_bitmaps.h"

using namespace duskwind;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_bitmaps FOLDER\n  writes bitmap_600.bmp ... bitmap_605.bmp into FOLDER\n");
        return 2;
    }
    return writeIntroBitmaps(argv[1]) ? 0 : 1;
}
