// The wave device over SDL2 audio: one looping buffer copied out by SDL's audio callback, and the
// bytes played counted there. The callback runs on SDL's audio thread; waveBytesPlayed,
// waveLatencyBytes and waveState are polled by the streaming thread; the rest runs on the main
// thread. Every SDL call that waits on the sound system (starting the driver, opening and closing
// a device) runs on one helper thread of this backend, the audio worker, and the main thread
// waits for it only a short while: a sound server that hangs (stopped, or stuck) holds up the
// worker, never the program.
// Done: 16-bit stereo PCM at the rate on the default output, gap-free loop, 64-bit byte count,
//   its latency, reset, close, pause, a clean false with SDL's reason when no device opens; a
//   device that goes away (its server died) is reported lost, and reopened by the worker every
//   half second until the server is back, the loop going on from the frame that was being heard.
// Gaps: SDL hands over whole callbacks (8192 frames at 44100 Hz); between two of them the count
//   is interpolated from the clock, never beyond what the callback has handed over. SDL cannot
//   say how much the sound server holds, so the latency is the one callback SDL asks it to hold;
//   after a reopen the loop goes on from the frame that count said was heard when the loss was
//   seen (within the worker's 50 ms look and what the server really held, a few tens of
//   milliseconds may be skipped or heard twice). A device that hangs is never closed: closing
//   would wait for SDL's audio thread, stuck in the sound library, so it is left to the
//   process's end (the driver is started with SDL_AudioInit, outside SDL's subsystem count, so
//   that SDL_Quit does not wait for it either).
#include <SDL.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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
// How long waveOpen waits for the worker's answer once the worker has begun to open. A server
// that answers at all opens a stream in a few tens of milliseconds; one that does not is not
// waited for (the device is then opening), so a program that draws is held up at most this long.
// Before that the worker may be closing a device of another rate, which takes SDL a callback or
// two; that wait has a bound of its own.
constexpr auto openWait = std::chrono::milliseconds(300);
constexpr auto closeWait = std::chrono::milliseconds(2000);
// How often the worker looks whether the device went away, and how often it tries to reopen one
// that did.
constexpr auto watchPeriod = std::chrono::milliseconds(50);
constexpr auto retryPeriod = std::chrono::milliseconds(500);

// Frames per callback: the smallest power of two that lasts minimumBufferMs at the rate (SDL's
// drivers prefer powers of two), within what SDL's 16-bit count can ask for.
Uint16 callbackFramesFor(std::int32_t rate) {
    const std::uint64_t wanted = static_cast<std::uint64_t>(rate) * minimumBufferMs / 1000;
    std::uint32_t frames = 256;
    while (frames < wanted && frames < 32768) frames <<= 1;
    return static_cast<Uint16>(frames);
}

// The loop the callback copies from, under loopLock: the main thread sets it, the callback of
// the current device reads and advances it.
struct Loop {
    std::mutex lock;
    const std::uint8_t* buffer = nullptr;
    std::uint32_t bytes = 0;
    std::uint32_t offset = 0;    // next byte of the buffer to hand over
    std::uint64_t handed = 0;    // bytes handed over since the buffer was set (handedBytes' value)
};

// The device and what the main thread asks of it, under lock, shared with the worker. Only a
// device published here is touched by the main thread, and only while it holds the lock; the
// worker unpublishes a device before it closes it.
struct Control {
    std::mutex lock;
    std::condition_variable wake;  // the worker waits on it
    std::condition_variable done;  // waveOpen waits on it for an attempt to end
    bool workerStarted = false;
    std::int32_t wantedRate = 0;   // the device to keep open; 0: none
    bool paused = false;
    SDL_AudioDeviceID device = 0;
    std::int32_t deviceRate = 0;
    bool lost = false;             // the device went away; the worker reopens it
    std::uint64_t requests = 0;    // opens asked for
    std::uint64_t begun = 0;       // the request the last attempt began after
    std::uint64_t answered = 0;    // the request the last finished attempt began after
    bool lastAttemptOpened = false;
    bool waiting = false;          // waveOpen waits for the answer; otherwise a failure is retried
    std::string error;
};

// Never destroyed: SDL's audio thread and the worker may outlive the main thread's exit.
Loop& loop = *new Loop;
Control& control = *new Control;

// Between waveOpen and waveClose; the main thread writes it, the streaming thread's polls read it.
std::atomic<bool> inUse{false};

// Read by the callback and the streaming thread without a lock.
std::atomic<std::uint32_t> liveGeneration{0};  // the device whose callbacks count; 0: none
std::atomic<std::uint32_t> chunkBytes{0};      // bytes the callback hands over each time
std::atomic<std::int32_t> openRate{0};
std::atomic<WaveState> state{WaveState::closed};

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
// While the device is lost the count stands where it was when the loss was seen: what was handed
// over after that never reached the listener. No limit otherwise.
constexpr std::uint64_t noCeiling = ~0ull;
std::atomic<std::uint64_t> ceilingBytes{noCeiling};

void* generationTag(std::uint32_t generation) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(generation)); }

// SDL goes on calling back a device that went away, into a buffer it throws away, and a closed
// device's last callback may still come: neither hands anything over, so the count stands while
// no device plays.
void SDLCALL fillFromLoop(void* tag, Uint8* stream, int length) {
    const std::uint32_t wanted = static_cast<std::uint32_t>(length);
    const auto generation = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(tag));
    std::lock_guard<std::mutex> guard(loop.lock);
    if (generation != liveGeneration.load(std::memory_order_relaxed) || loop.buffer == nullptr || loop.bytes == 0) {
        std::memset(stream, 0, wanted);
        return;
    }
    pollCount.load(std::memory_order_acquire);
    std::uint32_t written = 0;
    while (written < wanted) {
        std::uint32_t part = loop.bytes - loop.offset;
        if (part > wanted - written) part = wanted - written;
        std::memcpy(stream + written, loop.buffer + loop.offset, part);
        written += part;
        loop.offset += part;
        if (loop.offset == loop.bytes) loop.offset = 0;
    }
    loop.handed += wanted;
    // The counter first: a reader that already sees the new total then finds a recent clock and
    // estimates no more than the total; one that sees the new clock with the old total estimates
    // less. Both stay at or below what has been handed over.
    lastCallbackCounter.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
    handedBytes.store(loop.handed, std::memory_order_release);
}

// Sets the buffer the callback copies from and restarts the count.
void setLoop(const std::uint8_t* buffer, std::uint32_t bytes) {
    std::lock_guard<std::mutex> guard(loop.lock);
    // A new loop while the device is lost starts from nothing heard.
    if (ceilingBytes.load(std::memory_order_relaxed) != noCeiling) ceilingBytes.store(0, std::memory_order_relaxed);
    loop.buffer = buffer;
    loop.bytes = bytes;
    loop.offset = 0;
    loop.handed = 0;
    handedBytes.store(0, std::memory_order_relaxed);
    reportedBytes.store(0, std::memory_order_relaxed);
    lastCallbackCounter.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
}

// A device that replaces one that went away goes on from the frame that was being heard when the
// loss was seen (the count then, less the latency): what the lost device was handed after it
// never reached the listener. The count reported so far stands until the new device has played
// past it.
void resumeLoopWhereHeard(std::uint32_t lostChunk) {
    std::lock_guard<std::mutex> guard(loop.lock);
    const std::uint64_t stood = ceilingBytes.load(std::memory_order_relaxed);
    ceilingBytes.store(noCeiling, std::memory_order_relaxed);
    if (loop.bytes == 0) return;
    std::uint64_t heard = stood > lostChunk ? stood - lostChunk : 0;
    if (heard > loop.handed) heard = loop.handed;
    loop.handed = heard & ~3ull;
    loop.offset = static_cast<std::uint32_t>(loop.handed % loop.bytes);
    handedBytes.store(loop.handed, std::memory_order_relaxed);
    lastCallbackCounter.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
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

// The worker's own state: only the worker touches these.
bool driverStarted = false;
std::uint32_t generations = 0;

struct Opened {
    SDL_AudioDeviceID device = 0;
    std::uint32_t generation = 0;
    std::uint32_t chunk = 0;
    std::string error;
};

// Starts SDL's audio driver if needed and opens the default device at the rate, paused. A
// failure stops the driver again, so that the next attempt picks a driver afresh (the sound
// server may be back by then).
Opened openDevice(std::int32_t rate) {
    Opened opened;
    silenceSoundLibrary();
    if (!driverStarted) {
        if (SDL_AudioInit(nullptr) != 0) {
            opened.error = SDL_GetError();
            return opened;
        }
        driverStarted = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = callbackFramesFor(rate);
    wanted.callback = fillFromLoop;
    opened.generation = ++generations;
    wanted.userdata = generationTag(opened.generation);
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts when the hardware wants another format, so the callback
    // always hands over the ring's own frames.
    opened.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (opened.device == 0) {
        opened.error = SDL_GetError();
        if (opened.error.empty()) opened.error = "no audio device";
        SDL_AudioQuit();
        driverStarted = false;
        return opened;
    }
    opened.chunk = obtained.size;
    return opened;
}

// Closing waits for SDL's audio thread, which a device that went away has left (it only sleeps
// between callbacks); the driver is stopped with it, so that the next open finds the server anew.
void closeDevice(SDL_AudioDeviceID device) {
    SDL_CloseAudioDevice(device);
    SDL_AudioQuit();
    driverStarted = false;
}

void workerLoop() {
    auto nextRetry = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> held(control.lock);
    for (;;) {
        control.wake.wait_for(held, watchPeriod);
        SDL_AudioDeviceID closing = 0;
        if (control.device != 0 && SDL_GetAudioDeviceStatus(control.device) == SDL_AUDIO_STOPPED) {
            // SDL's PulseAudio driver marks a device whose server went away as stopped.
            ceilingBytes.store(waveBytesPlayed(), std::memory_order_relaxed);
            control.lost = true;
            control.error = "the connection to the sound device was lost";
            state.store(WaveState::lost, std::memory_order_relaxed);
            liveGeneration.store(0, std::memory_order_relaxed);
            closing = control.device;
            control.device = 0;
            nextRetry = std::chrono::steady_clock::now() + retryPeriod;
        } else if (control.device != 0 && control.deviceRate != control.wantedRate) {
            liveGeneration.store(0, std::memory_order_relaxed);
            chunkBytes.store(0, std::memory_order_relaxed);
            closing = control.device;
            control.device = 0;
        }
        const std::int32_t rate = control.wantedRate;
        const std::uint64_t request = control.requests;
        const bool asked = request > control.answered;
        const bool retry = control.lost && std::chrono::steady_clock::now() >= nextRetry;
        const bool attempt = rate != 0 && control.device == 0 && (asked || retry);
        if (closing == 0 && !attempt) continue;

        held.unlock();
        if (closing != 0) closeDevice(closing);
        Opened opened;
        if (attempt) {
            held.lock();
            control.begun = request;
            control.done.notify_all();
            held.unlock();
            opened = openDevice(rate);
        }
        held.lock();

        if (!attempt) continue;
        control.answered = request;
        control.lastAttemptOpened = opened.device != 0;
        if (opened.device == 0) {
            control.error = opened.error;
            // Nobody waits for this answer any more (a device that went away, or an open that
            // was not waited for to its end): the device is lost, and tried again.
            if (control.lost || !control.waiting) {
                control.lost = true;
                state.store(WaveState::lost, std::memory_order_relaxed);
                nextRetry = std::chrono::steady_clock::now() + retryPeriod;
            }
        } else if (control.wantedRate != rate) {
            // Asked for another rate meanwhile: this one is closed at the next look.
            control.device = opened.device;
            control.deviceRate = rate;
        } else {
            const std::uint32_t lostChunk = chunkBytes.load(std::memory_order_relaxed);
            if (control.lost) resumeLoopWhereHeard(lostChunk);
            control.device = opened.device;
            control.deviceRate = rate;
            control.lost = false;
            chunkBytes.store(opened.chunk, std::memory_order_relaxed);
            liveGeneration.store(opened.generation, std::memory_order_relaxed);
            state.store(WaveState::open, std::memory_order_relaxed);
            SDL_PauseAudioDevice(opened.device, control.paused ? 1 : 0);
        }
        control.done.notify_all();
    }
}

// A plain thread, detached: nothing ever waits for it, so a sound server that holds it up cannot
// hold up the program's end. False, with the reason kept, when no thread can be made.
bool startWorker() {
    if (control.workerStarted) return true;
    try {
        std::thread(workerLoop).detach();
    } catch (const std::system_error& error) {
        control.error = std::string("no thread for the audio device: ") + error.what();
        return false;
    }
    control.workerStarted = true;
    return true;
}

}  // namespace

// The sound system converts whatever rate it is opened at; the intro's song is mixed at 44100.
std::int32_t wavePreferredRate() { return 44100; }

bool waveOpen(std::int32_t rate) {
    if (inUse) waveClose();
    if (rate <= 0) return false;
    std::unique_lock<std::mutex> held(control.lock);
    if (!startWorker()) return false;
    setLoop(nullptr, 0);
    // A device kept from the last close at this rate plays on: closing it would wait for SDL. One
    // that went away at this rate is being reopened, and one still being opened may be waiting
    // for a server that hangs: either plays when it is there.
    const bool opening = state.load(std::memory_order_relaxed) == WaveState::opening;
    if (control.wantedRate == rate && (control.device != 0 || control.lost || opening)) {
        inUse = true;
        return true;
    }
    control.wantedRate = rate;
    control.lost = false;
    openRate.store(rate, std::memory_order_relaxed);
    state.store(WaveState::opening, std::memory_order_relaxed);
    const std::uint64_t request = ++control.requests;
    control.wake.notify_all();
    control.waiting = true;
    bool answered = false;
    if (control.done.wait_for(held, closeWait, [&] { return control.begun >= request; })) {
        answered = control.done.wait_for(held, openWait, [&] { return control.answered >= request; });
    }
    control.waiting = false;
    if (answered && !control.lastAttemptOpened) {
        control.wantedRate = 0;
        state.store(WaveState::closed, std::memory_order_relaxed);
        return false;
    }
    // Opened, or the server has not answered yet: the device plays once it does.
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
    const std::uint64_t handed = handedBytes.load(std::memory_order_acquire);
    const std::uint64_t counter = lastCallbackCounter.load(std::memory_order_relaxed);
    const std::uint64_t chunk = chunkBytes.load(std::memory_order_relaxed);
    // The last chunk leaves for the sound system over one callback period after it was handed
    // over: count it in as time passes, never more than the chunk itself. While no device plays
    // the count stands where it got to.
    std::uint64_t estimate = handed;
    if (chunk > 0 && handed >= chunk) {
        const std::uint64_t now = SDL_GetPerformanceCounter();
        const std::uint64_t elapsed = now > counter ? now - counter : 0;
        const double seconds = static_cast<double>(elapsed) / static_cast<double>(SDL_GetPerformanceFrequency());
        const double inChunk = seconds * openRate.load(std::memory_order_relaxed) * 4.0;
        const std::uint64_t partial = inChunk >= static_cast<double>(chunk) ? chunk : static_cast<std::uint64_t>(inChunk) & ~3ull;
        estimate = handed - chunk + partial;
    }
    const std::uint64_t ceiling = ceilingBytes.load(std::memory_order_relaxed);
    if (estimate > ceiling) estimate = ceiling;
    std::uint64_t previous = reportedBytes.load(std::memory_order_relaxed);
    while (estimate > previous &&
           !reportedBytes.compare_exchange_weak(previous, estimate, std::memory_order_relaxed)) {
    }
    return estimate > previous ? estimate : previous;
}

std::uint32_t waveLatencyBytes() {
    // What the callback hands over is heard about one callback later: the server holds that
    // much (on a PulseAudio null sink 127 to 145 ms of the 186 ms at 44100 Hz, all of it when no
    // other client holds the sink's own latency down). Before the device answers, the chunk it
    // will have.
    if (!inUse) return 0;
    const std::uint32_t chunk = chunkBytes.load(std::memory_order_relaxed);
    return chunk != 0 ? chunk : static_cast<std::uint32_t>(callbackFramesFor(openRate.load(std::memory_order_relaxed))) * 4u;
}

void waveReset() {
    if (!inUse) return;
    // Once the lock is released the callback no longer reads the buffer: it is the caller's again.
    setLoop(nullptr, 0);
}

int waveClose() {
    if (!inUse) return 1;
    // The stream stays open, playing silence, for the next open at the same rate; another rate
    // has the worker close it.
    waveReset();
    inUse = false;
    return 0;
}

// SDL stops calling back while the device is paused, so the count stands still and the loop goes
// on from the same byte on resuming; the device plays silence meanwhile. A device that opens
// later takes the pause over.
void wavePause() {
    if (!inUse) return;
    std::lock_guard<std::mutex> guard(control.lock);
    control.paused = true;
    if (control.device != 0) SDL_PauseAudioDevice(control.device, 1);
}

void waveResume() {
    if (!inUse) return;
    std::lock_guard<std::mutex> guard(control.lock);
    control.paused = false;
    if (control.device != 0) SDL_PauseAudioDevice(control.device, 0);
}

WaveState waveState() { return inUse ? state.load(std::memory_order_relaxed) : WaveState::closed; }

std::string waveError() {
    std::lock_guard<std::mutex> guard(control.lock);
    return control.error;
}

}  // namespace duskwind
