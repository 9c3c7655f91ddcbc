/* A C program with names of its own that the engine uses inside (a global silentSample and
 * emptyInstrument, a function tickSong): it plays the module through the installed engine.
 *   c_player MODULE RATE FRAMES OUT     (OUT: 16-bit stereo, host byte order) */
#include <duskwind/duskwind.h>

#include <stdio.h>
#include <stdlib.h>

int silentSample = 7;
int emptyInstrument[4] = {1, 2, 3, 4};

int tickSong(int value);
int tickSong(int value) { return value + silentSample + emptyInstrument[3]; }

int main(int argc, char** argv) {
    static unsigned char bytes[1 << 22];
    FILE* file;
    FILE* out;
    size_t size;
    char error[128];
    dw_player* player;
    long long left;
    int16_t frames[2 * 1024];
    if (argc != 5 || (file = fopen(argv[1], "rb")) == NULL) return 2;
    size = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    player = dw_player_open(bytes, size, (int32_t)atoi(argv[2]), error, sizeof error);
    if (player == NULL) {
        fprintf(stderr, "c_player: %s\n", error);
        return 1;
    }
    if ((out = fopen(argv[4], "wb")) == NULL) return 2;
    for (left = atoll(argv[3]); left > 0; left -= 1024) {
        size_t n = left < 1024 ? (size_t)left : 1024;
        if (dw_player_render(player, frames, n) != n) return 1;
        if (fwrite(frames, sizeof frames[0], 2 * n, out) != 2 * n) return 1;
    }
    if (fclose(out) != 0) return 1;
    dw_player_close(player);
    return tickSong(0) == 11 ? 0 : 1;
}
