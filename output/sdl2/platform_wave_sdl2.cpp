// The wave device over SDL2 audio: one looping buffer copied out by SDL's audio callback, and the
// bytes played counted there. The callback runs on SDL's audio thread; waveBytesPlayed and
// waveLatencyBytes are polled by the streaming thread; everything else runs on the main thread.
// Done: 16-bit stereo PCM at the rate on the default output, gap-free loop, 64-bit byte count,
//   its latency, reset, close, pause, a clean false when no device opens.
// Gaps: SDL hands over whole callbacks (8192 frames at 44100 Hz); between two of them the count
//   is interpolated from the clock, never beyond what the callback has handed over. SDL cannot
//   say how much the sound server holds, so the latency is the one callback SDL asks it to hold.
#include <SDL.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstring>

#include "output/platform_wave.h"

namespace duskwind {

namespace {

// The shortest buffer the device may have, in milliseconds. SDL's PulseAudio driver asks the
// server to hold one callback (with 1024 frames: 23 ms, 17 ms of it queued for the stream) and
// tops it up as the server asks for more, so one callback is all the slack there is when SDL's
// audio thread or the server's main thread runs late. On a busy machine that happened every
// minute or so, with every core loaded every few seconds (late by up to 100 ms), and each time
// the server played 256 to 4352 frames of silence; 8192 frames (186 ms) left no gap in the same
// runs. The position between two callbacks is interpolated below, so the streaming thread's
// 5 ms poll still sees it move.
constexpr std::uint32_t minimumBufferMs = 160;

// Frames per callback: the smallest power of two that lasts minimumBufferMs at the rate (SDL's
// drivers prefer powers of two), within what SDL's 16-bit count can ask for.
Uint16 callbackFramesFor(std::int32_t rate) {
    const std::uint64_t wanted = static_cast<std::uint64_t>(rate) * minimumBufferMs / 1000;
    std::uint32_t frames = 256;
    while (frames < wanted && frames < 32768) frames <<= 1;
    return static_cast<Uint16>(frames);
}

// SDL's device, kept open after waveClose (see there). Closing one makes SDL wait for two
// callbacks' worth to drain, 372 ms at 44100 Hz, which a STOP and PLAY in a row would pay.
SDL_AudioDeviceID device = 0;
bool inUse = false;  // between waveOpen and waveClose
std::int32_t openRate = 0;
std::uint32_t chunkBytes = 0;  // bytes the callback hands over each time

// Under SDL's device lock: the callback reads them, the main thread changes them only while it
// holds the lock (SDL_LockAudioDevice).
const std::uint8_t* loopBuffer = nullptr;
std::uint32_t loopBytes = 0;
std::uint32_t loopOffset = 0;  // next byte of the buffer to hand over

// Bytes handed over by finished callbacks, and the clock reading when the last one finished.
// Written by the callback, read by waveBytesPlayed. Each is one indivisible value; a reader may
// pair a fresh one with a stale one, which the estimate below tolerates. The count is released
// after the copy and acquired by the poll: whoever rewrites the frames the count covers does so
// after the callback has read them.
std::atomic<std::uint64_t> handedBytes{0};
std::atomic<std::uint64_t> lastCallbackCounter{0};
// The other direction: each poll releases this, and the callback acquires it before it copies,
// so frames the caller wrote before a poll are seen by every later copy. The ring's writer polls
// every few milliseconds and rewrites frames a whole ring ahead of the copy.
std::atomic<std::uint64_t> pollCount{0};
// The highest estimate reported so far, so that the position never runs backwards.
std::atomic<std::uint64_t> reportedBytes{0};

void SDLCALL fillFromLoop(void*, Uint8* stream, int length) {
    std::uint32_t wanted = static_cast<std::uint32_t>(length);
    if (!loopBuffer || loopBytes == 0) {
        std::memset(stream, 0, wanted);
        return;
    }
    pollCount.load(std::memory_order_acquire);
    std::uint32_t written = 0;
    while (written < wanted) {
        std::uint32_t part = loopBytes - loopOffset;
        if (part > wanted - written) part = wanted - written;
        std::memcpy(stream + written, loopBuffer + loopOffset, part);
        written += part;
        loopOffset += part;
        if (loopOffset == loopBytes) loopOffset = 0;
    }
    // The counter first: a reader that already sees the new total then finds a recent clock and
    // estimates no more than the total; one that sees the new clock with the old total estimates
    // less. Both stay at or below what has been handed over.
    lastCallbackCounter.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
    handedBytes.fetch_add(wanted, std::memory_order_release);
}

// Sets the buffer the callback copies from and restarts the count; caller holds no lock.
void setLoop(const std::uint8_t* buffer, std::uint32_t bytes) {
    SDL_LockAudioDevice(device);
    loopBuffer = buffer;
    loopBytes = bytes;
    loopOffset = 0;
    handedBytes.store(0, std::memory_order_relaxed);
    reportedBytes.store(0, std::memory_order_relaxed);
    lastCallbackCounter.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device);
}

// Closes SDL's device, if one is kept, and gives back the audio subsystem it held.
void closeStream() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    chunkBytes = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

#if defined(__linux__)
// The sound library under SDL's ALSA driver prints its own errors to stderr when there is no
// card, but a missing device must fail without a word. Its handler is process-wide, so it is
// set on the very library SDL loads later; the library stays loaded for that reason.
void SDLCALL ignoreSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void silenceSoundLibrary() {
    static bool done = false;
    if (done) return;
    done = true;
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto setHandler = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(ignoreSoundLibraryError);
}
#else
void silenceSoundLibrary() {}
#endif

}  // namespace

bool waveOpen(std::int32_t rate) {
    if (inUse) waveClose();
    if (rate <= 0) return false;
    // A stream kept from the last close at this rate plays on: closing it would wait for SDL.
    if (device != 0 && openRate == rate && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING) {
        setLoop(nullptr, 0);
        inUse = true;
        return true;
    }
    closeStream();
    silenceSoundLibrary();
    // Reference-counted by SDL against the window backend's own initialisation.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = callbackFramesFor(rate);
    wanted.callback = fillFromLoop;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts when the hardware wants another format, so the callback
    // always hands over the ring's own frames.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    openRate = rate;
    chunkBytes = obtained.size;
    setLoop(nullptr, 0);
    SDL_PauseAudioDevice(device, 0);
    inUse = true;
    return true;
}

bool wavePlayLooped(const std::int16_t* buffer, std::uint32_t bytes) {
    if (!inUse) return false;
    // Whole frames only, so that the callback never splits a frame across the loop's end.
    bytes &= ~3u;
    if (!buffer || bytes == 0) return false;
    setLoop(reinterpret_cast<const std::uint8_t*>(buffer), bytes);
    return true;
}

std::uint64_t waveBytesPlayed() {
    if (!inUse) return 0;
    pollCount.fetch_add(1, std::memory_order_release);
    std::uint64_t handed = handedBytes.load(std::memory_order_acquire);
    std::uint64_t counter = lastCallbackCounter.load(std::memory_order_relaxed);
    // The last chunk leaves for the sound system over one callback period after it was handed
    // over: count it in as time passes, never more than the chunk itself.
    std::uint64_t estimate = handed;
    if (handed >= chunkBytes) {
        std::uint64_t now = SDL_GetPerformanceCounter();
        std::uint64_t elapsed = now > counter ? now - counter : 0;
        double seconds = static_cast<double>(elapsed) / static_cast<double>(SDL_GetPerformanceFrequency());
        double inChunk = seconds * openRate * 4.0;
        std::uint64_t partial = inChunk >= chunkBytes ? chunkBytes : static_cast<std::uint64_t>(inChunk) & ~3ull;
        estimate = handed - chunkBytes + partial;
    }
    std::uint64_t previous = reportedBytes.load(std::memory_order_relaxed);
    while (estimate > previous &&
           !reportedBytes.compare_exchange_weak(previous, estimate, std::memory_order_relaxed)) {
    }
    return estimate > previous ? estimate : previous;
}

std::uint32_t waveLatencyBytes() {
    // What the callback hands over is heard about one callback later: the server holds that
    // much (on a PulseAudio null sink 127 to 145 ms of the 186 ms at 44100 Hz, all of it when no
    // other client holds the sink's own latency down).
    return inUse ? chunkBytes : 0;
}

void waveReset() {
    if (!inUse) return;
    // Once the lock is released the callback no longer reads the buffer: it is the caller's again.
    setLoop(nullptr, 0);
}

int waveClose() {
    if (!inUse) return 1;
    // The stream stays open, playing silence, for the next open at the same rate; another rate
    // closes it, and so does SDL_Quit at the process's end.
    waveReset();
    inUse = false;
    return 0;
}

// SDL stops calling back while the device is paused, so the count stands still and the loop goes
// on from the same byte on resuming; the device plays silence meanwhile.
void wavePause() {
    if (inUse) SDL_PauseAudioDevice(device, 1);
}

void waveResume() {
    if (inUse) SDL_PauseAudioDevice(device, 0);
}

}  // namespace duskwind
