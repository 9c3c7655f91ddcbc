// xmplay: plays XM files one after another through the engine and the real wave device, each
// once (one pass, or the passes asked for) and on to the next, with each module's summary and
// compatibility report and a live line of what is being heard; keys pause, seek by order,
// repeat the song, move between files and quit.
//   xmplay [--loops N] [--seconds S] [--shuffle] [--ft2] [--mute LIST] MODULE.xm [MORE.xm ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "output/output_device.h"
#include "tools/common/arguments.h"
#include "tools/common/loaded_module.h"
#include "tools/common/messages.h"
#include "tools/common/module_summary.h"
#include "tools/terminal/terminal.h"
#include "tools/xmplay/live_line.h"
#include "tools/xmplay/playlist.h"
#include "tools/xmplay/time_seek.h"

using namespace duskwind;

namespace {

constexpr std::int32_t playRate = 44100;
constexpr int refreshMs = 50;
constexpr long long mostLoops = 1000;
constexpr double seekStepSeconds = 10;
constexpr auto longestServerWait = std::chrono::seconds(5);

struct Options {
    CommonOptions common;
    std::vector<std::string> paths;
    long long loops = 1;  // passes of each song before the next file
    double seconds = 0;   // 0: no limit
    bool shuffle = false;
    bool ft2 = false;
    std::vector<int> muted;  // channels counted from 0
};

const char* const keyLine =
    "keys: space pause/resume, left/right order, ,/. 10 s, r repeat, n/p file, q quit";

std::string usage() {
    std::string text =
        "usage: xmplay [--loops N] [--seconds S] [--shuffle] [--ft2] [--mute LIST]\n"
        "              MODULE.xm [MORE.xm ...]\n"
        "\n"
        "Plays the modules one after another on the default audio output (SDL2;\n"
        "SDL_AUDIODRIVER picks the driver), exactly as the intro plays them. Each gets\n"
        "its summary; what it uses that the engine plays differently, and what the\n"
        "loader repaired, goes to standard error, a line each. On a terminal a live\n"
        "line shows the file, order, pattern, row, the time heard, the total and a\n"
        "pause mark; otherwise a position line is printed each second.\n"
        "  --loops N      play N passes of each song, 1..1000 (default 1), then the\n"
        "                 next file; a pass runs to the first jump back to an order\n"
        "                 played in it. A song that never jumps back plays until it\n"
        "                 is skipped or --seconds ends it\n"
        "  --seconds S    play each file for at most S seconds of music heard, above\n"
        "                 0 and at most 86400, not counting pauses\n"
        "  --shuffle      play the files in a random order\n"
        "  --ft2          play by FT2's rules instead of the intro's (the report then\n"
        "                 tells what differs from FT2's playing)\n"
        "  --mute LIST    silence pattern channels, counted from 1: 1,3-5 (shown on\n"
        "                 the live line)\n";
    text += commonOptionsHelp();
    text +=
        "\n"
        "Keys:\n"
        "  space          pause or resume\n"
        "  left, right    the previous or next order, from its first row\n"
        "  , .            10 seconds back or on (also < and >): the order playing then,\n"
        "                 from its first row\n"
        "  r              repeat the song: play it on, pass after pass, until r again\n"
        "  n, p           the next or previous file\n"
        "  q              quit (Ctrl-C, SIGTERM and SIGHUP stop too)\n"
        "\n"
        "Exit status: 0 played to the end or quit; 1 no audio device, the output\n"
        "failed or was lost, or a file could not be played (the others still are);\n"
        "2 a usage error. Stopped by SIGINT,\n"
        "SIGTERM or SIGHUP it cleans up and ends by the signal (130, 143, 129).\n";
    return text;
}

bool parseArguments(int argc, char** argv, const Messages& messages, Options* options) {
    ArgumentReader reader(argc, argv);
    std::string reason;
    while (reader.next()) {
        if (takeCommonOption(reader, &options->common)) continue;
        bool ok = true;
        if (reader.isOption("--loops") || reader.isOption("--seconds") || reader.isOption("--mute")) {
            if (reader.repeated()) {
                printUsageError(messages, repeatedOptionReason(reader));
                return false;
            }
        }
        if (reader.isFlag("--shuffle")) {
            options->shuffle = true;
        } else if (reader.isFlag("--ft2")) {
            options->ft2 = true;
        } else if (reader.isOption("--mute")) {
            const char* text = reader.value();
            ok = text != nullptr && parseChannelList("--mute", text, &options->muted, &reason);
            if (text == nullptr) reason = "--mute wants a value";
        } else if (reader.isOption("--loops")) {
            const char* text = reader.value();
            ok = text != nullptr && parseWholeNumber("--loops", text, 1, mostLoops, &options->loops, &reason);
            if (text == nullptr) reason = "--loops wants a value";
        } else if (reader.isOption("--seconds")) {
            const char* text = reader.value();
            ok = text != nullptr && parseSeconds("--seconds", text, longestSeconds, &options->seconds, &reason);
            if (text == nullptr) reason = "--seconds wants a value";
        } else if (reader.isOperand()) {
            options->paths.emplace_back(reader.word());
        } else {
            ok = false;
            reason = std::string("unknown option ") + reader.word();
        }
        if (!ok) {
            printUsageError(messages, reason);
            return false;
        }
    }
    if (!options->common.help && !options->common.version && options->paths.empty()) {
        printUsageError(messages, "no module given");
        return false;
    }
    return true;
}

// failed: the output cannot go on (no streaming thread, the device lost); nothing more plays.
enum class Next { following, previous, quit, failed };

// Opens the audio output; without one, says why (the sound system's own reason) and fails.
bool openAudio(const Messages& messages) {
    if (openOutput(playRate, 0)) return true;
    printError(messages, "", "no audio device could be opened (" + outputError() + "; is a sound server running?)");
    return false;
}

// The muted channels as the live line shows them, counted from 1, ranges joined: "2,4-6".
std::string mutedText(const std::vector<int>& channels) {
    std::string text;
    for (std::size_t k = 0; k < channels.size();) {
        std::size_t end = k;
        while (end + 1 < channels.size() && channels[end + 1] == channels[end] + 1) ++end;
        if (!text.empty()) text += ',';
        text += std::to_string(channels[k] + 1);
        if (end > k) text += '-' + std::to_string(channels[end] + 1);
        k = end + 1;
    }
    return text;
}

// Plays one loaded module until it ends (--loops, --seconds), a key moves on, or a stop signal.
class Playback {
public:
    Playback(const Options& options, const Messages& messages, LoadedModule& module, int file, int files)
        : options_(options), messages_(messages), module_(module), live_(stdoutIsTerminal()) {
        state_.file = file;
        state_.files = files;
        state_.songLength = module.song->songLength;
        state_.muted = mutedText(options.muted);
        passes_ = static_cast<std::int32_t>(options.loops);
        planPasses();
    }

    Next run() {
        pauseOutput(false);
        if (!startPlaying()) return Next::failed;
        auto last = std::chrono::steady_clock::now();
        long lastSecond = -1;
        for (;;) {
            const int key = waitForKey(refreshMs);
            const auto now = std::chrono::steady_clock::now();
            if (!state_.paused) playedSeconds_ += std::chrono::duration<double>(now - last).count();
            last = now;
            if (stopSignalled()) return Next::quit;
            if (const auto next = onKey(key); next) return *next;
            if (outputFailed(now)) return Next::failed;
            const HeardPosition heard = heardPosition();
            // Repeating, the song plays on a pass at a time; otherwise its passes end the file.
            if (endFrame_ >= 0 && heard.frame >= endFrame_ && state_.repeat) {
                ++passes_;
                planPasses();
            }
            if (endFrame_ >= 0 && heard.frame >= endFrame_) return Next::following;
            if (playLimitHeard()) return Next::following;
            show(heard, lastSecond);
        }
    }

    void finish() {
        stopSong(module_.song);
        if (live_) std::fputs("\r\x1b[K", stdout);
        std::fflush(stdout);
    }

    // Why the output could not go on, once run has said failed.
    const std::string& failure() const { return failure_; }

private:
    // The song's time where the passes to play end, and the total shown: one pass (what loading
    // measured) or more, measured by a dry run. A song that never jumps back has no end.
    void planPasses() {
        const SongDuration total = passes_ == 1 ? module_.pass
                                                : measurePasses(*module_.song, playRate, 0, passes_,
                                                                durationHorizonSeconds * playRate, module_.mode);
        endFrame_ = total.loopsBack ? total.frames : -1;
        state_.total = total.loopsBack ? static_cast<double>(total.frames) / playRate : -1;
        applySongEnd();
    }

    // What follows the last pass is silence, never heard (the output renders about a second
    // ahead, so waiting to hear the end before stopping would let that second through). While
    // the song repeats it has no end. Turning the repeat on in the last second of a pass leaves
    // the silence already rendered: a short gap before the next pass.
    void applySongEnd() { setSongEnd(state_.repeat ? -1 : endFrame_); }

    // Starts the order playing the step away from what is heard (see time_seek.h). Where each
    // order first plays is worked out once, on the first such key, by dry runs of the song.
    void seekByTime(double step) {
        if (orderStarts_.empty()) {
            for (int k = 0; k < module_.song->songLength; ++k) {
                const OrderStart start =
                    findOrderStart(*module_.song, playRate, k, durationHorizonSeconds * playRate, module_.mode);
                orderStarts_.push_back(start.reached ? start.frame : -1);
            }
        }
        const HeardPosition heard = heardPosition();
        const int order = orderForTimeSeek(orderStarts_, heard.frame, heard.order,
                                           static_cast<std::int64_t>(step * playRate));
        if (order >= 0 && order < module_.song->songLength) seekSong(order);
    }

    // The output cannot go on when its device went away, or when the sound server has not
    // answered for a while (it hangs): a player that shows a clock standing still helps nobody.
    bool outputFailed(std::chrono::steady_clock::time_point now) {
        if (outputLost()) {
            failure_ = "the audio output stopped: " + outputError();
            return true;
        }
        if (!outputWaiting()) {
            waitingSince_.reset();
        } else if (!waitingSince_) {
            waitingSince_ = now;
        } else if (now - *waitingSince_ >= longestServerWait) {
            failure_ = "the sound server does not answer";
            return true;
        }
        return false;
    }

    // --seconds counts the music heard: the output plays that much and then silence, and the
    // file ends once the device has played all of it, so nothing is cut, nothing more is heard
    // and a late start of the sound server costs nothing.
    bool startPlaying() {
        setPlayLimit(options_.seconds > 0 ? std::llround(options_.seconds * playRate) : -1);
        if (startSong(module_.song)) return true;
        failure_ = "cannot play: " + outputError();
        return false;
    }

    std::optional<Next> onKey(int key) {
        switch (key) {
        case 'r':
        case 'R':
            state_.repeat = !state_.repeat;
            applySongEnd();
            break;
        case ' ':
            state_.paused = !state_.paused;
            pauseOutput(state_.paused);
            break;
        case keyLeft:
        case keyRight: {
            const int order = heardPosition().order + (key == keyRight ? 1 : -1);
            if (order >= 0 && order < module_.song->songLength) seekSong(order);
            break;
        }
        case ',':
        case '<':
        case '.':
        case '>': seekByTime(key == ',' || key == '<' ? -seekStepSeconds : seekStepSeconds); break;
        case 'n': return Next::following;
        case 'p': return Next::previous;
        case 'q':
        case 'Q': return Next::quit;
        default: break;
        }
        return std::nullopt;
    }

    void show(const HeardPosition& heard, long& lastSecond) {
        state_.order = heard.order;
        state_.row = heard.row;
        state_.pattern = heard.order < module_.song->songLength ? module_.song->orderTable[heard.order] : 0;
        state_.seconds = heard.seconds;
        if (messages_.verbosity == Verbosity::quiet) return;
        if (live_) {
            redraw();
        } else if (static_cast<long>(playedSeconds_) != lastSecond) {
            lastSecond = static_cast<long>(playedSeconds_);
            std::fprintf(stdout, "%s\n", liveLine(state_, 1000).c_str());
            std::fflush(stdout);
        }
    }

    // Draws the live line over the last one. A terminal that got narrower has rewrapped the last
    // line over several rows (as most terminals do) with the cursor on the last of them: the
    // cursor goes back up to its first row first, so that no piece of it is left behind. The
    // width is looked at on every draw; a resize signal only makes the draw come at once.
    void redraw() {
        const int width = terminalColumns();
        std::string out = "\r";
        if (width < drawnWidth_ && drawnLength_ > width) {
            out = "\x1b[" + std::to_string((drawnLength_ - 1) / width) + "A\r";
        }
        const std::string line = liveLine(state_, width);
        out += line + "\x1b[J";
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
        drawnLength_ = static_cast<int>(line.size());
        drawnWidth_ = width;
    }

    const Options& options_;
    const Messages& messages_;
    LoadedModule& module_;
    bool live_;
    LiveState state_;
    std::vector<std::int64_t> orderStarts_;  // the song's time where each order first plays; -1: never
    std::int32_t passes_ = 1;     // the passes to play: --loops, and one more each time a repeat ends one
    std::int64_t endFrame_ = -1;  // the song's time where they end; -1 when the song never jumps back
    double playedSeconds_ = 0;    // playing time of this file, pauses left out
    std::string failure_;
    std::optional<std::chrono::steady_clock::time_point> waitingSince_;  // the device is still opening
    int drawnLength_ = 0;         // columns of the live line on screen, and the width it was drawn for
    int drawnWidth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    Messages messages{"xmplay", Verbosity::normal, stdout, stderr};
    if (!parseArguments(argc, argv, messages, &options)) return 2;
    if (answerHelpOrVersion(options.common, "xmplay", usage())) return 0;
    messages.verbosity = options.common.verbosity;
    if (!openAudio(messages)) return 1;
    // The playing mode is the player's, chosen before any song starts on it.
    liveOutput.player.mode = options.ft2 ? PlayMode::ft2 : PlayMode::intro;
    // So are the muted channels: the player keeps them from song to song.
    for (int channel : options.muted) liveOutput.player.mutedChannels |= std::uint32_t{1} << channel;
    beginTerminal();
    if (stdinIsTerminal()) printInfo(messages, keyLine);

    const auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Playlist playlist(options.paths, options.shuffle, seed);
    std::chrono::duration<double, std::milli> stopTime{0};
    bool played = false;
    bool outputFailed = false;
    while (!playlist.done() && !stopSignalled()) {
        const std::string path = playlist.path();
        LoadedModule module;
        std::string reason;
        Next next = Next::following;
        if (!loadModule(path.c_str(), playRate, &module, &reason, true, options.ft2 ? DW_MODE_FT2 : DW_MODE_DEFAULT)) {
            printError(messages, path, reason);
            playlist.markFailed();
        } else {
            std::string summary = formatSummary(path, module.summary);
            summary.pop_back();
            printInfo(messages, summary);
            warnCompatibility(messages, path, module);
            Playback playback(options, messages, module, playlist.position() + 1, playlist.size());
            next = playback.run();
            // The stop's duration is shown because it is bounded: the rest of a poll's rendering,
            // one 5 ms sleep of the thread and one 50 ms look of the waiting side.
            const auto stopping = std::chrono::steady_clock::now();
            playback.finish();
            stopTime = std::chrono::steady_clock::now() - stopping;
            played = true;
            if (next == Next::failed) {
                printError(messages, path, playback.failure());
                outputFailed = true;
            }
        }
        if (next == Next::quit || next == Next::failed) break;
        if (next == Next::following) {
            playlist.next();
        } else {
            playlist.previous();
        }
    }
    closeOutput();
    endTerminal();
    if (played) {
        char line[64];
        std::snprintf(line, sizeof line, "stopped in %.1f ms", stopTime.count());
        printInfo(messages, line);
    }
    if (stopSignalled()) endBySignal(stopSignalNumber());
    if (outputFailed) return 1;
    return playlist.anyFailed() ? 1 : 0;
}
