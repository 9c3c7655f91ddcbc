// peer_bench: our engine side by side with two general-purpose module players, Debian's libxmp
// and libopenmpt (both in linear interpolation), on the same modules for the same length.
//   peer_bench [--seconds S] [--pairs N] [--module NAME]... [FILE.xm | FOLDER]...
//   peer_bench --list
// Speed is measured in this one process. For every module and every peer, N pairs are rendered:
// ours and the peer each render the same S seconds from the song's start at 44100 Hz in 16-bit
// stereo, side by side, taking turns a second of audio at a time (which of the two goes first
// changes every turn), so that a busy machine slows both alike. Only the render is timed, with the
// process's CPU clock; loading and releasing the module are not. Printed: each renderer's speed
// (seconds of audio per CPU second, the median over the pairs) and, per peer, our speed over the
// peer's as the median of the pairs' ratios. A folder stands for its .xm files; with more than one
// module, the lowest, median and highest of the modules' ratios close the report, with the three
// modules of the lowest ratios by name, so that a whole set of real songs is one command.
// Peak memory cannot be told apart inside one process, so each renderer renders each module once
// more in a child process of its own: this program started again with --child, which reports the
// high-water mark of its resident memory (VmHWM, counted from its exec; getrusage's ru_maxrss is
// not used because Linux carries the parent's size into it). A "floor" child that makes the
// module's bytes and renders nothing shows what every child holds before a renderer adds its own.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_process.h"
#include "bench/renderer.h"
#include "bench/stress_modules.h"
#include "resources/resource_table.h"
#include "tools/common/module_file.h"
#include "tools/terminal/terminal.h"

using namespace duskwind;

namespace {

constexpr std::int32_t rate = 44100;
constexpr std::size_t chunkFrames = 1024;
constexpr std::int64_t sliceFrames = rate;  // the turn each renderer of a pair takes: a second of audio
constexpr int introSongResource = 3073;
constexpr const char* introName = "intro";

struct RendererEntry {
    const char* name;
    std::unique_ptr<Renderer> (*open)(const std::vector<std::uint8_t>&, std::int32_t, std::string&);
};

const RendererEntry renderers[] = {
    {"ours", openOurRenderer},
    {"libxmp", openLibxmpRenderer},
    {"libopenmpt", openLibopenmptRenderer},
};
constexpr int ourIndex = 0;
constexpr int rendererCount = static_cast<int>(std::size(renderers));
constexpr const char* floorName = "floor";

struct Options {
    double seconds = 160.0;  // the intro's whole song (153.6 s), and every stress module five times over
    int pairs = 7;
    std::vector<std::string> modules;  // built-in names and module files, in the order given
    bool list = false;
    bool help = false;
    bool child = false;
    std::string childRenderer;
    std::string childModule;
};

// The built-in modules: the stress modules and the intro's song.
std::vector<std::string> builtInNames() {
    std::vector<std::string> names;
    for (const StressModule& module : stressModules()) names.push_back(module.name);
    names.push_back(introName);
    return names;
}

bool isBuiltIn(const std::string& name) {
    const std::vector<std::string> names = builtInNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: peer_bench [--seconds S] [--pairs N] [--module NAME]... [FILE.xm | FOLDER]...\n"
                 "       peer_bench --list\n"
                 "\n"
                 "Renders each module for S seconds at %d Hz with our engine, libxmp and libopenmpt\n"
                 "(linear interpolation), alternating ours and each peer for N pairs, and prints\n"
                 "seconds of audio per CPU second, the ours/peer ratios (median of the pairs) and\n"
                 "each renderer's peak resident memory (measured in a child process each).\n"
                 "  --seconds S    audio rendered per render (default 160: all of the intro's song)\n"
                 "  --pairs N      ours/peer pairs per peer and module (default 7)\n"
                 "  --module NAME  a built-in module (see --list); repeat for more; default: all\n"
                 "  FILE.xm        any XM module file, benchmarked after the named ones\n"
                 "  FOLDER         every .xm file in it (not in its subfolders), in name order\n",
                 rate);
}

bool fail(const char* message, const char* detail) {
    std::fprintf(stderr, "peer_bench: %s%s\n", message, detail);
    return false;
}

// A module file as it is; a folder as its .xm files (any case of the extension), sorted by name so
// that two runs list the modules alike.
bool addModuleArgument(const char* argument, Options& options) {
    std::error_code error;
    if (!std::filesystem::is_directory(argument, error)) {
        options.modules.push_back(argument);
        return true;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::error_code typeError;
        if (extension == ".xm" && entry.is_regular_file(typeError)) files.push_back(entry.path().string());
    }
    if (error) return fail("cannot read the folder ", argument);
    if (files.empty()) return fail("no .xm file in the folder ", argument);
    std::sort(files.begin(), files.end());
    options.modules.insert(options.modules.end(), files.begin(), files.end());
    return true;
}

bool parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(argument, "--list") == 0) {
            options.list = true;
        } else if (std::strcmp(argument, "--seconds") == 0 && hasValue) {
            options.seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.seconds >= 1.0 && options.seconds <= 3600.0))
                return fail("--seconds wants a number from 1 to 3600, not ", argv[i]);
        } else if (std::strcmp(argument, "--pairs") == 0 && hasValue) {
            const long pairs = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || pairs < 1 || pairs > 1000)
                return fail("--pairs wants a whole number from 1 to 1000, not ", argv[i]);
            options.pairs = static_cast<int>(pairs);
        } else if (std::strcmp(argument, "--module") == 0 && hasValue) {
            if (!isBuiltIn(argv[++i])) return fail("--module wants a name that --list shows, not ", argv[i]);
            options.modules.push_back(argv[i]);
        } else if (std::strcmp(argument, "--child") == 0 && i + 2 < argc) {
            options.child = true;
            options.childRenderer = argv[++i];
            options.childModule = argv[++i];
        } else if (argument[0] == '-' && argument[1] != '\0') {
            return fail("unknown or incomplete option ", argument);
        } else if (!addModuleArgument(argument, options)) {
            return false;
        }
    }
    return true;
}

// The bytes of a built-in module by name, or of a module file by path; empty with error set when
// there are none.
std::vector<std::uint8_t> moduleBytes(const std::string& name, std::string& error) {
    for (const StressModule& module : stressModules()) {
        if (module.name == name) return writeXm(module.build());
    }
    if (name == introName) {
        const ResourceData song = findResource(resourceTypeRawData, introSongResource);
        if (song.data == nullptr) error = "the intro's song is not embedded";
        return song.data ? std::vector<std::uint8_t>(song.data, song.data + song.size) : std::vector<std::uint8_t>{};
    }
    std::vector<std::uint8_t> bytes;
    if (!readModuleFile(name.c_str(), &bytes, &error)) bytes.clear();
    return bytes;
}

std::string labelOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Renders the next frames in chunks into one buffer, as a player's output loop would; adds the
// squares of every value to sumOfSquares when it is given.
bool renderFrames(Renderer& renderer, std::vector<std::int16_t>& buffer, std::int64_t frames, double* sumOfSquares) {
    for (std::int64_t done = 0; done < frames;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(frames - done, chunkFrames));
        if (!renderer.render(buffer.data(), n)) return false;
        if (sumOfSquares) {
            for (std::size_t k = 0; k < 2 * n; ++k) *sumOfSquares += static_cast<double>(buffer[k]) * buffer[k];
        }
        done += static_cast<std::int64_t>(n);
    }
    return true;
}

double cpuSecondsSince(std::clock_t started) { return static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC; }

// One renderer renders the frames from the song's start once; the level is the RMS of every
// value in dB below full scale. Empty error when it worked.
std::string renderOnce(const RendererEntry& entry, const std::vector<std::uint8_t>& bytes, std::int64_t frames,
                       double& levelDb) {
    std::string error;
    std::unique_ptr<Renderer> renderer = entry.open(bytes, rate, error);
    if (!renderer) return error;
    std::vector<std::int16_t> buffer(2 * chunkFrames);
    double sumOfSquares = 0.0;
    if (!renderFrames(*renderer, buffer, frames, &sumOfSquares)) return std::string(entry.name) + " stopped before the end";
    const double rms = std::sqrt(sumOfSquares / (2.0 * static_cast<double>(frames))) / 32768.0;
    levelDb = rms > 0.0 ? 20.0 * std::log10(rms) : -999.0;
    return {};
}

// One pair: ours and a peer render the same frames from the song's start side by side, a slice
// at a time in turn, the one going first changing every slice, so that both meet the same moments
// of a busy machine. Loading and releasing are outside the timed spans. Empty error when it worked.
std::string renderPair(const RendererEntry& peer, const std::vector<std::uint8_t>& bytes, std::int64_t frames,
                       int pair, double cpuSeconds[2]) {
    std::string error;
    std::unique_ptr<Renderer> both[2] = {renderers[ourIndex].open(bytes, rate, error), nullptr};
    if (!both[0]) return error;
    both[1] = peer.open(bytes, rate, error);
    if (!both[1]) return error;
    std::vector<std::int16_t> buffer(2 * chunkFrames);
    cpuSeconds[0] = cpuSeconds[1] = 0.0;
    int slice = 0;
    for (std::int64_t done = 0; done < frames; done += sliceFrames, ++slice) {
        const std::int64_t n = std::min<std::int64_t>(frames - done, sliceFrames);
        for (int turn = 0; turn < 2; ++turn) {
            const int who = (turn + slice + pair) % 2;
            const std::clock_t started = std::clock();
            if (!renderFrames(*both[who], buffer, n, nullptr))
                return std::string(who == 0 ? renderers[ourIndex].name : peer.name) + " stopped before the end";
            cpuSeconds[who] += cpuSecondsSince(started);
        }
    }
    return {};
}

std::int64_t framesFor(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * rate)); }

// The --child mode: one renderer (or none, for the floor) renders one module once and prints its
// peak resident memory and the level it rendered, or "refused" and the reason.
int runAsChild(const Options& options) {
    std::string error;
    const std::vector<std::uint8_t> bytes = moduleBytes(options.childModule, error);
    if (bytes.empty()) {
        std::printf("refused %s\n", error.c_str());
        return 1;
    }
    double level = 0.0;
    if (options.childRenderer != floorName) {
        const RendererEntry* entry = nullptr;
        for (const RendererEntry& candidate : renderers) {
            if (options.childRenderer == candidate.name) entry = &candidate;
        }
        if (entry == nullptr) {
            std::fprintf(stderr, "peer_bench: no renderer called %s\n", options.childRenderer.c_str());
            return 2;
        }
        error = renderOnce(*entry, bytes, framesFor(options.seconds), level);
        if (!error.empty()) {
            std::printf("refused %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("%ld %.2f\n", peakResidentKib(), level);
    return 0;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

struct ModuleResult {
    std::string label;
    std::string error;                                  // set when the module could not be measured
    double speed[rendererCount] = {};                   // seconds of audio per CPU second
    std::vector<double> ratios[rendererCount];          // per peer: our speed / its speed, per pair
    long peakKib[rendererCount + 1] = {-1, -1, -1, -1};  // the renderers, then the floor
    double levelDb[rendererCount] = {};
};

// Each renderer, and the floor, in a child process of its own.
bool measureMemory(const std::string& program, const std::string& module, const Options& options,
                   ModuleResult& result) {
    for (int r = 0; r <= rendererCount; ++r) {
        const std::string who = r < rendererCount ? renderers[r].name : floorName;
        const ChildResult child =
            runChild(program, {"--seconds", std::to_string(options.seconds), "--child", who, module});
        long kib = -1;
        double level = 0.0;
        if (child.output.rfind("refused ", 0) == 0) {
            result.error = child.output.substr(8, child.output.find('\n') - 8);
            return false;
        }
        if (!child.exited || child.exitCode != 0 || std::sscanf(child.output.c_str(), "%ld %lf", &kib, &level) != 2) {
            result.error = "the " + who + " child process failed";
            return false;
        }
        result.peakKib[r] = kib;
        if (r < rendererCount) result.levelDb[r] = level;
    }
    return true;
}

bool measureSpeed(const std::vector<std::uint8_t>& bytes, const Options& options, ModuleResult& result) {
    const std::int64_t frames = framesFor(options.seconds);
    const bool progress = stderrIsTerminal();
    std::vector<double> seconds[rendererCount];
    for (int peer = 0; peer < rendererCount; ++peer) {
        if (peer == ourIndex) continue;
        for (int pair = 0; pair < options.pairs; ++pair) {
            if (progress) {
                std::fprintf(stderr, "\r%-16s ours/%-10s pair %d of %d ", result.label.c_str(),
                             renderers[peer].name, pair + 1, options.pairs);
            }
            double cpu[2];
            result.error = renderPair(renderers[peer], bytes, frames, pair, cpu);
            if (!result.error.empty()) return false;
            seconds[ourIndex].push_back(cpu[0]);
            seconds[peer].push_back(cpu[1]);
            result.ratios[peer].push_back(cpu[1] / std::max(cpu[0], 1e-9));
        }
    }
    if (progress) std::fprintf(stderr, "\r%60s\r", "");
    for (int r = 0; r < rendererCount; ++r) result.speed[r] = options.seconds / std::max(median(seconds[r]), 1e-9);
    return true;
}

// The module column is as wide as the longest label, at least 16.
int labelWidth(const std::vector<ModuleResult>& results) {
    std::size_t width = 16;
    for (const ModuleResult& result : results) width = std::max(width, result.label.size());
    return static_cast<int>(width);
}

void printSpeedTable(const std::vector<ModuleResult>& results) {
    const int width = labelWidth(results);
    std::printf("\nspeed: seconds of audio per CPU second (median over the pairs)\n");
    std::printf("ours/peer: median of the pairs' ratios (lowest - highest pair)\n\n");
    std::printf("%-*s %8s %8s %10s   %-22s   %s\n", width, "module", "ours", "libxmp", "libopenmpt", "ours/libxmp",
                "ours/libopenmpt");
    for (const ModuleResult& result : results) {
        if (!result.error.empty()) {
            std::printf("%-*s not measured: %s\n", width, result.label.c_str(), result.error.c_str());
            continue;
        }
        std::printf("%-*s %8.1f %8.1f %10.1f", width, result.label.c_str(), result.speed[0], result.speed[1],
                    result.speed[2]);
        for (int peer = 1; peer < rendererCount; ++peer) {
            const std::vector<double>& ratios = result.ratios[peer];
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.2fx (%.2f - %.2f)", median(ratios),
                          *std::min_element(ratios.begin(), ratios.end()),
                          *std::max_element(ratios.begin(), ratios.end()));
            std::printf(peer + 1 < rendererCount ? "   %-22s" : "   %s", cell);
        }
        std::printf("\n");
    }
}

void printMemoryTable(const std::vector<ModuleResult>& results) {
    const int width = labelWidth(results);
    std::printf("\npeak resident memory, MiB: one child process per renderer; floor: the same child making\n");
    std::printf("the module's bytes and rendering nothing. level: RMS of the render, dB below full scale\n\n");
    std::printf("%-*s %7s %7s %7s %10s   %s\n", width, "module", "floor", "ours", "libxmp", "libopenmpt",
                "level ours/xmp/openmpt");
    for (const ModuleResult& result : results) {
        if (!result.error.empty()) continue;
        std::printf("%-*s %7.2f %7.2f %7.2f %10.2f   %.1f / %.1f / %.1f\n", width, result.label.c_str(),
                    result.peakKib[rendererCount] / 1024.0, result.peakKib[0] / 1024.0, result.peakKib[1] / 1024.0,
                    result.peakKib[2] / 1024.0, result.levelDb[0], result.levelDb[1], result.levelDb[2]);
    }
}

// Over all measured modules, per peer: the lowest, median and highest of the modules' ratios
// (each the median of its pairs) and the three modules with the lowest. Printed for two modules
// or more.
void printSummary(const std::vector<ModuleResult>& results) {
    std::vector<const ModuleResult*> measured;
    for (const ModuleResult& result : results) {
        if (result.error.empty()) measured.push_back(&result);
    }
    if (measured.size() < 2) return;
    std::printf("\nover the %zu modules measured, ours/peer (each module's median of pairs):\n\n", measured.size());
    std::printf("%-16s %6s %7s %6s   %s\n", "peer", "min", "median", "max", "lowest three");
    for (int peer = 0; peer < rendererCount; ++peer) {
        if (peer == ourIndex) continue;
        std::vector<std::pair<double, std::string>> ratios;
        for (const ModuleResult* result : measured) ratios.emplace_back(median(result->ratios[peer]), result->label);
        std::sort(ratios.begin(), ratios.end());
        std::vector<double> values;
        for (const auto& ratio : ratios) values.push_back(ratio.first);
        std::string lowest;
        for (std::size_t k = 0; k < std::min<std::size_t>(3, ratios.size()); ++k) {
            char cell[32];
            std::snprintf(cell, sizeof cell, " (%.2fx)", ratios[k].first);
            lowest += (k ? ", " : "") + ratios[k].second + cell;
        }
        std::printf("ours/%-11s %5.2fx %6.2fx %5.2fx   %s\n", renderers[peer].name, values.front(), median(values),
                    values.back(), lowest.c_str());
    }
}

int runBenchmark(const Options& options) {
    const std::string program = ownProgramPath();
    if (program.empty()) {
        std::fprintf(stderr, "peer_bench: cannot find its own program file to start the memory children\n");
        return 1;
    }
    const std::vector<std::string> modules = options.modules.empty() ? builtInNames() : options.modules;
    std::printf("peer_bench: %.0f s of audio per render at %d Hz, 16-bit stereo, in chunks of %zu frames\n",
                options.seconds, rate, chunkFrames);
    std::printf("peers in linear interpolation; %d ours/peer pairs per peer and module, taking turns a second\n"
                "of audio at a time; CPU time of the render only\n",
                options.pairs);
    std::printf("ours: %s\n", ourEngineDescription().c_str());
    std::printf("load average at start: %s\n", machineLoad().c_str());
    std::fflush(stdout);

    std::vector<ModuleResult> results;
    for (const std::string& module : modules) {
        ModuleResult result;
        result.label = labelOf(module);
        std::string error;
        const std::vector<std::uint8_t> bytes = moduleBytes(module, error);
        if (bytes.empty()) {
            result.error = error;
        } else if (measureMemory(program, module, options, result)) {
            measureSpeed(bytes, options, result);
        }
        results.push_back(result);
    }
    printSpeedTable(results);
    printMemoryTable(results);
    printSummary(results);
    std::printf("\nload average at end: %s\n", machineLoad().c_str());
    for (const ModuleResult& result : results) {
        if (!result.error.empty()) return 1;
    }
    return 0;
}

void listModules() {
    for (const StressModule& module : stressModules()) {
        std::printf("%-16s %s\n", module.name.c_str(), module.targets.c_str());
    }
    std::printf("%-16s the intro's song (resources/song_3073.xm)\n", introName);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, options)) {
        std::fprintf(stderr, "peer_bench: try --help\n");
        return 2;
    }
    if (options.help) {
        printUsage(stdout);
        return 0;
    }
    if (options.list) {
        listModules();
        return 0;
    }
    if (options.child) return runAsChild(options);
    return runBenchmark(options);
}
