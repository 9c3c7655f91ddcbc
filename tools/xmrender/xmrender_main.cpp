// xmrender: renders an XM module offline, exactly as the intro's output would hear it, into a
// 16-bit stereo WAV or FLAC file: one pass of the song by default, or N passes, or a length given
// in seconds or blocks; or, with --bench, measures how fast it renders; or, with --check, prints
// only what the module uses that the engine plays differently and what the loader repaired.
// A player of its own at the rate renders the module block by block through the render core, the
// same call the intro's streaming thread makes, so the file holds exactly what the intro's ring
// receives. No wave device is involved.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/render.h"
#include "tools/common/arguments.h"
#include "tools/common/audio_writer.h"
#include "tools/common/loaded_module.h"
#include "tools/common/messages.h"
#include "tools/common/module_summary.h"
#include "tools/common/output_file.h"
#include "tools/terminal/terminal.h"

using namespace duskwind;

namespace {

constexpr std::int32_t defaultRate = 44100;
constexpr long long mostLoops = 1000;

enum class Mode { render, bench, check };

// A player whose render buffers go with it, however the render ends.
struct PlayerRelease {
    void operator()(Player* player) const {
        closePlayer(*player);
        delete player;
    }
};
using PlayerHandle = std::unique_ptr<Player, PlayerRelease>;

struct Options {
    CommonOptions common;
    const char* modulePath = nullptr;
    const char* outputPath = nullptr;
    const char* format = nullptr;
    bool force = false;
    double seconds = 0;    // 0: not given
    long long blocks = 0;  // 0: not given
    long long loops = 0;   // 0: not given (one pass)
    long long startOrder = 0;
    std::int32_t rate = defaultRate;
    bool positions = false;
    Mode mode = Mode::render;
};

std::string usage() {
    std::string text =
        "usage: xmrender MODULE.xm -o OUT [--force] [--format F]\n"
        "                [--loops N | --seconds S | --blocks N] [--start-order K]\n"
        "                [--rate HZ] [--positions]\n"
        "       xmrender MODULE.xm --bench [--loops N | --seconds S | --blocks N]\n"
        "                [--start-order K] [--rate HZ]\n"
        "       xmrender MODULE.xm --check\n"
        "\n"
        "Renders the module as the intro plays it into a 16-bit stereo audio file: by\n"
        "default one pass of the song, from its start to its first jump back to an\n"
        "order already played (the restart after the last order, a backward jump, or a\n"
        "break onto an order played before). What the module uses that the engine plays\n"
        "differently, and what the loader repaired, goes to standard error, a line each.\n"
        "  -o OUT         the file to write; - is standard output. A file appears only\n"
        "                 once complete, and an existing one is refused unless --force;\n"
        "                 a device or a FIFO is written through\n"
        "  -f, --force    replace an existing file (it keeps its mode)\n";
    text += audioFormatHelp();
    text +=
        "  --loops N      N passes instead of one, 1..1000: each later pass runs from\n"
        "                 where the jump back landed to the next jump back to an order\n"
        "                 played in that pass\n"
        "  --seconds S    S seconds instead, above 0 and at most 86400, rounded up to\n"
        "                 whole blocks\n"
        "  --blocks N     exactly N output blocks instead (884 frames at 44100 Hz)\n"
        "  --start-order K\n"
        "                 start at row 0 of order position K (default 0), as xmplay's\n"
        "                 seek does: fresh channels, with the speed and tempo the song\n"
        "                 has where it first plays K\n"
        "  --rate HZ      output rate, 1000..384000 (default 44100)\n"
        "  --positions    list each block's order, row and time (from the frames)\n"
        "  --bench        render without writing; report audio seconds per CPU second\n"
        "  --check        print only the compatibility report, on standard output;\n"
        "                 exit 0 when the module loads, 1 when it cannot\n";
    text += commonOptionsHelp();
    text +=
        "\n"
        "Exit status: 0 done; 1 the module or the output failed (one line says why);\n"
        "2 a usage error. SIGINT, SIGTERM and SIGHUP remove the partial file and end\n"
        "the tool by the signal (130, 143, 129).\n";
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
    // The value of the option just matched; false with the reason when it is missing.
    auto text = [&](const char** into) {
        *into = reader.value();
        return *into != nullptr || refuse(reader.optionName() + " wants a value");
    };
    auto number = [&](long long lowest, long long highest, long long* into) {
        const char* value = nullptr;
        return text(&value) && parseWholeNumber(reader.optionName(), value, lowest, highest, into, &reason);
    };
    auto mode = [&](Mode wanted) {
        if (options->mode != Mode::render && options->mode != wanted) {
            return refuse("give either --bench or --check, not both");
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
            ok = text(&options->outputPath);
        } else if (reader.isFlag("--force", "-f")) {
            options->force = true;
        } else if (reader.isOption("--format")) {
            ok = text(&options->format);
        } else if (reader.isOption("--seconds")) {
            ok = text(&value) && parseSeconds("--seconds", value, longestSeconds, &options->seconds, &reason);
        } else if (reader.isOption("--blocks")) {
            ok = number(1, 2000000000LL, &options->blocks);
        } else if (reader.isOption("--loops")) {
            ok = number(1, mostLoops, &options->loops);
        } else if (reader.isOption("--start-order")) {
            ok = number(0, orderTableSize - 1, &options->startOrder);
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
            ok = options->modulePath == nullptr || refuse(std::string("more than one module given: ") + reader.word());
            options->modulePath = reader.word();
        } else {
            ok = refuse(std::string("unknown option ") + reader.word());
        }
        if (!ok) {
            printUsageError(messages, reason);
            return false;
        }
    }
    if (options->common.help || options->common.version) return true;
    const int lengths = (options->seconds > 0) + (options->blocks > 0) + (options->loops > 0);
    const char* problem = nullptr;
    if (options->modulePath == nullptr) {
        problem = "no module given";
    } else if (options->mode == Mode::check &&
               (options->outputPath != nullptr || lengths > 0 || options->positions || options->startOrder != 0)) {
        problem = "--check only reads the module: it takes no -o, length, --start-order or --positions";
    } else if (options->mode == Mode::render && options->outputPath == nullptr) {
        problem = "no output file given (-o OUT, or -o - for standard output)";
    } else if (options->mode == Mode::bench && options->outputPath != nullptr) {
        problem = "--bench writes nothing: it takes no -o";
    } else if (lengths > 1) {
        problem = "give one of --loops, --seconds and --blocks, not more";
    }
    if (problem != nullptr) {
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

bool chooseLength(const Options& options, const LoadedModule& module, std::int32_t blockFrames,
                  RenderLength* length, std::string* reason) {
    const std::int32_t rate = options.rate;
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
    const auto startOrder = static_cast<std::int32_t>(options.startOrder);
    // One pass from the start is what loading measured already.
    auto measure = [&](std::int32_t count) {
        return count == 1 && startOrder == 0
                   ? module.pass
                   : measurePasses(*module.song, rate, startOrder, count, durationHorizonSeconds * rate);
    };
    const SongDuration duration = measure(passes);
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

class Progress {
public:
    Progress(std::int64_t total, bool shown) : total_(total > 0 ? total : 1), shown_(shown) {}
    void update(std::int64_t done) {
        if (!shown_) return;
        const int width = 40;
        const int filled = static_cast<int>(done * width / total_);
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
    int lastFilled_ = -1;
};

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
    LoadedModule module;
    std::string reason;
    if (!loadModule(options.modulePath, options.rate, &module, &reason, false)) {
        printError(out, options.modulePath, reason);
        return 1;
    }
    if (module.notes.empty()) {
        std::printf("%s: nothing the engine plays differently, and nothing repaired\n", options.modulePath);
    }
    for (const CompatibilityNote& note : module.notes) std::printf("%s: %s\n", options.modulePath, note.text.c_str());
    std::fflush(stdout);
    return 0;
}

int run(const Options& options) {
    const bool toStandardOutput = options.outputPath != nullptr && std::string(options.outputPath) == "-";
    // The lines about the module go to standard error when standard output carries the audio.
    Messages messages{"xmrender", options.common.verbosity, toStandardOutput ? stderr : stdout, stderr};
    AudioFormat format = AudioFormat::wav;
    std::string reason;
    if (options.mode == Mode::render &&
        !chooseAudioFormat(options.format, options.outputPath, outputIsStream(options.outputPath), &format, &reason)) {
        printUsageError(messages, reason);
        return 2;
    }
    LoadedModule module;
    if (!loadModule(options.modulePath, options.rate, &module, &reason)) {
        printError(messages, options.modulePath, reason);
        return 1;
    }
    if (options.startOrder >= std::max<int>(module.song->songLength, 1)) {
        printUsageError(messages, "--start-order " + std::to_string(options.startOrder) + ": the song has " +
                                      std::to_string(module.song->songLength) + " order positions");
        return 2;
    }
    PlayerHandle player(new Player{});
    if (!openPlayer(*player, options.rate)) {
        printError(messages, "", "not enough memory to render at " + std::to_string(options.rate) + " Hz");
        return 1;
    }
    RenderLength length;
    if (!chooseLength(options, module, player->blockFrames, &length, &reason)) {
        printError(messages, options.modulePath, reason);
        return 1;
    }
    if (options.blocks > 0 && length.frames > durationHorizonSeconds * options.rate) {
        printUsageError(messages, "--blocks " + std::to_string(options.blocks) + " at " + std::to_string(options.rate) +
                                      " Hz is more than 24 hours");
        return 2;
    }
    if (options.mode == Mode::render && static_cast<std::uint64_t>(length.frames) > audioFormatMaxFrames(format)) {
        printError(messages, options.outputPath,
                   std::to_string(length.frames) + " frames are more than one " + audioFormatName(format) +
                       " file can hold (" + std::to_string(audioFormatMaxFrames(format)) + ")");
        return 1;
    }
    OutputFile output;
    AudioWriter* writer = nullptr;
    if (options.mode == Mode::render) {
        OutputRequest request;
        request.force = options.force;
        request.seekable = !audioFormatStreams(format);
        if (!openOutput(options.outputPath, request, &output, &reason)) {
            printError(messages, options.outputPath, reason);
            return 1;
        }
        writer = beginAudio(&output, format, options.rate, &reason);
        if (writer == nullptr) {
            abandonOutput(&output);
            printError(messages, options.outputPath, reason);
            return 1;
        }
    }
    warnCompatibility(messages, options.modulePath, module);
    if (options.mode == Mode::render) {
        std::string summary = formatSummary(options.modulePath, module.summary);
        summary.pop_back();
        printInfo(messages, summary);
        std::string rendering = length.description;
        if (options.startOrder > 0) rendering += " from order " + std::to_string(options.startOrder);
        printInfo(messages, "rendering    " + rendering + " at " + std::to_string(options.rate) + " Hz into " +
                                audioFormatName(format));
        printDetail(messages, "output       " + outputKindText(output));
    }
    if (options.positions) printInfo(messages, "block   order  row  time ms");

    const std::clock_t started = std::clock();
    Progress progress(length.frames, options.mode == Mode::render && stderrIsTerminal() &&
                                         options.common.verbosity != Verbosity::quiet);
    startPlayback(*player, module.song);
    if (options.startOrder > 0) seekOrder(*player, static_cast<std::int32_t>(options.startOrder));
    const std::int64_t songStart = player->songFrame;
    const std::int32_t blockFrames = player->blockFrames;
    std::vector<std::int16_t> block(static_cast<std::size_t>(blockFrames) * 2);
    // One block at a time, each written at once; the position after each is what the intro's
    // sync table records for it, and its time is the song's time after the frames handed out.
    bool ok = true;
    std::int64_t done = 0;
    for (long long b = 0; ok && done < length.frames; ++b) {
        const auto frames = static_cast<std::size_t>(std::min<std::int64_t>(blockFrames, length.frames - done));
        renderFrames(*player, block.data(), frames);
        done += static_cast<std::int64_t>(frames);
        if (writer != nullptr && !writeAudio(writer, block.data(), frames, &reason)) {
            printError(messages, options.outputPath, "writing failed: " + reason);
            ok = false;
        }
        if (options.positions) {
            const BlockPosition& position = player->blockPosition;
            const std::int64_t songTime = player->songFrame - (player->blockFrames - player->pendingOffset);
            char line[64];
            std::snprintf(line, sizeof line, "%6lld  %5d  %3d  %7lld", b, position.order, position.row,
                          static_cast<long long>(songTime * 1000 / options.rate));
            printInfo(messages, line);
        }
        progress.update(done);
    }
    const double cpuSeconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.3f", cpuSeconds);
    printDetail(messages, "rendered     " + std::to_string(done) + " frames, song time " +
                              formatDuration(static_cast<double>(songStart) / options.rate) + " to " +
                              formatDuration(static_cast<double>(songStart + done) / options.rate) + ", in " +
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
        std::printf("%s\n", line);
        return 0;
    }
    if (!ok) {
        abandonAudio(writer);
        abandonOutput(&output);
        return 1;
    }
    if (!finishAudio(writer, &reason) || !commitOutput(&output, &reason)) {
        abandonOutput(&output);
        printError(messages, options.outputPath, reason);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const Messages messages{"xmrender", Verbosity::normal, stdout, stderr};
    if (!parseArguments(argc, argv, messages, &options)) return 2;
    if (answerHelpOrVersion(options.common, "xmrender", usage())) return 0;
    return options.mode == Mode::check ? check(options) : run(options);
}
