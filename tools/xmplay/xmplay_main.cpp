// xmplay: plays an XM file through the engine and the real wave device, with the module's summary
// and a live line of the position being heard, until q, Ctrl-C, SIGTERM or --seconds.
//   xmplay [--seconds S] FILE.xm
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "music/memory_source.h"
#include "music/platform_file.h"
#include "music/stream_source.h"
#include "music/xm_stream_loader.h"
#include "output/output_device.h"
#include "tools/terminal/terminal.h"

namespace {

constexpr std::int32_t playRate = 44100;
constexpr int refreshMs = 50;

struct Options {
    const char* path = nullptr;
    double seconds = -1.0;  // negative: until stopped
};

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: xmplay [--seconds S] FILE.xm\n"
                 "Plays the module on the default audio output. Stop with q or Ctrl-C, or after S seconds.\n");
}

bool parseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options->seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options->seconds >= 0.0)) {
                std::fprintf(stderr, "xmplay: '%s' is not a number of seconds\n", argv[i]);
                return false;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "xmplay: unknown option '%s'\n", argv[i]);
            return false;
        } else if (!options->path) {
            options->path = argv[i];
        } else {
            std::fprintf(stderr, "xmplay: more than one file given\n");
            return false;
        }
    }
    if (!options->path) {
        printUsage(stderr);
        return false;
    }
    return true;
}

// The module's name from its header (20 bytes at offset 17), without trailing blanks.
std::string moduleName(const char* path) {
    FileBlock file = readWholeFile(path);
    std::string name;
    if (file.data && file.size >= 37) {
        name.assign(reinterpret_cast<const char*>(file.data) + 17, 20);
        name = name.substr(0, name.find('\0'));
        while (!name.empty() && (name.back() == ' ')) name.pop_back();
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 32) c = '?';
    }
    if (file.data) releaseFileBlock(file.data);
    return name;
}

void printSummary(const char* path, const Song* song) {
    std::printf("%s\n", path);
    std::string name = moduleName(path);
    if (!name.empty()) std::printf("  name         %s\n", name.c_str());
    std::printf("  channels     %d\n", song->channelCount);
    std::printf("  orders       %d (restart at %d)\n", song->songLength, song->restartPosition);
    std::printf("  patterns     %d\n", song->patternCount);
    std::printf("  instruments  %d\n", song->instrumentCount);
    std::printf("  speed/bpm    %d/%d\n", song->defaultSpeed, song->defaultBpm);
    std::printf("  frequencies  %s\n", (song->flags & 1) ? "linear" : "Amiga");
    std::fflush(stdout);
}

// The position being heard, from the sync entry of the block under the play cursor; the index
// is read once, so order, row and time come from the same entry.
void printPosition(const Song* song, bool sameLine) {
    const SyncEntry& entry = liveOutput.syncTable[liveOutput.playIndex.load(std::memory_order_acquire)];
    unsigned order = entry.order.load(std::memory_order_relaxed);
    unsigned row = entry.row.load(std::memory_order_relaxed);
    std::int32_t ms = entry.timeMs.load(std::memory_order_relaxed);
    unsigned pattern = song->orderTable[order];
    std::printf("%sorder %3u/%-3d  pattern %3u  row %3u  %02d:%02d.%02d%s", sameLine ? "\r" : "", order,
                song->songLength, pattern, row, ms / 60000, ms / 1000 % 60, ms / 10 % 100, sameLine ? "  " : "\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    if (!parseArguments(argc, argv, &options)) return 2;

    registerStreamSource(fileOpen, fileClose, memoryRead, memorySeek, memoryTell);
    Song* song = loadSong(options.path, nullptr);
    if (!song) {
        std::fprintf(stderr, "xmplay: %s: %s\n", options.path, loadFailureText(loadFailure));
        return 1;
    }
    if (!openOutput(playRate, 0)) {
        std::fprintf(stderr, "xmplay: no audio device could be opened (is a sound server running?)\n");
        freeSong(song);
        return 1;
    }
    printSummary(options.path, song);

    beginTerminal();
    bool live = stdoutIsTerminal();
    if (stdinIsTerminal()) std::printf("q or Ctrl-C stops\n");
    if (!startSong(song)) {
        endTerminal();
        std::fprintf(stderr, "xmplay: not enough memory to play the module\n");
        freeSong(song);
        closeOutput();
        return 1;
    }
    auto started = std::chrono::steady_clock::now();
    long lastPrintedSecond = -1;
    while (!stopSignalled()) {
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (options.seconds >= 0.0 && elapsed >= options.seconds) break;
        int key = waitForKey(refreshMs);
        if (key == 'q' || key == 'Q') break;
        if (live) {
            printPosition(song, true);
        } else if (static_cast<long>(elapsed) != lastPrintedSecond) {
            lastPrintedSecond = static_cast<long>(elapsed);
            printPosition(song, false);
        }
    }
    // The stop's duration is shown because it is bounded: the rest of a poll's rendering, one
    // 5 ms sleep of the thread and one 50 ms look of the waiting side.
    auto stopping = std::chrono::steady_clock::now();
    stopSong(song);
    double stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopping).count();
    freeSong(song);
    closeOutput();
    endTerminal();
    if (live) std::printf("\n");
    std::printf("stopped in %.1f ms\n", stopMs);
    return 0;
}
