// xmrender: renders XM modules offline, one after another, exactly as the intro's output would
// hear them, into 16-bit stereo WAV or FLAC files: one pass of the song by default, or N passes,
// or a length given in seconds, blocks or an end time, from the start, an order or a time; or,
// with --bench, measures how fast it renders; with --check, prints only what the module uses
// that the engine plays differently and what the loader repaired; with --info, what it holds.
// A player of the engine's public API renders each module block by block (its float mix when a
// gain is given), so the file holds exactly what the intro's ring receives. No wave device is
// involved.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <duskwind/duskwind.h>

#include "tools/common/arguments.h"
#include "tools/common/audio_writer.h"
#include "tools/common/loaded_module.h"
#include "tools/common/module_info.h"
#include "tools/common/messages.h"
#include "tools/common/module_summary.h"
#include "tools/common/output_file.h"
#include "tools/terminal/terminal.h"
#include "tools/xmrender/render_levels.h"
#include "tools/xmrender/render_targets.h"

using namespace duskwind;

namespace {

constexpr std::int32_t defaultRate = 44100;
constexpr long long mostLoops = 1000;
constexpr long long lastOrderPosition = 255;  // an XM order list holds 256 positions

enum class Mode { render, bench, check, info };

// A player that goes with its render, however the render ends.
struct PlayerRelease {
    void operator()(dw_player* player) const { dw_player_close(player); }
};
using PlayerHandle = std::unique_ptr<dw_player, PlayerRelease>;

// The engine's output block at a rate, the unit of --blocks and of --positions: 20 ms, rounded
// up to a multiple of 4 frames.
std::int32_t blockFramesAt(std::int32_t rate) { return (rate * 20 / 1000 + 3) & ~3; }

struct Options {
    CommonOptions common;
    std::vector<std::string> modulePaths;
    const char* outputPath = nullptr;  // null: beside each module
    const char* format = nullptr;
    bool force = false;
    double seconds = 0;    // 0: not given
    long long blocks = 0;  // 0: not given
    long long loops = 0;   // 0: not given (one pass)
    double endTime = -1;   // --end: the song's time to stop at; negative: not given
    double startTime = -1; // --start: the song's time to start at; negative: not given
    long long startOrder = 0;
    double gainDb = 0;
    std::vector<int> muted;  // channels counted from 0
    bool swapStereo = false;
    bool ft2 = false;
    bool json = false;
    std::int32_t rate = defaultRate;
    bool positions = false;
    Mode mode = Mode::render;
};

// The blocks of 24 hours at a rate: the most --blocks takes there.
long long mostBlocks(std::int32_t rate) {
    return static_cast<long long>(longestSeconds) * rate / blockFramesAt(rate);
}

std::string usage() {
    std::string text =
        "usage: xmrender MODULE.xm [MORE.xm ...] [-o OUT] [--force] [--format F]\n"
        "                [--loops N | --seconds S | --blocks N | --end TIME]\n"
        "                [--start-order K | --start TIME] [--rate HZ] [--ft2]\n"
        "                [--gain DB] [--mute LIST] [--swap-stereo] [--positions]\n"
        "       xmrender MODULE.xm --bench [--loops N | --seconds S | --blocks N]\n"
        "                [--start-order K] [--rate HZ] [--ft2]\n"
        "       xmrender MODULE.xm [MORE.xm ...] --check [--ft2]\n"
        "       xmrender MODULE.xm [MORE.xm ...] --info [--json]\n"
        "\n"
        "Renders each module as the intro plays it into a 16-bit stereo audio file: by\n"
        "default one pass of the song, from its start to its first jump back to an\n"
        "order already played (the restart after the last order, a backward jump, or a\n"
        "break onto an order played before). What the module uses that the engine plays\n"
        "differently, and what the loader repaired, goes to standard error, a line each.\n"
        "Several modules are rendered one after another, a line each; one that fails\n"
        "does not stop the others.\n"
        "  -o OUT         where to write: a file; - for standard output; a folder (DIR/)\n"
        "                 for MODULE.wav in it; a pattern such as 'out/{name}.flac'\n"
        "                 ({name}: the module's name without .xm). Without -o, each\n"
        "                 render goes beside its module (song.xm -> song.wav). A file\n"
        "                 appears only once complete, and an existing one is refused\n"
        "                 unless --force; a device or a FIFO is written through\n"
        "  -f, --force    replace an existing file (it keeps its mode), or one that\n"
        "                 appears during the render\n";
    text += audioFormatHelp();
    text +=
        "  --loops N      N passes instead of one, 1..1000: each later pass runs from\n"
        "                 where the jump back landed to the next jump back to an order\n"
        "                 played in that pass\n"
        "  --seconds S    S seconds instead, above 0 and at most 86400, rounded up to\n"
        "                 whole blocks\n"
        "  --blocks N     exactly N output blocks instead (884 frames at 44100 Hz), up\n"
        "                 to 24 hours of them (" + std::to_string(mostBlocks(defaultRate)) + " at 44100 Hz)\n"
        "  --end TIME     stop where the song's clock reads TIME: seconds (95.5) or\n"
        "                 minutes and seconds (1:35.5)\n"
        "  --start-order K\n"
        "                 start at row 0 of order position K (default 0), as xmplay's\n"
        "                 seek does: fresh channels, with the speed and tempo the song\n"
        "                 has where it first plays K; the render ends where the song's\n"
        "                 pass from its start ends\n"
        "  --start TIME   start where the song's clock reads TIME (as --end), to the\n"
        "                 frame: the row playing then is started and played up to it\n"
        "  --ft2          play by FT2's rules instead of the intro's (the report then\n"
        "                 tells what differs from FT2's playing)\n"
        "  --gain DB      scale the mix by DB decibels, -60..+24, before its 16-bit\n"
        "                 conversion (what passes full scale is held there)\n"
        "  --mute LIST    silence pattern channels, counted from 1: 1,3-5\n"
        "  --swap-stereo  swap left and right, for modules made for trackers whose\n"
        "                 panning is the mirror image\n"
        "  --rate HZ      output rate, 1000..384000 (default 44100)\n"
        "  --positions    list each block's order, row and time (from the frames)\n"
        "  --bench        render without writing; report audio seconds per CPU second\n"
        "  --check        print only the compatibility report, on standard output;\n"
        "                 exit 0 when every module loads, 1 when one cannot\n"
        "  --info         print what the module holds: title, tracker, duration,\n"
        "                 channels, patterns, instruments and their samples (name,\n"
        "                 length, loop, bit depth); --json as one JSON object (an\n"
        "                 array of them for several modules)\n";
    text += commonOptionsHelp();
    text +=
        "\n"
        "Exit status: 0 done; 1 a module or an output failed (one line says why);\n"
        "2 a usage error. SIGINT, SIGTERM and SIGHUP remove the partial file and end\n"
        "the tool by the signal (130, 143, 129); a signal ignored at the start (nohup)\n"
        "stays ignored. A file NAME.XXXXXX.partial (or a shortened name ending in\n"
        ".partial) beside the output is a render in progress, or one cut off by\n"
        "SIGKILL or a crash: it is safe to delete.\n";
    return text;
}

// Reads the command line; false after a usage error was printed.
bool parseArguments(int argc, char** argv, const Messages& messages, Options* options) {
    ArgumentReader reader(argc, argv);
    std::string reason;
    auto refuse = [&reason](const std::string& text) {
        reason = text;
        return false;
    };
    // The value of the option just matched; false with the reason when it is missing or the
    // option was given before.
    auto text = [&](const char** into) {
        if (reader.repeated()) return refuse(repeatedOptionReason(reader));
        *into = reader.value();
        return *into != nullptr || refuse(reader.optionName() + " wants a value");
    };
    auto number = [&](long long lowest, long long highest, long long* into) {
        const char* value = nullptr;
        return text(&value) && parseWholeNumber(reader.optionName(), value, lowest, highest, into, &reason);
    };
    auto mode = [&](Mode wanted) {
        if (options->mode != Mode::render && options->mode != wanted) {
            return refuse("give one of --bench, --check and --info, not more");
        }
        options->mode = wanted;
        return true;
    };
    while (reader.next()) {
        if (takeCommonOption(reader, &options->common)) continue;
        bool ok = true;
        const char* value = nullptr;
        long long rate = 0;
        if (reader.isOption("--output", "-o")) {
            ok = text(&options->outputPath) &&
                 (options->outputPath[0] != '\0' || refuse("-o was given an empty path: give a file, a folder, or - "
                                                           "for standard output"));
        } else if (reader.isFlag("--force", "-f")) {
            options->force = true;
        } else if (reader.isOption("--format")) {
            ok = text(&options->format);
        } else if (reader.isOption("--seconds")) {
            ok = text(&value) && parseSeconds("--seconds", value, longestSeconds, &options->seconds, &reason);
        } else if (reader.isOption("--blocks")) {
            // The true upper bound depends on the rate, and is checked once it is known.
            ok = number(1, std::numeric_limits<long long>::max(), &options->blocks);
        } else if (reader.isOption("--loops")) {
            ok = number(1, mostLoops, &options->loops);
        } else if (reader.isOption("--end")) {
            ok = text(&value) && parseTime("--end", value, longestSeconds, &options->endTime, &reason);
        } else if (reader.isOption("--start")) {
            ok = text(&value) && parseTime("--start", value, longestSeconds, &options->startTime, &reason);
        } else if (reader.isOption("--gain")) {
            ok = text(&value) && parseGain(value, &options->gainDb, &reason);
        } else if (reader.isOption("--mute")) {
            ok = text(&value) && parseChannelList("--mute", value, &options->muted, &reason);
        } else if (reader.isFlag("--swap-stereo")) {
            options->swapStereo = true;
        } else if (reader.isFlag("--ft2")) {
            options->ft2 = true;
        } else if (reader.isFlag("--info")) {
            ok = mode(Mode::info);
        } else if (reader.isFlag("--json")) {
            options->json = true;
        } else if (reader.isOption("--start-order")) {
            ok = number(0, lastOrderPosition, &options->startOrder);
        } else if (reader.isOption("--rate")) {
            ok = number(1000, 384000, &rate);
            options->rate = static_cast<std::int32_t>(rate);
        } else if (reader.isFlag("--positions")) {
            options->positions = true;
        } else if (reader.isFlag("--bench")) {
            ok = mode(Mode::bench);
        } else if (reader.isFlag("--check")) {
            ok = mode(Mode::check);
        } else if (reader.isOperand()) {
            ok = reader.word()[0] != '\0' || refuse("a module was given as an empty path");
            options->modulePaths.emplace_back(reader.word());
        } else {
            ok = refuse(std::string("unknown option ") + reader.word());
        }
        if (!ok) {
            printUsageError(messages, reason);
            return false;
        }
    }
    if (options->common.help || options->common.version) return true;
    const int lengths = (options->seconds > 0) + (options->blocks > 0) + (options->loops > 0) + (options->endTime >= 0);
    const long long blocksAtRate = mostBlocks(options->rate);
    std::string problem;
    if (options->modulePaths.empty()) {
        problem = "no module given";
    } else if ((options->mode == Mode::check || options->mode == Mode::info) &&
               (options->outputPath != nullptr || lengths > 0 || options->positions || options->startOrder != 0 ||
                options->startTime >= 0 || options->gainDb != 0 || !options->muted.empty() || options->swapStereo)) {
        problem = std::string(options->mode == Mode::check ? "--check" : "--info") +
                  " only reads the module: it takes no -o, length, start, levels or --positions";
    } else if (options->json && options->mode != Mode::info) {
        problem = "--json goes with --info";
    } else if (options->startTime >= 0 && options->startOrder != 0) {
        problem = "give --start-order or --start, not both";
    } else if (options->mode == Mode::bench && options->outputPath != nullptr) {
        problem = "--bench writes nothing: it takes no -o";
    } else if (options->mode == Mode::bench && options->modulePaths.size() > 1) {
        problem = "--bench measures one module at a time";
    } else if (lengths > 1) {
        problem = "give one of --loops, --seconds, --blocks and --end, not more";
    } else if (options->blocks > blocksAtRate) {
        problem = "--blocks wants a whole number from 1 to " + std::to_string(blocksAtRate) + " (24 hours at " +
                  std::to_string(options->rate) + " Hz), not " +
                  std::to_string(options->blocks);
    }
    if (!problem.empty()) {
        printUsageError(messages, problem);
        return false;
    }
    return true;
}

// How much to render: frames, and the words the summary says it in.
struct RenderLength {
    std::int64_t frames = 0;
    std::string description;
};

// Where the render starts on the song's clock, and how many frames it holds. A render from an
// order ends where the song's pass from its start ends: that order is reached partway through
// the passes, which are measured from the start and cut at the order's first frame. Only an
// order the first pass never reaches is measured in passes of its own.
bool chooseLength(const Options& options, const LoadedModule& module, dw_player* player, std::int64_t startFrame,
                  bool reached, RenderLength* length, std::string* reason) {
    const std::int32_t rate = options.rate;
    const std::int32_t blockFrames = blockFramesAt(rate);
    const auto startOrder = static_cast<std::int32_t>(options.startOrder);
    const bool withinFirstPass = reached && startFrame < module.pass.frames;
    if (options.endTime >= 0) {
        const auto endFrame = static_cast<std::int64_t>(std::llround(options.endTime * rate));
        if (endFrame <= startFrame) {
            *reason = "--end " + formatDuration(options.endTime) + " is not after the start, " +
                      formatDuration(static_cast<double>(startFrame) / rate) + " into the song";
            return false;
        }
        length->frames = endFrame - startFrame;
        length->description = "to " + formatDuration(options.endTime) + ", " +
                              formatDuration(static_cast<double>(length->frames) / rate) + " (" +
                              std::to_string(length->frames) + " frames)";
        return true;
    }
    if (options.blocks > 0 || options.seconds > 0) {
        const long long blocks = options.blocks > 0
                                     ? options.blocks
                                     : static_cast<long long>(std::ceil(options.seconds * rate / blockFrames));
        length->frames = blocks * blockFrames;
        length->description = std::to_string(blocks) + " blocks of " + std::to_string(blockFrames) + " frames, " +
                              formatDuration(static_cast<double>(length->frames) / rate);
        return true;
    }
    const auto passes = static_cast<std::int32_t>(options.loops > 0 ? options.loops : 1);
    struct Measure {
        std::int64_t frames;
        bool loopsBack;
    };
    auto measure = [&](std::int32_t count) {
        if (withinFirstPass) {
            std::int32_t loopsBack = 0;
            const std::int64_t frames = dw_player_passes_duration(player, count, &loopsBack);
            return Measure{frames - startFrame, loopsBack != 0};
        }
        const dw_pass_end own = measurePassesFrom(module, startOrder, count);
        return Measure{own.frames, own.loops_back != 0};
    };
    if (options.startTime >= 0 && !withinFirstPass) {
        *reason = "--start " + formatDuration(options.startTime) + " is past the end of the song's pass, " +
                  formatDuration(static_cast<double>(module.pass.frames) / rate);
        return false;
    }
    const Measure duration = measure(passes);
    if (!duration.loopsBack) {
        if (passes > 1 && measure(1).loopsBack) {
            *reason = std::to_string(passes) + " passes last more than 24 hours; give fewer or --seconds";
        } else {
            *reason = "the song never jumps back within 24 hours, so a pass has no end; give --seconds or --blocks";
        }
        return false;
    }
    length->frames = duration.frames;
    length->description = std::to_string(passes) + (passes == 1 ? " pass, " : " passes, ") +
                          formatDuration(static_cast<double>(duration.frames) / rate) + " (" +
                          std::to_string(duration.frames) + " frames)";
    return true;
}

// Draws a bar on standard error and redraws it in place, each time beginning with a carriage
// return. update() takes the running total of frames, not an increment, and it must not exceed the
// total given at construction, or the bar would outgrow its width.
class Progress {
public:
    // A total of 0 becomes 1 so that update() can divide by it.
    Progress(std::int64_t total, bool shown) : total_(total > 0 ? total : 1), shown_(shown) {}
    void update(std::int64_t done) {
        if (!shown_) return;
        const int width = 40;
        const int filled = static_cast<int>(done * width / total_);
        // Redraws when another cell fills, not at each block: with 250 blocks, block 6 gives 6 *
        // 40 / 250 = 0 and block 7 gives 1. The percentage therefore moves in the same steps. The
        // final call always gets through, to show 100% and end the line.
        if (filled == lastFilled_ && done != total_) return;
        lastFilled_ = filled;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled,
                     "", static_cast<int>(done * 100 / total_));
        if (done == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    std::int64_t total_;
    bool shown_;
    // No fill can be -1, so the first update draws even when the bar is still empty.
    int lastFilled_ = -1;
};

// For standard output and a FIFO, a destination of 0 or more marks output held back until it is
// complete. The switch has no default label, so a compiler can point out a kind added later and
// not handled here; the last return covers that path.
std::string outputKindText(const OutputFile& output) {
    switch (output.kind) {
    case OutputKind::newFile: return "a new file, put in place once complete";
    case OutputKind::replacedFile: return "replacing the existing file once complete";
    case OutputKind::standardOutput: return output.destination >= 0 ? "standard output, sent once complete" : "standard output";
    case OutputKind::device: return "written through the device";
    case OutputKind::fifo: return output.destination >= 0 ? "the FIFO, sent once complete" : "written through the FIFO";
    }
    return "";
}

int check(const Options& options) {
    Messages out{"xmrender", options.common.verbosity, stdout, stderr};
    int status = 0;
    for (const std::string& path : options.modulePaths) {
        LoadedModule module;
        std::string reason;
        if (!loadModule(path.c_str(), options.rate, &module, &reason, false, options.ft2 ? DW_MODE_FT2 : DW_MODE_DEFAULT)) {
            printError(out, path, reason);
            status = 1;
            continue;
        }
        if (module.notes.empty()) printAnswer(out, path + ": nothing the engine plays differently, and nothing repaired");
        for (const ReportLine& note : module.notes) printAnswer(out, path + ": " + note.text);
    }
    return status;
}

// A length in the user's terms: the time it lasts at the rate.
std::string lengthAtRate(std::uint64_t frames, std::int32_t rate) {
    return formatDuration(static_cast<double>(frames) / rate) + " at " + std::to_string(rate) + " Hz";
}

// The player for a render: at the rate, in the mode, playing on through its passes (the render
// decides its own length), with the channels muted.
PlayerHandle makePlayer(const Options& options, const LoadedModule& module) {
    dw_player_options settings;
    dw_player_options_init(&settings);
    settings.rate = options.rate;
    settings.repeat_count = DW_REPEAT_FOREVER;
    settings.mode = options.ft2 ? DW_MODE_FT2 : DW_MODE_DEFAULT;
    PlayerHandle player(dw_player_create(module.engine, &settings, nullptr));
    if (player != nullptr) {
        for (int channel : options.muted) dw_player_set_channel_mute(player.get(), channel, 1);
    }
    return player;
}

// Moves the player to where the render starts: an order's row 0, or a time of the song to the
// frame (the row playing then is started, and its frames up to the time are rendered and
// dropped). The song's time there, and whether the song reaches the start from its start.
bool moveToStart(const Options& options, const LoadedModule& module, dw_player* player, std::int64_t* startFrame,
                 bool* reached) {
    *startFrame = 0;
    *reached = true;
    if (options.startOrder > 0) {
        dw_player_seek_order(player, static_cast<std::int32_t>(options.startOrder));
        *startFrame = dw_player_song_time(player);
        *reached = *startFrame > 0;  // an order the song never reaches starts at time 0
        return true;
    }
    if (options.startTime < 0) return true;
    const auto wanted = static_cast<std::int64_t>(std::llround(options.startTime * options.rate));
    if (wanted >= module.pass.frames) {
        *reached = false;
        return true;
    }
    // The library's seek lands on the row playing at the time; the frames from that row's start
    // up to the time are rendered and dropped, so the render starts at the very frame.
    if (dw_player_seek_time(player, wanted) != DW_OK) return false;
    std::vector<std::int16_t> dropped(static_cast<std::size_t>(blockFramesAt(options.rate)) * 2);
    for (std::int64_t left = wanted - dw_player_song_time(player); left > 0;) {
        const auto now = static_cast<std::size_t>(std::min<std::int64_t>(left, blockFramesAt(options.rate)));
        if (dw_player_render(player, dropped.data(), now) != now) return false;
        left -= static_cast<std::int64_t>(now);
    }
    *startFrame = wanted;
    return true;
}

// Renders one module into its target (or, benchmarking, into nothing). In a batch, the summary
// and the compatibility report shrink to one line for the module.
int renderOne(const Options& options, const RenderTarget& target, bool batch) {
    const std::string& modulePath = target.module;
    const bool toStandardOutput = target.output == "-";
    // The lines about the module go to standard error when standard output carries the audio.
    Messages messages{"xmrender", options.common.verbosity, toStandardOutput ? stderr : stdout, stderr};
    const AudioFormat format = target.format;
    std::string reason;
    LoadedModule module;
    if (!loadModule(modulePath.c_str(), options.rate, &module, &reason, true,
                    options.ft2 ? DW_MODE_FT2 : DW_MODE_DEFAULT)) {
        printError(messages, modulePath, reason);
        return 1;
    }
    if (options.startOrder >= std::max<int>(module.summary.songLength, 1)) {
        const std::string problem = "--start-order " + std::to_string(options.startOrder) + ": the song has " +
                                    std::to_string(module.summary.songLength) + " order positions";
        // Alone, the module makes it a usage error; in a batch, it is this module's failure.
        if (!batch) {
            printUsageError(messages, problem);
            return 2;
        }
        printError(messages, modulePath, problem);
        return 1;
    }
    PlayerHandle player = makePlayer(options, module);
    std::int64_t startFrame = 0;
    bool reached = true;
    if (player == nullptr || !moveToStart(options, module, player.get(), &startFrame, &reached)) {
        printError(messages, "", "not enough memory to render at " + std::to_string(options.rate) + " Hz");
        return 1;
    }
    RenderLength length;
    if (!chooseLength(options, module, player.get(), startFrame, reached, &length, &reason)) {
        printError(messages, modulePath, reason);
        return 1;
    }
    if (options.mode == Mode::render && static_cast<std::uint64_t>(length.frames) > audioFormatMaxFrames(format)) {
        printError(messages, target.output,
                   lengthAtRate(static_cast<std::uint64_t>(length.frames), options.rate) + " is more than one " +
                       audioFormatName(format) + " file can hold (" +
                       lengthAtRate(audioFormatMaxFrames(format), options.rate) + ")" +
                       (format == AudioFormat::wav ? "; FLAC holds more" : ""));
        return 1;
    }
    OutputFile output;
    AudioWriter* writer = nullptr;
    if (options.mode == Mode::render) {
        OutputRequest request;
        request.force = options.force;
        request.seekable = !audioFormatStreams(format);
        if (!openOutput(target.output.c_str(), request, &output, &reason)) {
            printError(messages, target.output, reason);
            return 1;
        }
        AudioDetails details;
        details.frames = static_cast<std::uint64_t>(length.frames);
        details.title = module.summary.name;
        details.comment = module.summary.tracker;
        writer = beginAudio(&output, format, options.rate, details, &reason);
        if (writer == nullptr) {
            abandonOutput(&output);
            printError(messages, target.output, reason);
            return 1;
        }
    }
    if (batch) {
        if (!module.notes.empty()) {
            printWarning(messages, modulePath,
                         std::to_string(module.notes.size()) + (module.notes.size() == 1 ? " note" : " notes") +
                             " in the compatibility report (xmrender --check lists them)");
        }
    } else {
        warnCompatibility(messages, modulePath, module);
    }
    std::string rendering = length.description;
    if (options.startOrder > 0) rendering += " from order " + std::to_string(options.startOrder);
    if (options.startTime >= 0) rendering += " from " + formatDuration(static_cast<double>(startFrame) / options.rate);
    if (options.mode == Mode::render && !batch) {
        std::string summary = formatSummary(modulePath, module.summary);
        summary.pop_back();
        printInfo(messages, summary);
        printInfo(messages, "rendering    " + rendering + " at " + std::to_string(options.rate) + " Hz into " +
                                audioFormatName(format));
        printDetail(messages, "output       " + outputKindText(output));
    }
    if (options.positions) printAnswer(messages, "block   order  row  time ms");

    const std::clock_t started = std::clock();
    Progress progress(length.frames, options.mode == Mode::render && stderrIsTerminal() &&
                                         options.common.verbosity != Verbosity::quiet);
    const std::int32_t blockFrames = blockFramesAt(options.rate);
    std::vector<std::int16_t> block(static_cast<std::size_t>(blockFrames) * 2);
    // With a gain the mix is taken as floats, scaled, and converted as the engine converts it;
    // without one the engine's own 16-bit frames are the file's.
    const float gain = static_cast<float>(std::pow(10.0, options.gainDb / 20.0));
    const bool scaled = options.gainDb != 0;
    std::vector<float> mix(scaled ? block.size() : 0);
    // One block at a time, each written at once; the position after each is what the intro's
    // sync table records for it, and its time is the song's time after the frames handed out.
    bool ok = true;
    std::int64_t done = 0;
    for (long long b = 0; ok && done < length.frames; ++b) {
        const auto frames = static_cast<std::size_t>(std::min<std::int64_t>(blockFrames, length.frames - done));
        if (scaled) {
            dw_player_render_float(player.get(), mix.data(), frames);
            convertFrames(mix.data(), frames, gain, options.swapStereo, block.data());
        } else {
            dw_player_render(player.get(), block.data(), frames);
            if (options.swapStereo) swapSides(block.data(), frames);
        }
        done += static_cast<std::int64_t>(frames);
        if (writer != nullptr && !writeAudio(writer, block.data(), frames, &reason)) {
            printError(messages, target.output, "writing failed: " + reason);
            ok = false;
        }
        if (options.positions) {
            std::int32_t order = 0, row = 0;
            dw_player_position(player.get(), &order, &row, nullptr);
            const std::int64_t songTime = dw_player_song_time(player.get());
            char line[64];
            std::snprintf(line, sizeof line, "%6lld  %5d  %3d  %7lld", b, order, row,
                          static_cast<long long>(songTime * 1000 / options.rate));
            printAnswer(messages, line);
        }
        progress.update(done);
    }
    const double cpuSeconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.3f", cpuSeconds);
    printDetail(messages, "rendered     " + std::to_string(done) + " frames, song time " +
                              formatDuration(static_cast<double>(startFrame) / options.rate) + " to " +
                              formatDuration(static_cast<double>(startFrame + done) / options.rate) + ", in " +
                              cpu + " s of CPU");
    if (options.mode == Mode::bench) {
        const double audioSeconds = static_cast<double>(done) / options.rate;
        char line[160];
        if (cpuSeconds > 0) {
            std::snprintf(line, sizeof line, "rendered %.3f s of audio in %.3f s of CPU: %.1f s of audio per CPU second",
                          audioSeconds, cpuSeconds, audioSeconds / cpuSeconds);
        } else {
            std::snprintf(line, sizeof line, "rendered %.3f s of audio in less CPU time than the clock shows",
                          audioSeconds);
        }
        printAnswer(messages, line);
        return 0;
    }
    if (!ok) {
        abandonAudio(writer);
        abandonOutput(&output);
        return 1;
    }
    if (!finishAudio(writer, &reason) || !commitOutput(&output, &reason)) {
        abandonOutput(&output);
        printError(messages, target.output, reason);
        return 1;
    }
    if (batch) printInfo(messages, modulePath + " -> " + target.output + ": " + rendering);
    return 0;
}

// --info for each module: lines, or JSON (an array for several). 1 when one could not be read.
int info(const Options& options) {
    const Messages messages{"xmrender", options.common.verbosity, stdout, stderr};
    int status = 0;
    std::vector<std::string> objects;
    for (const std::string& path : options.modulePaths) {
        LoadedModule module;
        std::string reason;
        if (!loadModule(path.c_str(), options.rate, &module, &reason)) {
            printError(messages, path, reason);
            status = 1;
            continue;
        }
        const ModuleInfo described = describeModule(module, path);
        if (options.json) {
            std::string object = moduleInfoJson(described);
            object.pop_back();
            objects.push_back(object);
        } else {
            std::string text = formatModuleInfo(described);
            if (options.modulePaths.size() > 1 && path != options.modulePaths.front()) text = "\n" + text;
            std::fputs(text.c_str(), stdout);
        }
    }
    if (options.json && !objects.empty()) {
        const bool several = options.modulePaths.size() > 1;
        std::string json = several ? "[" : "";
        for (std::size_t k = 0; k < objects.size(); ++k) json += (k > 0 ? ",\n " : "") + objects[k];
        json += several ? "]\n" : "\n";
        std::fputs(json.c_str(), stdout);
    }
    std::fflush(stdout);
    return status;
}

// Every module in turn; a failure is said and the others still render. 1 when any failed.
int renderAll(const Options& options) {
    const Messages messages{"xmrender", options.common.verbosity, stdout, stderr};
    std::vector<RenderTarget> targets;
    std::string reason;
    if (options.mode == Mode::bench) {
        targets.push_back(RenderTarget{options.modulePaths.front(), "", AudioFormat::wav});
    } else if (!planTargets(options.modulePaths, options.outputPath, options.format, outputIsStream, &targets,
                            &reason)) {
        printUsageError(messages, reason);
        return 2;
    }
    const bool batch = targets.size() > 1;
    int failures = 0;
    int status = 0;
    for (const RenderTarget& target : targets) {
        const int result = renderOne(options, target, batch);
        if (result != 0) {
            ++failures;
            status = std::max(status, result);
        }
    }
    if (batch && failures > 0) {
        printError(messages, "", std::to_string(failures) + " of " + std::to_string(targets.size()) +
                                     " modules failed");
    }
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    const Messages messages{"xmrender", Verbosity::normal, stdout, stderr};
    if (!parseArguments(argc, argv, messages, &options)) return 2;
    if (answerHelpOrVersion(options.common, "xmrender", usage())) return 0;
    if (options.mode == Mode::check) return check(options);
    if (options.mode == Mode::info) return info(options);
    return renderAll(options);
}
