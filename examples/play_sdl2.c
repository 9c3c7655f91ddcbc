/* Plays an XM module on the default audio output through SDL2's audio callback, with the
 * Duskwind engine rendering every buffer SDL asks for. Plays one pass of the song, or SECONDS.
 *   play_sdl2 MODULE.xm [SECONDS]
 * Built against the installed engine:
 *   cc play_sdl2.c $(pkg-config --cflags --libs --static duskwind) $(pkg-config --cflags --libs sdl2)
 */
#include <SDL.h>
#include <duskwind/duskwind.h>
#include <stdio.h>
#include <stdlib.h>

/* SDL's audio thread asks for the next frames; from here on only that thread uses the player. */
static void SDLCALL fill(void* player, Uint8* stream, int bytes) {
    dw_player_render((dw_player*)player, (int16_t*)stream, (size_t)bytes / 4);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s MODULE.xm [SECONDS]\n", argv[0]);
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    rewind(file);
    void* bytes = malloc(size > 0 ? (size_t)size : 1);
    size_t got = bytes != NULL ? fread(bytes, 1, (size_t)(size > 0 ? size : 0), file) : 0;
    fclose(file);
    char error[128];
    dw_player* player = dw_player_open(bytes, got, 44100, error, sizeof error);
    free(bytes); /* the player keeps its own copy */
    if (player == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], error);
        return 1;
    }
    double seconds = argc > 2 ? atof(argv[2]) : (double)dw_player_duration(player, NULL) / 44100.0;

    SDL_AudioSpec want = {0};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = fill;
    want.userdata = player;
    SDL_AudioDeviceID device = 0;
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || (device = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0)) == 0) {
        fprintf(stderr, "no audio output: %s\n", SDL_GetError());
        dw_player_close(player);
        return 1;
    }
    printf("playing %s for %.1f s\n", argv[1], seconds);
    SDL_PauseAudioDevice(device, 0);
    SDL_Delay((Uint32)(seconds * 1000.0));
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    dw_player_close(player);
    return 0;
}
