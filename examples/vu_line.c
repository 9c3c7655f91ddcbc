/* Plays an XM module once through SDL2 and prints a live "VU line": one column per pattern
 * channel showing its voice's volume, in capitals on the block where a note starts (what a demo
 * would flash a picture on), with the order and row. Stops at the end of the song, or SECONDS.
 *   vu_line MODULE.xm [SECONDS]
 * Built against the installed engine:
 *   cc vu_line.c $(pkg-config --cflags --libs duskwind) $(pkg-config --cflags --libs sdl2)
 */
#include <SDL.h>
#include <duskwind/duskwind.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* SDL's audio thread renders; the main thread reads the channels only with the device locked,
 * so one thread at a time uses the player. After the end of the song the rest is silence. */
static void SDLCALL fill(void* player, Uint8* stream, int bytes) {
    size_t frames = (size_t)bytes / 4;
    size_t got = dw_player_render((dw_player*)player, (int16_t*)stream, frames);
    memset(stream + got * 4, 0, (frames - got) * 4);
}

static void* readFile(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    void* bytes = NULL;
    long length;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0 &&
        (bytes = malloc(length > 0 ? (size_t)length : 1)) != NULL) {
        *size = fread(bytes, 1, (size_t)length, file);
    }
    fclose(file);
    return bytes;
}

int main(int argc, char** argv) {
    static const char levels[] = " .:-=+*#";  /* volume 0 to 1 in eight steps */
    char error[160];
    dw_result result;
    dw_player_options options;
    dw_module_info info;
    uint32_t lastNotes[32] = {0};
    size_t size = 0;
    void* bytes;
    dw_module* module;
    dw_player* player;
    double seconds;
    Uint32 start;
    SDL_AudioSpec want;
    SDL_AudioDeviceID device = 0;

    if (argc < 2) {
        fprintf(stderr, "usage: %s MODULE.xm [SECONDS]\n", argv[0]);
        return 2;
    }
    bytes = readFile(argv[1], &size);
    if (bytes == NULL) {
        perror(argv[1]);
        return 1;
    }
    module = dw_module_open(bytes, size, &result, error, sizeof error);
    free(bytes); /* the module keeps its own copy */
    if (module == NULL) {
        fprintf(stderr, "%s: %s (%s)\n", argv[1], error, dw_result_text(result));
        return 1;
    }
    dw_player_options_init(&options);
    options.repeat_count = 0; /* one pass, then the song ends */
    player = dw_player_create(module, &options, &result);
    dw_module_close(module); /* the player holds it now */
    if (player == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], dw_result_text(result));
        return 1;
    }
    dw_player_info(player, &info);
    seconds = argc > 2 ? atof(argv[2]) : 24.0 * 3600.0;

    memset(&want, 0, sizeof want);
    want.freq = options.rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fill;
    want.userdata = player;
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || (device = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0)) == 0) {
        fprintf(stderr, "no audio output: %s\n", SDL_GetError());
        dw_player_close(player);
        return 1;
    }
    printf("%s \"%s\" (%s), %d channels\n", argv[1], dw_module_name(dw_player_module(player)),
           dw_module_tracker(dw_player_module(player)), (int)info.channels);
    SDL_PauseAudioDevice(device, 0);
    start = SDL_GetTicks();
    for (;;) {
        char line[40];
        dw_channel_state state;
        int32_t c, order = 0, row = 0;
        int ended;
        SDL_LockAudioDevice(device);
        for (c = 0; c < info.channels && c < 32; ++c) {
            int level;
            dw_player_channel_state(player, c, &state);
            level = state.sounding ? 1 + (int)(state.volume * 6.99f) : 0;
            line[c] = levels[level];
            /* A new note: the column shows a capital N for this line. */
            if (state.note_count != lastNotes[c]) line[c] = 'N';
            lastNotes[c] = state.note_count;
            order = state.order;
            row = state.row;
        }
        line[c] = '\0';
        ended = dw_player_ended(player);
        SDL_UnlockAudioDevice(device);
        printf("\r%3d:%03d |%s|", (int)order, (int)row, line);
        fflush(stdout);
        if (ended || (SDL_GetTicks() - start) / 1000.0 >= seconds) break;
        SDL_Delay(40);
    }
    printf("\n");
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    dw_player_close(player);
    return 0;
}
