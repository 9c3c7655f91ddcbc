// Writes the intro's song: gen_song FILE (normally resources/song_3073.xm).
#include <cstdio>

#include "tools/gen_song/intro_song.h"

using namespace duskwind;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_song FILE\n  composes the intro's song and writes it as an XM module\n");
        return 2;
    }
    return writeIntroSong(argv[1]) ? 0 : 1;
}
