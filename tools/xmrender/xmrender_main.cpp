// xmrender: renders an XM module offline, exactly as the intro's output would hear it, into a
// 16-bit stereo WAV file; or, with --bench, measures how fast it renders.
//   xmrender MODULE.xm -o OUT.wav [--seconds S | --blocks N] [--rate HZ] [--positions] [--bench]
// The module goes through the file-backed stream source and the loader; a player of its own at
// the rate renders it block by block through the render core, the same call the intro's
// streaming thread makes, so the file holds exactly what the intro's ring receives. No wave
// device is involved.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <memory>
#include <vector>

#include "core/render.h"
#include "music/memory_source.h"
#include "music/stream_source.h"
#include "music/xm_stream_loader.h"
#include "tools/wav/wav_writer.h"
#include "tools/terminal/terminal.h"

namespace {

constexpr double defaultSeconds = 30.0;

struct Options {
    const char* modulePath = nullptr;
    const char* outputPath = nullptr;
    double seconds = -1.0;    // negative: not given
    long long blocks = -1;    // negative: not given
    std::int32_t rate = 44100;
    bool positions = false;
    bool bench = false;
    bool help = false;
};

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: xmrender MODULE.xm -o OUT.wav [--seconds S | --blocks N] [--rate HZ] [--positions]\n"
                 "       xmrender MODULE.xm --bench [--seconds S | --blocks N] [--rate HZ]\n"
                 "\n"
                 "Renders the module as the intro plays it into a 16-bit stereo WAV file.\n"
                 "  -o OUT.wav     the file to write; it appears only once complete\n"
                 "  --blocks N     exactly N output blocks (N x blockFrames frames; 884 at 44100 Hz)\n"
                 "  --seconds S    S seconds, rounded up to whole blocks (default %g)\n"
                 "  --rate HZ      output rate, 1000..384000 (default 44100)\n"
                 "  --positions    list each block's order, row and time on stdout\n"
                 "  --bench        render without writing and report seconds of audio per CPU second\n"
                 "  --help         this text\n",
                 defaultSeconds);
}

bool fail(const char* message, const char* detail) {
    std::fprintf(stderr, "xmrender: %s%s\n", message, detail);
    return false;
}

bool parseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options->help = true;
        } else if (std::strcmp(argument, "-o") == 0 && hasValue) {
            options->outputPath = argv[++i];
        } else if (std::strcmp(argument, "--seconds") == 0 && hasValue) {
            options->seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options->seconds > 0.0) || !std::isfinite(options->seconds)) {
                return fail("--seconds wants a positive number, not ", argv[i]);
            }
        } else if (std::strcmp(argument, "--blocks") == 0 && hasValue) {
            options->blocks = std::strtoll(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || options->blocks < 1) {
                return fail("--blocks wants a whole number of at least 1, not ", argv[i]);
            }
        } else if (std::strcmp(argument, "--rate") == 0 && hasValue) {
            const long rate = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || rate < 1000 || rate > 384000) {
                return fail("--rate wants a rate from 1000 to 384000 Hz, not ", argv[i]);
            }
            options->rate = static_cast<std::int32_t>(rate);
        } else if (std::strcmp(argument, "--positions") == 0) {
            options->positions = true;
        } else if (std::strcmp(argument, "--bench") == 0) {
            options->bench = true;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            return fail("unknown or incomplete option ", argument);
        } else if (options->modulePath == nullptr) {
            options->modulePath = argument;
        } else {
            return fail("more than one module given: ", argument);
        }
    }
    if (options->help) {
        return true;
    }
    if (options->modulePath == nullptr) {
        return fail("no module given", "");
    }
    if (options->outputPath == nullptr && !options->bench) {
        return fail("no output file given (-o OUT.wav)", "");
    }
    if (options->seconds > 0.0 && options->blocks > 0) {
        return fail("give either --seconds or --blocks, not both", "");
    }
    return true;
}

void printSummary(const char* path, const Song* song, std::int32_t rate, std::int32_t blockFrames, long long blocks) {
    std::printf("module       %s\n", path);
    std::printf("channels     %d\n", song->channelCount);
    std::printf("patterns     %d\n", song->patternCount);
    std::printf("instruments  %d\n", song->instrumentCount);
    std::printf("song length  %d order positions, restart at %d\n", song->songLength, song->restartPosition);
    std::printf("speed / BPM  %d / %d\n", song->defaultSpeed, song->defaultBpm);
    std::printf("frequencies  %s table\n", (song->flags & 1) != 0 ? "linear" : "Amiga");
    const double seconds = static_cast<double>(blocks) * blockFrames / rate;
    std::printf("rendering    %lld blocks of %d frames, %.3f s at %d Hz\n", blocks, blockFrames, seconds, rate);
}

class Progress {
public:
    Progress(long long total, bool shown) : total_(total), shown_(shown) {}
    void update(long long done) {
        if (!shown_) {
            return;
        }
        const int width = 40;
        const int filled = static_cast<int>(done * width / total_);
        if (filled == lastFilled_ && done != total_) {
            return;
        }
        lastFilled_ = filled;
        std::fprintf(stderr, "\r[%.*s%*s] %3lld%%", filled, "########################################",
                     width - filled, "", done * 100 / total_);
        if (done == total_) {
            std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    }

private:
    long long total_;
    bool shown_;
    int lastFilled_ = -1;
};

int run(const Options& options) {
    registerStreamSource(fileOpen, fileClose, memoryRead, memorySeek, memoryTell);
    Song* song = loadSong(options.modulePath, nullptr);
    if (song == nullptr) {
        std::fprintf(stderr, "xmrender: %s: %s\n", options.modulePath, loadFailureText(loadFailure));
        return 1;
    }
    auto player = std::make_unique<Player>();
    if (!openPlayer(*player, options.rate)) {
        std::fprintf(stderr, "xmrender: not enough memory to render at %d Hz\n", options.rate);
        freeSong(song);
        return 1;
    }
    const std::int32_t blockFrames = player->blockFrames;
    long long blocks = options.blocks;
    if (blocks < 0) {
        const double seconds = options.seconds > 0.0 ? options.seconds : defaultSeconds;
        blocks = static_cast<long long>(std::ceil(seconds * options.rate / blockFrames));
    }
    if (static_cast<double>(blocks) * blockFrames > static_cast<double>(wavMaxFrames)) {
        std::fprintf(stderr, "xmrender: %lld blocks are more than one WAV file can hold\n", blocks);
        closePlayer(*player);
        freeSong(song);
        return 1;
    }
    if (!options.bench) {
        printSummary(options.modulePath, song, options.rate, blockFrames, blocks);
    }

    WavWriter wav;
    if (!options.bench && !wavBegin(&wav, options.outputPath, options.rate)) {
        std::fprintf(stderr, "xmrender: %s: cannot be written\n", options.outputPath);
        closePlayer(*player);
        freeSong(song);
        return 1;
    }
    if (options.positions) {
        std::printf("block   order  row  time ms\n");
    }
    const std::clock_t started = std::clock();
    Progress progress(blocks, !options.bench && stderrIsTerminal());
    startPlayback(*player, song);
    std::vector<std::int16_t> block(static_cast<std::size_t>(blockFrames) * 2);
    bool ok = true;
    // One block at a time, each written at once; the position after each is what the intro's
    // sync table records for it.
    for (long long b = 0; ok && b < blocks; ++b) {
        renderFrames(*player, block.data(), static_cast<std::size_t>(blockFrames));
        if (!options.bench) {
            ok = wavAppend(&wav, block.data(), static_cast<std::uint32_t>(blockFrames));
            if (!ok) {
                std::fprintf(stderr, "xmrender: %s: writing failed\n", options.outputPath);
            }
        }
        if (options.positions) {
            const BlockPosition& position = player->blockPosition;
            std::printf("%6lld  %5d  %3d  %7d\n", b, position.order, position.row, position.timeMs);
        }
        progress.update(b + 1);
    }
    const double cpuSeconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    closePlayer(*player);
    freeSong(song);

    if (!ok) {
        if (!options.bench) {
            wavAbandon(&wav);
        }
        return 1;
    }
    if (options.bench) {
        const double audioSeconds = static_cast<double>(blocks) * blockFrames / options.rate;
        std::printf("rendered %.3f s of audio in %.3f s of CPU: %.1f s of audio per CPU second\n", audioSeconds,
                    cpuSeconds, cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0);
        return 0;
    }
    if (!wavFinish(&wav)) {
        std::fprintf(stderr, "xmrender: %s: cannot be written\n", options.outputPath);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, &options)) {
        std::fprintf(stderr, "xmrender: try --help\n");
        return 2;
    }
    if (options.help) {
        printUsage(stdout);
        return 0;
    }
    return run(options);
}
