// The dry run and the compatibility scan side by side on the intro's song and on the slowest
// module a file can describe (256 orders of one 65535-row pattern, a tick of three frames a row,
// an F on every row): one pass measured, and the report worked out, per iteration. The counters
// rows_per_s and music_s_per_cpu_s say how fast the measure walks; the hostile pass is 16.8
// million rows, the most any pass can hold.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/compatibility.h"
#include "core/duration.h"
#include "music/xm_loader.h"
#include "tools/xm_writer/xm_writer.h"

using namespace duskwind;

namespace {

std::vector<std::uint8_t> introSong() {
    std::ifstream in(DUSKWIND_SOURCE_DIR "/resources/song_3073.xm", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> hostileModule() {
    XmModule module;
    module.channels = 1;
    module.speed = 1;
    module.bpm = 255;
    XmPattern pattern;
    pattern.rows = 65535;
    pattern.cells.assign(65535, XmCell{0, 0, 0, 15, 0x01});
    module.patterns.push_back(pattern);
    module.orders.assign(256, 0);
    return writeXm(module);
}

struct Loaded {
    Song* song = nullptr;
    LoadReport report{};
    explicit Loaded(const std::vector<std::uint8_t>& bytes) {
        song = loadSongFromMemory(bytes.data(), bytes.size(), nullptr, nullptr, &report);
    }
    ~Loaded() { freeSong(song); }
};

void onePass(benchmark::State& state, const std::vector<std::uint8_t>& bytes, std::int32_t bpm) {
    Loaded loaded(bytes);
    if (loaded.song == nullptr) {
        state.SkipWithError("the module could not be loaded");
        return;
    }
    if (bpm > 0) loaded.song->defaultBpm = static_cast<std::int16_t>(bpm);
    std::int64_t rows = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const SongDuration pass = measureDuration(*loaded.song, 44100, durationHorizonSeconds * 44100);
        rows += pass.rowsRun;
        frames += pass.frames;
        benchmark::DoNotOptimize(pass.frames);
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["music_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

void introOnePass(benchmark::State& state) { onePass(state, introSong(), 0); }
void hostileOnePass(benchmark::State& state) { onePass(state, hostileModule(), 30000); }

void introReport(benchmark::State& state) {
    Loaded loaded(introSong());
    if (loaded.song == nullptr) {
        state.SkipWithError("the intro's song could not be loaded");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(compatibilityReport(*loaded.song, loaded.report).size());
}

BENCHMARK(introOnePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(introReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(hostileOnePass)->Unit(benchmark::kMillisecond);

}  // namespace
