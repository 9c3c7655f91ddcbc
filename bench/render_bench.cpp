// Rendering speed of the whole engine on the 32-channel stress module: the render core with the
// sequencer, voice updates, mixer and conversion, one block per iteration as the streaming thread
// asks for it. The counter audio_s_per_cpu_s is the seconds of audio rendered per second of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "duskwind/duskwind.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

namespace {

void renderStressModule(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = writeXm(stressModule());
    const auto rate = static_cast<std::int32_t>(state.range(0));
    dw_player* player = dw_player_open(bytes.data(), bytes.size(), rate, nullptr, 0);
    if (player == nullptr) {
        state.SkipWithError("the stress module could not be opened");
        return;
    }
    const std::size_t blockFrames = static_cast<std::size_t>((rate * 20 / 1000 + 3) & ~3);
    std::vector<std::int16_t> block(blockFrames * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        dw_player_render(player, block.data(), blockFrames);
        frames += static_cast<std::int64_t>(blockFrames);
    }
    benchmark::DoNotOptimize(block.data());
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(rate), benchmark::Counter::kIsRate);
    dw_player_close(player);
}

BENCHMARK(renderStressModule)->Arg(44100)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
