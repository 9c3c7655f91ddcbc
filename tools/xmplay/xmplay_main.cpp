// xmplay: plays XM files one after another through the engine and the real wave device, each
// once (one pass, or the passes asked for) and on to the next, with each module's summary and
// compatibility report and a live line of what is being heard; keys pause, seek by order and by
// time, repeat the song, change the gain, mute channels, move between files and quit. The
// engine is reached through its public calls (dw_*) and the live output's player interface.
//   xmplay [--loops N] [--seconds S] [--shuffle] [--ft2] [--gain DB] [--mute LIST]
//          [--swap-stereo] MODULE.xm [MORE.xm ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <duskwind/duskwind.h>
#include "output/live_player.h"
#include "tools/common/arguments.h"
#include "tools/common/loaded_module.h"
#include "tools/common/messages.h"
#include "tools/common/module_summary.h"
#include "tools/terminal/terminal.h"
#include "tools/xmplay/live_line.h"
#include "tools/xmplay/playlist.h"

using namespace duskwind;

namespace {

constexpr std::int32_t playRate = 44100;
constexpr int refreshMs = 50;
constexpr long long mostLoops = 1000;
constexpr double seekStepSeconds = 10;
constexpr double gainStepDb = 1;
constexpr auto longestServerWait = std::chrono::seconds(5);

struct Options {
    CommonOptions common;
    std::vector<std::string> paths;
    long long loops = 1;  // passes of each song before the next file
    double seconds = 0;   // 0: no limit
    bool shuffle = false;
    bool ft2 = false;
    std::vector<int> muted;  // channels counted from 0
    double gainDb = 0;
    bool swapStereo = false;
};

const char* const keyLine =
    "keys: space pause/resume, left/right order, ,/. 10 s, r repeat, n/p file, q quit";
const char* const levelKeyLine = "      -/+ gain by 1 dB, 1..9 and 0 mute channel 1..10";

std::string usage() {
    std::string text =
        "usage: xmplay [--loops N] [--seconds S] [--shuffle] [--ft2] [--gain DB]\n"
        "              [--mute LIST] [--swap-stereo] MODULE.xm [MORE.xm ...]\n"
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
        "  --gain DB      scale the mix by DB decibels, -60..+24, before its 16-bit\n"
        "                 conversion (the keys - and + change it by 1 dB)\n"
        "  --mute LIST    silence pattern channels, counted from 1: 1,3-5 (shown on\n"
        "                 the live line; the keys 1-9 and 0 toggle channels 1-10)\n"
        "  --swap-stereo  swap left and right, for modules made for trackers whose\n"
        "                 panning is the mirror image\n";
    text += commonOptionsHelp();
    text +=
        "\n"
        "Keys:\n"
        "  space          pause or resume\n"
        "  left, right    the previous or next order, from its first row\n"
        "  , .            10 seconds back or on (also < and >), to the row playing then\n"
        "  r              repeat the song: play it on, pass after pass, until r again\n"
        "  - +            the gain 1 dB down or up (also _ and =), -60..+24 dB\n"
        "  1..9, 0        mute or unmute channel 1..9, 10\n"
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
        if (reader.isOption("--loops") || reader.isOption("--seconds") || reader.isOption("--mute") ||
            reader.isOption("--gain")) {
            if (reader.repeated()) {
                printUsageError(messages, repeatedOptionReason(reader));
                return false;
            }
        }
        if (reader.isFlag("--shuffle")) {
            options->shuffle = true;
        } else if (reader.isFlag("--ft2")) {
            options->ft2 = true;
        } else if (reader.isFlag("--swap-stereo")) {
            options->swapStereo = true;
        } else if (reader.isOption("--gain")) {
            const char* text = reader.value();
            ok = text != nullptr && parseGain(text, &options->gainDb, &reason);
            if (text == nullptr) reason = "--gain wants a value";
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

// The levels the keys change, kept from file to file.
struct LevelState {
    double gainDb = 0;
    std::vector<int> muted;  // channels counted from 0, ascending
};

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

// A dw_player and its release.
struct PlayerCloser {
    void operator()(dw_player* player) const { dw_player_close(player); }
};
using PlayerHandle = std::unique_ptr<dw_player, PlayerCloser>;

// The channels muted, as the live output takes them (bit k: channel k).
std::uint32_t channelMask(const std::vector<int>& channels) {
    std::uint32_t mask = 0;
    for (int channel : channels) mask |= std::uint32_t{1} << channel;
    return mask;
}

// The gain in decibels as the factor the live output takes.
float gainFactor(double decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); }

// Plays one loaded module until it ends (--loops, --seconds), a key moves on, or a stop signal.
// Two players of the module: one the live output renders (only its streaming thread calls it
// while it plays), one the main thread asks for the lengths of passes.
class Playback {
public:
    Playback(const Options& options, const Messages& messages, LoadedModule& module, int file, int files,
             LevelState& levels)
        : options_(options), messages_(messages), module_(module), levels_(levels), live_(stdoutIsTerminal()) {
        state_.file = file;
        state_.files = files;
        dw_player_options made;
        dw_player_options_init(&made);
        made.rate = playRate;
        made.mode = options.ft2 ? DW_MODE_FT2 : DW_MODE_DEFAULT;
        player_.reset(dw_player_create(module.engine, &made, nullptr));
        measure_.reset(dw_player_create(module.engine, &made, nullptr));
        dw_module_info info{};
        dw_player_info(player_.get(), &info);
        state_.songLength = info.song_length;
        passes_ = static_cast<std::int32_t>(options.loops);
        // The index of the playing player is built here, on the main thread, so that nothing the
        // streaming thread asks of it costs a dry run.
        dw_player_duration(player_.get(), nullptr);
        planPasses();
    }

    Next run() {
        if (player_ == nullptr || measure_ == nullptr) {
            printError(messages_, "", "not enough memory to play the module");
            return Next::following;
        }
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
            const LivePosition heard = livePosition();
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
        stopPlayer();
        if (live_) std::fputs("\r\x1b[K", stdout);
        std::fflush(stdout);
    }

    // Why the output could not go on, once run has said failed; or why the file did not play.
    const std::string& failure() const { return failure_; }

private:
    // The song's time where the passes to play end, and the total shown, measured on the main
    // thread's own player. A song that never jumps back has no end. The song's time goes on
    // from pass to pass and a seek by time keeps it (a seek to an order takes the time where
    // the order first plays), so the end stays right after any seek.
    void planPasses() {
        std::int32_t loopsBack = 0;
        const std::int64_t frames = dw_player_passes_duration(measure_.get(), passes_, &loopsBack);
        endFrame_ = loopsBack != 0 ? frames : -1;
        state_.total = loopsBack != 0 ? static_cast<double>(frames) / playRate : -1;
        applySongEnd();
    }

    // What follows the last pass is silence, never heard (the output renders about a second
    // ahead, so waiting to hear the end before stopping would let that second through). While
    // the song repeats it has no end. Turning the repeat on in the last second of a pass leaves
    // the silence already rendered: a short gap before the next pass.
    void applySongEnd() { setSongEnd(state_.repeat ? -1 : endFrame_); }

    // The library's seek by time: the row playing the step away from what is heard, heard at
    // once. Back past the start is the start; on past the passes' end ends the file.
    void seekByTime(double step) {
        const std::int64_t target =
            std::max<std::int64_t>(livePosition().frame + static_cast<std::int64_t>(step * playRate), 0);
        seekPlayerTime(endFrame_ >= 0 ? std::min(target, endFrame_) : target);
    }

    // The gain and the muted channels go to the output, which hands them to the player between
    // blocks; the live line shows them.
    void applyLevels() {
        requestGain(gainFactor(levels_.gainDb));
        requestChannelMutes(channelMask(levels_.muted));
        state_.gainDb = levels_.gainDb;
        state_.muted = mutedText(levels_.muted);
    }

    void toggleChannel(int channel) {
        auto& muted = levels_.muted;
        const auto found = std::find(muted.begin(), muted.end(), channel);
        if (found != muted.end()) {
            muted.erase(found);
        } else {
            muted.insert(std::upper_bound(muted.begin(), muted.end(), channel), channel);
        }
        applyLevels();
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
        requestSwapStereo(options_.swapStereo);
        applyLevels();
        if (startPlayer(player_.get())) return true;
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
            const int order = livePosition().order + (key == keyRight ? 1 : -1);
            if (order >= 0 && order < state_.songLength) seekPlayerOrder(order);
            break;
        }
        case ',':
        case '<':
        case '.':
        case '>': seekByTime(key == ',' || key == '<' ? -seekStepSeconds : seekStepSeconds); break;
        case '-':
        case '_':
        case '+':
        case '=': {
            const double step = key == '-' || key == '_' ? -gainStepDb : gainStepDb;
            levels_.gainDb = std::clamp(levels_.gainDb + step, lowestGainDb, highestGainDb);
            applyLevels();
            break;
        }
        case 'n': return Next::following;
        case 'p': return Next::previous;
        case 'q':
        case 'Q': return Next::quit;
        default:
            if (key >= '0' && key <= '9') toggleChannel(key == '0' ? 9 : key - '1');
            break;
        }
        return std::nullopt;
    }

    void show(const LivePosition& heard, long& lastSecond) {
        state_.order = heard.order;
        state_.row = heard.row;
        state_.pattern = orderPattern(module_, heard.order);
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
    LevelState& levels_;
    bool live_;
    LiveState state_;
    PlayerHandle player_;         // what the live output renders
    PlayerHandle measure_;        // what the main thread measures passes on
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
    beginTerminal();
    if (stdinIsTerminal()) {
        printInfo(messages, keyLine);
        printInfo(messages, levelKeyLine);
    }

    // The gain and the muted channels, from the options and the keys, go on from file to file.
    LevelState levels{options.gainDb, options.muted};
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
            Playback playback(options, messages, module, playlist.position() + 1, playlist.size(), levels);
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
