// Rendering speed of the whole engine on the 32-channel stress module: fillBlock with the
// sequencer, voice updates, mixer and conversion, as the streaming thread runs it. The counter
// audio_s_per_cpu_s is the seconds of audio rendered per second of CPU time.
#include <benchmark/benchmark.h>

#include <vector>

#include "music/xm_loader.h"
#include "output/output_device.h"
#include "tests/support/test_song.h"
#include "tools/xmrender/render_modules.h"

namespace {

void renderStressModule(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = writeXm(stressModule());
    Song* song = loadSongFromBytes(bytes);
    if (song == nullptr || !openOutput(static_cast<std::int32_t>(state.range(0)), 0) || !prepareSong(song)) {
        state.SkipWithError("the stress module could not be started");
        freeSong(song);
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        fillBlock();
        frames += blockFrames;
    }
    benchmark::ClobberMemory();
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsRate);
    freeSong(song);
    closeOutput();
}

BENCHMARK(renderStressModule)->Arg(44100)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
