// The music control: PLAY registers the resource-backed source, opens the output at the device's
// own rate, loads the song and starts it; every other code stops it, frees it and closes the
// output. Main thread only.
#include "output/music_control.h"

#include "music/memory_source.h"
#include "music/stream_source.h"
#include "music/xm_stream_loader.h"
#include "output/output_device.h"
#include "output/platform_wave.h"

namespace duskwind {

Song* loadedSong = nullptr;

namespace {

// The argument names the resource by its integer identifier. Only 16-bit identifiers can be
// carried in a stream name; anything larger would be read as a text pointer, so it names no
// resource at all and the load fails like a missing one.
bool isResourceIdentifier(std::uint32_t argument) { return argument <= 0xFFFF; }

// A null song passes through both steps without effect. The song is stopped before it is
// released: the streaming thread may be rendering it.
void releaseLoadedSong() {
    stopSong(loadedSong);
    freeSong(loadedSong);
    loadedSong = nullptr;
}

std::uintptr_t play(std::uint32_t argument) {
    // A PLAY while a song plays first lets go of it, before the device it plays on is reopened,
    // so that a repeated PLAY restarts the song instead of leaving the old one allocated.
    releaseLoadedSong();
    registerStreamSource(resourceOpen, resourceClose, memoryRead, memorySeek, memoryTell);
    // The song is mixed at the device's own rate, so nothing between it and the speaker resamples
    // it: 44100 on the desktop, the audio context's rate in a browser.
    if (!openOutput(wavePreferredRate(), 0)) return 0;
    if (!isResourceIdentifier(argument)) return 0;
    Song* song = loadSong(resourceName(static_cast<std::uint16_t>(argument)), nullptr);
    if (!song) return 0;
    loadedSong = song;
    startSong(song);
    return reinterpret_cast<std::uintptr_t>(song);
}

std::uintptr_t stop() {
    releaseLoadedSong();
    return static_cast<std::uintptr_t>(closeOutput());
}

}  // namespace

std::uintptr_t musicCommand(std::uint32_t code, std::uint32_t argument) {
    if (code == musicPlay) return play(argument);
    return stop();
}

MusicPosition musicPosition() {
    if (!loadedSong) return {0, 0};
    return {getPlayingOrder(loadedSong), getPlayingRow(loadedSong)};
}

}  // namespace duskwind
