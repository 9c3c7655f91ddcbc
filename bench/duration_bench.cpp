// The dry run, the compatibility scan and the public calls built on the dry run, side by side:
// one pass measured (rows_per_s and music_s_per_cpu_s say how fast the measure walks), and, per
// module, what an embedder pays through the API for the duration, for 65535 passes, for the first
// seek (which builds the player's index) and for each seek after it, by order and by time.
// Modules: the intro's song; the slowest module a file can describe (256 orders of one 65535-row
// pattern, a tick of three frames a row, an F on every row: 16.8 million rows a pass, none
// skippable); a 372-byte module of four empty 65,535-row patterns at speed 0 and 32767 BPM; and
// the fuzzer's regression modules. DUSKWIND_BENCH_BEFORE builds the part an older engine has.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/compatibility.h"
#include "core/duration.h"
#include "duskwind/duskwind.h"
#include "music/xm_loader.h"
#include "tools/xm_writer/xm_writer.h"

using namespace duskwind;

namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> introSong() { return fileBytes(DUSKWIND_SOURCE_DIR "/resources/song_3073.xm"); }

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

// Its BPM is raised past what a byte of F holds by the header; through the API, the bytes do it.
std::vector<std::uint8_t> hostileAt30000() {
    std::vector<std::uint8_t> bytes = hostileModule();
    bytes[78] = 30000 & 0xFF;
    bytes[79] = 30000 >> 8;
    return bytes;
}

// 60 + 276 header bytes and four 9-byte pattern headers of 65535 rows without data.
std::vector<std::uint8_t> emptyRowsModule() {
    XmModule module;
    module.channels = 32;
    module.speed = 0;
    module.bpm = 32767;
    for (int p = 0; p < 4; ++p) {
        XmPattern pattern;
        pattern.rows = 65535;
        module.patterns.push_back(pattern);
    }
    for (int k = 0; k < 256; ++k) module.orders.push_back(static_cast<std::uint8_t>(k % 4));
    return writeXm(module);
}

std::vector<std::uint8_t> fuzzerModule() {
    return fileBytes(DUSKWIND_SOURCE_DIR "/fuzz/regressions/render_fuzzer/timeout-one-frame-ticks.xm");
}

std::vector<std::uint8_t> fuzzerWideModule() {
    return fileBytes(DUSKWIND_SOURCE_DIR "/fuzz/regressions/render_fuzzer/past-limits-wide.xm");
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

// Through the public API, a fresh player for each iteration where the first call is measured.
enum class Call { duration, passes, firstSeek, seekOrder, seekTime };

void apiCall(benchmark::State& state, const std::vector<std::uint8_t>& bytes, Call call) {
    dw_player* reused = nullptr;
    if (call == Call::seekOrder || call == Call::seekTime) {
        reused = dw_player_open(bytes.data(), bytes.size(), 44100, nullptr, 0);
        if (reused == nullptr) {
            state.SkipWithError("the module could not be loaded");
            return;
        }
        dw_player_duration(reused, nullptr);  // the index is built before the seeks are timed
    }
    dw_module_info info{};
    [[maybe_unused]] std::int64_t pass = 0;
    if (reused != nullptr) {
        dw_player_info(reused, &info);
        pass = dw_player_duration(reused, nullptr);
    }
    std::int32_t k = 0;
    for (auto _ : state) {
        if (reused != nullptr) {
            ++k;
            if (call == Call::seekOrder) {
                benchmark::DoNotOptimize(dw_player_seek_order(reused, k % (info.song_length > 0 ? info.song_length : 1)));
            } else {
#ifndef DUSKWIND_BENCH_BEFORE
                benchmark::DoNotOptimize(dw_player_seek_time(reused, pass > 0 ? (pass / 7 * k) % pass : 0));
#endif
            }
            continue;
        }
        state.PauseTiming();
        dw_player* player = dw_player_open(bytes.data(), bytes.size(), 44100, nullptr, 0);
        state.ResumeTiming();
        if (player == nullptr) {
            state.SkipWithError("the module could not be loaded");
            break;
        }
        switch (call) {
        case Call::duration: benchmark::DoNotOptimize(dw_player_duration(player, nullptr)); break;
        case Call::passes: benchmark::DoNotOptimize(dw_player_passes_duration(player, 65535, nullptr)); break;
        default: benchmark::DoNotOptimize(dw_player_seek_order(player, 1)); break;
        }
        state.PauseTiming();
        dw_player_close(player);
        state.ResumeTiming();
    }
    dw_player_close(reused);
}

#define DUSKWIND_API_BENCH(name, module)                                                          \
    void name##Duration(benchmark::State& s) { apiCall(s, module(), Call::duration); }            \
    void name##Passes65535(benchmark::State& s) { apiCall(s, module(), Call::passes); }           \
    void name##FirstSeek(benchmark::State& s) { apiCall(s, module(), Call::firstSeek); }          \
    void name##SeekOrder(benchmark::State& s) { apiCall(s, module(), Call::seekOrder); }          \
    BENCHMARK(name##Duration)->Unit(benchmark::kMillisecond)->MinTime(0.2);                      \
    BENCHMARK(name##Passes65535)->Unit(benchmark::kMillisecond)->MinTime(0.2);                   \
    BENCHMARK(name##FirstSeek)->Unit(benchmark::kMillisecond)->MinTime(0.2);                     \
    BENCHMARK(name##SeekOrder)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

DUSKWIND_API_BENCH(intro, introSong)
DUSKWIND_API_BENCH(hostile, hostileAt30000)
DUSKWIND_API_BENCH(emptyRows, emptyRowsModule)
DUSKWIND_API_BENCH(fuzzer, fuzzerModule)
DUSKWIND_API_BENCH(fuzzerWide, fuzzerWideModule)

#ifndef DUSKWIND_BENCH_BEFORE
void introSeekTime(benchmark::State& s) { apiCall(s, introSong(), Call::seekTime); }
void hostileSeekTime(benchmark::State& s) { apiCall(s, hostileAt30000(), Call::seekTime); }
void emptyRowsSeekTime(benchmark::State& s) { apiCall(s, emptyRowsModule(), Call::seekTime); }
BENCHMARK(introSeekTime)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
BENCHMARK(hostileSeekTime)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
BENCHMARK(emptyRowsSeekTime)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
#endif

}  // namespace
