// Mixer speed: 32 voices of looping 16-bit samples at varied steps into one 884-frame block (20 ms
// at 44100 Hz), at constant gains and with a gain ramp on every block. Reports voice-frames per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <memory>

#include "mixer/mixer.h"

namespace {

constexpr int blockFrames = 884;
constexpr int sampleFrames = 30000;

struct Bench {
    std::vector<std::vector<std::int16_t>> data;
    std::vector<Sample> samples;
    alignas(16) float buffer[2 * blockFrames];
    std::unique_ptr<Player> player = std::make_unique<Player>();

    Bench() {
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
            s.bits = 16;
            data[i][s.loopStart + s.loopLength] = data[i][s.loopStart];
        }
        player->rampLength = 128;
        player->invRampLength = 1.0f / 128;
        resetVoices(*player);
        for (int i = 0; i < mixedVoiceCount; ++i) {
            Voice& v = player->voices[i];
            v.sample = &samples[i];
            // Steps from about a third of a frame to about three frames per output frame.
            const std::uint64_t step = 0x55555555ull + static_cast<std::uint64_t>(i) * 0x15F5F5F5ull;
            v.step = static_cast<std::int32_t>(step >> 32);
            v.stepFraction = static_cast<std::uint32_t>(step);
            v.leftGain = v.lastLeftGain = v.currentLeftGain = static_cast<std::uint8_t>(100 + i);
            v.rightGain = v.lastRightGain = v.currentRightGain = static_cast<std::uint8_t>(200 - i);
        }
    }
};

void mixBlock(benchmark::State& state, bool ramps) {
    Bench bench;
    std::uint8_t toggle = 0;
    for (auto _ : state) {
        if (ramps) {
            toggle ^= 1;
            for (int i = 0; i < mixedVoiceCount; ++i) bench.player->voices[i].leftGain = static_cast<std::uint8_t>(100 + i + 40 * toggle);
        }
        std::memset(bench.buffer, 0, sizeof bench.buffer);
        mixVoices(*bench.player, bench.buffer, blockFrames);
        benchmark::DoNotOptimize(bench.buffer);
        benchmark::ClobberMemory();
    }
    state.counters["voiceFrames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * mixedVoiceCount * blockFrames, benchmark::Counter::kIsRate);
}

void BM_MixConstantGains(benchmark::State& state) { mixBlock(state, false); }
void BM_MixRampEveryBlock(benchmark::State& state) { mixBlock(state, true); }

BENCHMARK(BM_MixConstantGains);
BENCHMARK(BM_MixRampEveryBlock);

}  // namespace
