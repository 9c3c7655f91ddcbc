// The wave device in a browser: an AudioWorklet of the page plays the looping ring straight out
// of the module's shared memory and counts the frames it has copied; this side only tells it
// where the ring is (WaveShared). The AudioContext is made at the browser's own rate, which
// wavePreferredRate gives the live output, so the engine renders at the context's rate and the
// song is not resampled between the worklet and the speaker. Opening, resetting and closing run
// on the page's thread; waveBytesPlayed and waveLatencyBytes are polled by the streaming thread
// (a worker).
// Done: 16-bit stereo at the context's rate, gap-free loop (the worklet wraps inside its copy),
//   64-bit count, latency, reset with a handshake so the ring is never read after it is given
//   back, pause, a clean false (and a line on the page) when the browser refuses an AudioContext
//   or an open asks for a rate other than the live context's (one context only: two worklets
//   would read and count the same ring).
// Gaps: a context the browser holds suspended (no user gesture yet) counts nothing: the ring
//   waits at its first frame and the intro runs silently until the browser lets it play.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "output/platform_wave.h"
#include "output/web/wave_shared_web.h"

namespace duskwind {

// The device's states as the live output names them (closed, opening, open, lost), declared
// here by their underlying type so that this backend builds with and without that declaration.
enum class WaveState : std::uint8_t;

namespace {

alignas(8) WaveShared shared{};
bool inUse = false;

// The page's AudioContext at the browser's own rate (made on the first call, which comes from the
// start's user gesture, and kept after); its rate, or 0 when the browser gives the page none. The
// context is made without a rate, so the browser picks the one its output runs at and nothing
// resamples the song between the worklet and the speaker.
EM_JS(int, audioContextRate, (), {
    var audio = Module.duskwindAudio || (Module.duskwindAudio = {});
    if (Module.duskwindNoAudio) return 0;  // the ?frame= hook
    if (!audio.context || audio.context.state === "closed") {
        try {
            audio.context = new AudioContext({latencyHint: "playback"});
        } catch (error) {
            audio.context = null;
            return 0;  // the open that follows says why
        }
    }
    return audio.context.sampleRate;
});

// Gives the page's AudioContext (the one audioContextRate made, or a new one at the rate when
// there is none) the ring worklet, which is given the shared words; 0 when the browser gives no
// AudioContext, or the one it gave runs at another rate. The worklet's script loads
// asynchronously: until it runs, the count stays at 0 and the ring waits. A second live context
// is never made: its worklet would read the same ring and count beside the first, and a closing
// context's worklet may still run a few quanta; only a closed context is replaced.
EM_JS(int, openAudioContext, (int rate, int control), {
    var audio = Module.duskwindAudio || (Module.duskwindAudio = {});
    var say = Module.duskwindSay || function() {};
    if (Module.duskwindNoAudio) {
        audio.error = "the page plays no sound";  // its ?frame= hook
        return 0;
    }
    var context = audio.context && audio.context.state !== "closed" ? audio.context : null;
    if (context && context.sampleRate !== rate) {
        audio.error = "the page's audio output plays at " + context.sampleRate + " Hz, not " + rate + " Hz";
        say("sound", "No sound: " + audio.error + ". The intro runs silently.");
        return 0;
    }
    if (context && audio.wired === context) {
        if (context.state === "suspended") context.resume();
        return 1;
    }
    if (!context) {
        try {
            context = new AudioContext({sampleRate: rate, latencyHint: "playback"});
        } catch (error) {
            audio.error = "the browser gives this page no audio output (" + error.message + ")";
            say("sound", "No sound: " + audio.error + ". The intro runs silently.");
            return 0;
        }
    }
    audio.context = context;
    audio.wired = context;
    audio.error = "";
    context.onstatechange = function() {
        if (context.state === "closed") {
            audio.error = "the browser closed the page's audio output";
            HEAP32[(control >> 2) + 9] = 1;
        }
    };
    HEAP32[(control >> 2) + 8] = 0;  // running: not until this context's worklet plays
    HEAP32[(control >> 2) + 9] = 0;  // lost: a closed context before this one no longer counts
    HEAP32[(control >> 2) + 5] = Math.round((context.baseLatency || 0) * context.sampleRate);
    context.audioWorklet.addModule(Module.duskwindWorkletUrl || "duskwind_worklet.js").then(function() {
        var node = new AudioWorkletNode(context, "duskwind-ring", {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
            processorOptions: {memory: HEAP8.buffer, control: control, captureSeconds: Module.duskwindCaptureSeconds || 0}
        });
        node.port.onmessage = function(event) { if (Module.duskwindCaptured) Module.duskwindCaptured(event.data); };
        node.connect(context.destination);
        audio.node = node;
    }).catch(function(error) {
        audio.error = "the audio worklet could not be started (" + error + ")";
        say("sound", "No sound: " + audio.error + ". The intro runs silently.");
    });
    context.resume();
    // A context the browser keeps suspended has been refused its sound.
    setTimeout(function() {
        if (audio.wired === context && context.state !== "running") {
            say("sound", "No sound: the browser holds this page's audio back (AudioContext " + context.state + "). The intro runs silently.");
        }
    }, 1500);
    return 1;
});

EM_JS(void, audioErrorText, (char* buffer, int size), {
    var audio = Module.duskwindAudio;
    stringToUTF8(audio && audio.error ? audio.error : "", buffer, size);
});

// Takes the ring out of the worklet's hands: once this returns, no copy reads it any more. The
// worklet raises busy before it reads the ring's length, and this side clears the length before
// it reads busy, so either the worklet sees no ring or this side waits for its copy to end.
void withdrawRing() {
    shared.ringFrames.store(0);
    while (shared.busy.load() != 0) {
    }
    shared.framesPlayed.store(0);
}

}  // namespace

// The context's rate; 44100 (what the desktop mixes at) when there is none, so that the open
// that follows fails with the browser's reason.
std::int32_t wavePreferredRate() {
    const int rate = audioContextRate();
    return rate > 0 ? rate : 44100;
}

bool waveOpen(std::int32_t rate) {
    if (inUse) waveClose();
    if (rate <= 0) return false;
    withdrawRing();
    if (openAudioContext(rate, static_cast<int>(reinterpret_cast<std::uintptr_t>(&shared))) == 0) return false;
    inUse = true;
    return true;
}

bool wavePlayLooped(const std::int16_t* buffer, std::uint32_t bytes) {
    if (!inUse) return false;
    const std::uint32_t frames = bytes / 4;
    if (buffer == nullptr || frames == 0) return false;
    withdrawRing();
    // The length last: a worklet that sees it finds the address and generation that go with it.
    shared.ringAddress.store(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(buffer)));
    shared.generation.fetch_add(1);
    shared.ringFrames.store(static_cast<std::int32_t>(frames));
    return true;
}

std::uint64_t waveBytesPlayed() {
    if (!inUse) return 0;
    const std::int64_t frames = shared.framesPlayed.load();
    return frames > 0 ? static_cast<std::uint64_t>(frames) * 4 : 0;
}

std::uint32_t waveLatencyBytes() {
    return inUse ? static_cast<std::uint32_t>(shared.latencyFrames.load()) * 4 : 0;
}

void waveReset() {
    if (!inUse) return;
    withdrawRing();
}

int waveClose() {
    if (!inUse) return 1;
    // The context stays for the next open: a page may make only a few, and a new one would need
    // a new user gesture.
    waveReset();
    inUse = false;
    return 0;
}

// For the page's tests: the frames the worklet has played of the ring it holds now (0 when the
// device holds none).
extern "C" EMSCRIPTEN_KEEPALIVE double duskwind_frames_played() {
    return inUse ? static_cast<double>(shared.framesPlayed.load()) : 0.0;
}

// closed, opening (the worklet has not run yet: the ring waits at its first frame), open, lost.
WaveState waveState() {
    if (!inUse) return static_cast<WaveState>(0);
    if (shared.lost.load() != 0) return static_cast<WaveState>(3);
    return static_cast<WaveState>(shared.running.load() != 0 ? 2 : 1);
}

std::string waveError() {
    char text[256];
    audioErrorText(text, static_cast<int>(sizeof text));
    return text;
}

void wavePause() { shared.paused.store(1); }

void waveResume() { shared.paused.store(0); }

}  // namespace duskwind
