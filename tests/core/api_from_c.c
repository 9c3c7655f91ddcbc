/* The public header compiled as C99: every call it declares, as a C embedder makes them, and its
 * version macros. */
#include "duskwind/duskwind.h"

int duskwindHeaderUsedFromC(const void* module, size_t size);

int duskwindHeaderUsedFromC(const void* module, size_t size) {
    char error[128];
    int16_t frames[2 * 256];
    int32_t order = 0, row = 0;
    int64_t rendered = 0;
    dw_module_info info;
    dw_player* player = dw_player_open(module, size, 44100, error, sizeof error);
    if (player == NULL) return 1;
    if (dw_player_render(player, frames, 256) != 256) return 2;
    dw_player_position(player, &order, &row, &rendered);
    dw_player_info(player, &info);
    if (dw_player_song_time(player) != 256 || dw_player_passes_duration(player, 2, NULL) <= 0) return 4;
    if (!dw_player_seek_order(player, 0) || dw_player_note_count(player) < 0) return 5;
    if (dw_player_duration(player, &order) <= 0 || dw_player_note(player, -1, &row) != NULL) return 6;
    if (DUSKWIND_VERSION_MAJOR < 1 || DUSKWIND_VERSION_MINOR < 0 || DUSKWIND_VERSION_PATCH < 0) return 7;
    dw_player_close(player);
    return rendered == 256 && info.channels > 0 && dw_version()[0] == DUSKWIND_VERSION_STRING[0] ? 0 : 3;
}
