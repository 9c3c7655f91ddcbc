// Mixer speed: 32 voices of looping 16-bit samples at varied steps into one 884-frame block (20 ms
// at 44100 Hz), at constant gains, with a gain ramp on every block, with every frame inside a
// ramp, with every voice at gain 0, and at constant gains on short loops (16 to 128 frames,
// forward as loaded modules have them, with their unrolled copies, or ping-pong). Reports
// voice-frames per second; the side-by-side cases
// alternate two kinds of block within one run and report both rates and their ratio, so that the
// load of a shared machine falls on both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mixer/mixer.h"
#include "music/unrolled_loop.h"

using namespace duskwind;

namespace {

constexpr int blockFrames = 884;
constexpr int sampleFrames = 30000;
constexpr double blockVoiceFrames = static_cast<double>(mixedVoiceCount) * blockFrames;

// How a block's gains behave.
enum class Gains { constant, rampEveryBlock, allRamped, silent, shortLoops, shortPingPong };

struct Bench {
    std::vector<std::vector<std::int16_t>> data;
    std::vector<Sample> samples;
    alignas(64) float buffer[2 * blockFrames];
    std::unique_ptr<Player> player = std::make_unique<Player>();
    Gains gains;
    std::uint8_t toggle = 0;

    explicit Bench(Gains kind) : gains(kind) {
        std::mt19937 random(884);
        data.resize(mixedVoiceCount);
        samples.resize(mixedVoiceCount);
        for (int i = 0; i < mixedVoiceCount; ++i) {
            data[i].resize(sampleFrames + 8);
            for (int k = 0; k < sampleFrames; ++k)
                data[i][k] = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-20000, 20000)(random));
            Sample& s = samples[i];
            s.data = data[i].data();
            s.length = sampleFrames;
            s.loopStart = 1000 + 100 * i;
            s.loopLength = sampleFrames - s.loopStart;
            s.loopMode = loopForward;
            if (kind == Gains::shortLoops || kind == Gains::shortPingPong) {
                // Loop lengths 16, 19, ... 109 and 128, spread over the voices.
                s.loopLength = i + 1 < mixedVoiceCount ? 16 + 3 * i : 128;
                s.loopMode = kind == Gains::shortLoops ? loopForward : loopPingPong;
            }
            s.bits = 16;
            // The guard frame after the loop, as the loader writes it.
            const std::uint32_t end = s.loopStart + s.loopLength;
            data[i][end] = s.loopMode == loopForward ? data[i][s.loopStart] : data[i][end - 1];
            unrollLoop(s);
        }
        // With a ramp as long as the block and new targets on every block, every frame of every
        // voice is mixed inside a ramp that moves its gain.
        player->rampLength = kind == Gains::allRamped ? blockFrames : 128;
        player->invRampLength = 1.0f / static_cast<float>(player->rampLength);
        resetVoices(*player);
        for (int i = 0; i < mixedVoiceCount; ++i) {
            // Short loops are played from their start, so that every block runs inside them.
            if (kind == Gains::shortLoops || kind == Gains::shortPingPong)
                player->voices[i].position = static_cast<std::int32_t>(samples[i].loopStart);
            Voice& v = player->voices[i];
            v.sample = &samples[i];
            // Steps from about a third of a frame to about three frames per output frame.
            const std::uint64_t step = 0x55555555ull + static_cast<std::uint64_t>(i) * 0x15F5F5F5ull;
            v.step = static_cast<std::int32_t>(step >> 32);
            v.stepFraction = static_cast<std::uint32_t>(step);
            const bool silent = kind == Gains::silent;
            v.leftGain = v.lastLeftGain = v.currentLeftGain = static_cast<std::uint8_t>(silent ? 0 : 100 + i);
            v.rightGain = v.lastRightGain = v.currentRightGain = static_cast<std::uint8_t>(silent ? 0 : 200 - i);
        }
    }

    ~Bench() {
        for (Sample& s : samples) releaseUnrolledLoop(s);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    void mixBlock() {
        if (gains == Gains::rampEveryBlock || gains == Gains::allRamped) {
            toggle ^= 1;
            for (int i = 0; i < mixedVoiceCount; ++i) {
                player->voices[i].leftGain = static_cast<std::uint8_t>(100 + i + 40 * toggle);
                if (gains == Gains::allRamped) player->voices[i].rightGain = static_cast<std::uint8_t>(200 - i - 40 * toggle);
            }
        }
        std::memset(buffer, 0, sizeof buffer);
        mixVoices(*player, buffer, blockFrames);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
};

void mixBlocks(benchmark::State& state, Gains gains) {
    Bench bench(gains);
    for (auto _ : state) bench.mixBlock();
    state.counters["voiceFrames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockVoiceFrames, benchmark::Counter::kIsRate);
}

double secondsOf(Bench& bench) {
    const auto start = std::chrono::steady_clock::now();
    bench.mixBlock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One block of each kind per iteration, timed apart.
void sideBySide(benchmark::State& state, Gains other, const char* name) {
    Bench constant(Gains::constant);
    Bench compared(other);
    double constantSeconds = 0.0, otherSeconds = 0.0;
    for (auto _ : state) {
        constantSeconds += secondsOf(constant);
        otherSeconds += secondsOf(compared);
    }
    const double voiceFrames = static_cast<double>(state.iterations()) * blockVoiceFrames;
    state.counters["constant_voiceFrames/s"] = voiceFrames / constantSeconds;
    state.counters[std::string(name) + "_voiceFrames/s"] = voiceFrames / otherSeconds;
    state.counters[std::string(name) + "/constant"] = constantSeconds / otherSeconds;
}

void BM_MixConstantGains(benchmark::State& state) { mixBlocks(state, Gains::constant); }
void BM_MixRampEveryBlock(benchmark::State& state) { mixBlocks(state, Gains::rampEveryBlock); }
void BM_MixAllFramesRamped(benchmark::State& state) { mixBlocks(state, Gains::allRamped); }
void BM_MixSilentVoices(benchmark::State& state) { mixBlocks(state, Gains::silent); }
void BM_MixShortLoops(benchmark::State& state) { mixBlocks(state, Gains::shortLoops); }
void BM_MixShortPingPongLoops(benchmark::State& state) { mixBlocks(state, Gains::shortPingPong); }
void BM_RampedBesideConstant(benchmark::State& state) { sideBySide(state, Gains::allRamped, "ramped"); }
void BM_ShortLoopsBesideConstant(benchmark::State& state) { sideBySide(state, Gains::shortLoops, "shortLoops"); }
void BM_ShortPingPongBesideConstant(benchmark::State& state) { sideBySide(state, Gains::shortPingPong, "shortPingPong"); }
void BM_SilentBesideConstant(benchmark::State& state) { sideBySide(state, Gains::silent, "silent"); }

BENCHMARK(BM_MixConstantGains);
BENCHMARK(BM_MixRampEveryBlock);
BENCHMARK(BM_MixAllFramesRamped);
BENCHMARK(BM_MixSilentVoices);
BENCHMARK(BM_MixShortLoops);
BENCHMARK(BM_MixShortPingPongLoops);
BENCHMARK(BM_RampedBesideConstant);
BENCHMARK(BM_ShortLoopsBesideConstant);
BENCHMARK(BM_ShortPingPongBesideConstant);
BENCHMARK(BM_SilentBesideConstant);

}  // namespace
