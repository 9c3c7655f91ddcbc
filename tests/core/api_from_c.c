/* The public header compiled as C99: every call it declares, as a C embedder makes them, and its
 * version macros. */
#include "duskwind/duskwind.h"

/* Plays one module's bytes through the C calls and returns 0 when every answer is as expected, or
   a number of its own for each failing check, so the result alone tells which step went wrong. The
   first half opens a player straight from the bytes. The second opens a module, reads its details,
   makes a player from it and tries float output, channels, seeks and the repeat count. The calls
   build on each other's playing position, so their order matters. */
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
    /* The song's time is still the 256 frames just rendered, so this has to come before the seek
       below, which moves it. */
    if (dw_player_song_time(player) != 256 || dw_player_passes_duration(player, 2, NULL) <= 0) return 4;
    if (!dw_player_seek_order(player, 0) || dw_player_note_count(player) < 0) return 5;
    if (dw_player_duration(player, &order) <= 0 || dw_player_note(player, -1, &row) != NULL) return 6;
    if (DUSKWIND_VERSION_MAJOR < 1 || DUSKWIND_VERSION_MINOR < 0 || DUSKWIND_VERSION_PATCH < 0) return 7;
    dw_player_close(player);
    {
        dw_result result = DW_ERROR_INTERNAL;
        dw_player_options options;
        /* The result starts as an error, so a successful open that failed to set it would be
           noticed. */
        dw_module* loaded = dw_module_open(module, size, &result, error, sizeof error);
        dw_player* made;
        if (loaded == NULL || result != DW_OK || dw_result_text(result)[0] == '\0') return 26;
        dw_player_options_init(&options);
        options.repeat_count = DW_REPEAT_FOREVER;
        options.mode = DW_MODE_DEFAULT;
        /* Index 99 is past the 16 samples an instrument can hold, so its name has to be NULL. */
        if (dw_module_name(loaded) == NULL || dw_module_tracker(loaded) == NULL || dw_module_instrument_count(loaded) < 1 ||
            dw_module_instrument_name(loaded, 0) == NULL || dw_module_sample_count(loaded, 0) < 0 ||
            dw_module_sample_name(loaded, 0, 99) != NULL)
            return 30;
        {
            dw_sample_info sample;
            dw_module_info declared;
            /* The caller states the record's size before the call; one too small is refused. */
            sample.size = sizeof sample;
            if (dw_module_sample_info(loaded, 0, 0, &sample) != DW_OK || (sample.bits != 8 && sample.bits != 16) ||
                sample.loop_mode < DW_LOOP_NONE || sample.loop_mode > DW_LOOP_PING_PONG)
                return 34;
            if (dw_module_get_info(loaded, &declared) != DW_OK || declared.channels < 1) return 35;
            /* Orders run from 0 to song_length - 1, so asking at song_length itself gives -1. */
            if (dw_module_order(loaded, 0) < 0 || dw_module_order(loaded, declared.song_length) != -1) return 38;
            if (dw_module_note_count(loaded, DW_MODE_FT2) < 0 || dw_module_note(loaded, DW_MODE_DEFAULT, -1, NULL) != NULL)
                return 36;
        }
        made = dw_player_create(loaded, &options, &result);
        /* The player holds its own reference, so the module outlives this close and the calls
           below can still use it. */
        dw_module_close(loaded);
        if (made == NULL || dw_player_module(made) == NULL || dw_player_render(made, frames, 256) != 256) return 27;
        {
            float floats[2 * 64];
            if (dw_player_render_float(made, floats, 64) != 64) return 28;
        }
        {
            dw_channel_state state;
            if (dw_player_channel_state(made, 0, &state) != DW_OK || state.row < 0 || state.note_count > 1000u) return 31;
            if (dw_player_seek(made, 0, 0) != DW_OK || dw_player_seek_time(made, 0) != DW_OK) return 32;
            /* 0.5 is exact in binary, so the gain can be compared without a tolerance. */
            if (dw_player_set_channel_mute(made, 1, 1) != DW_OK || !dw_player_channel_muted(made, 1) ||
                dw_player_set_channel_gain(made, 2, 0.5f) != DW_OK || dw_player_channel_gain(made, 2) != 0.5f)
                return 33;
        }
        {
            dw_pass_end end;
            end.size = sizeof end;
            if (dw_player_pass_end(made, 0, 1, &end) != DW_OK || end.ending < DW_PASS_JUMPS_BACK ||
                end.ending > DW_PASS_ENDLESS_LOOP || DW_MEASURE_ROW_BOUND <= 0)
                return 37;
        }
        /* A count of 0 means a single pass. The seeks above put the song back at its start, so
           that pass's end still lies ahead. */
        if (dw_player_set_repeat_count(made, 0) != DW_OK || dw_player_repeat_count(made) != 0 || dw_player_ended(made))
            return 29;
        dw_player_close(made);
    }
    /* Both values were taken from the first player before it was closed. */
    return rendered == 256 && info.channels > 0 && dw_version()[0] == DUSKWIND_VERSION_STRING[0] ? 0 : 3;
}
