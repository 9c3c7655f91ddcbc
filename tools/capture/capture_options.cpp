// Parses and checks duskwind-capture's command line; every refusal names the option and the
// value it got.
#include "tools/capture/capture_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool refuse(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

bool parseSeconds(const char* text, double* seconds, std::string* error) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || !(value > 0.0)) {
        return refuse(error, std::string("--seconds wants a positive number of seconds, not ") + text);
    }
    if (value > maxCaptureSeconds) {
        return refuse(error, std::string("--seconds ") + text + " is more than the longest capture, " +
                                 std::to_string(static_cast<int>(maxCaptureSeconds)) + " s");
    }
    *seconds = value;
    return true;
}

bool parseWhole(const char* option, const char* text, long low, long high, long* value, std::string* error) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return refuse(error, std::string(option) + " wants a whole number from " + std::to_string(low) + " to " +
                                 std::to_string(high) + ", not " + text);
    }
    *value = parsed;
    return true;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

void printCaptureUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: duskwind-capture OUT.mkv|OUT.mp4 [--seconds S] [--scale N] [--depth 16|24] [--no-details]\n"
                 "                        [--quality lossless|web] [--force]\n"
                 "\n"
                 "Renders the intro into a video file, frame for frame and sample for sample as it plays:\n"
                 "50 frames per second, the song at 44100 Hz 16-bit stereo from its start.\n"
                 "  --seconds S    the length (default: one pass of the song), at most %d s\n"
                 "  --scale N      draw at N x 640 x 480 with the same projection, N from 1 to %d (default 1)\n"
                 "  --depth 16|24  colour as the intro's 16-bit (RGB565) screen shows it, or 24-bit (default)\n"
                 "  --no-details   the scene without its optional objects, as after F1 at the start\n"
                 "  --quality Q    lossless: FFV1 (RGB) + FLAC, in .mkv (default for .mkv);\n"
                 "                 web: H.264 (CRF 18, yuv420p, BT.709) + AAC, index at the front\n"
                 "                 (default for .mp4)\n"
                 "  --force        replace OUT if it exists; the old file stays until the new one is complete\n"
                 "  --help         this text\n",
                 static_cast<int>(maxCaptureSeconds), maxCaptureScale);
}

bool parseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        long whole = 0;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options->help = true;
        } else if (std::strcmp(argument, "--seconds") == 0 && hasValue) {
            if (!parseSeconds(argv[++i], &options->seconds, error)) {
                return false;
            }
        } else if (std::strcmp(argument, "--scale") == 0 && hasValue) {
            if (!parseWhole("--scale", argv[++i], 1, maxCaptureScale, &whole, error)) {
                return false;
            }
            options->scale = static_cast<int>(whole);
        } else if (std::strcmp(argument, "--depth") == 0 && hasValue) {
            const char* value = argv[++i];
            if (std::strcmp(value, "16") != 0 && std::strcmp(value, "24") != 0) {
                return refuse(error, std::string("--depth wants 16 or 24, not ") + value);
            }
            options->depth = std::atoi(value);
        } else if (std::strcmp(argument, "--quality") == 0 && hasValue) {
            const char* value = argv[++i];
            if (std::strcmp(value, "lossless") == 0) {
                options->quality = Quality::lossless;
            } else if (std::strcmp(value, "web") == 0) {
                options->quality = Quality::web;
            } else {
                return refuse(error, std::string("--quality wants lossless or web, not ") + value);
            }
            options->qualityGiven = true;
        } else if (std::strcmp(argument, "--no-details") == 0) {
            options->details = false;
        } else if (std::strcmp(argument, "--force") == 0) {
            options->force = true;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            return refuse(error, std::string("unknown or incomplete option ") + argument);
        } else if (options->outputPath.empty()) {
            options->outputPath = argument;
        } else {
            return refuse(error, std::string("more than one output given: ") + argument);
        }
    }
    if (!options->help && options->outputPath.empty()) {
        return refuse(error, "no output file given");
    }
    return true;
}

bool containerForPath(const std::string& path, Container* container) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') {
        return false;
    }
    const std::string extension = lowerCase(path.substr(dot));
    if (extension == ".mkv") {
        *container = Container::matroska;
        return true;
    }
    if (extension == ".mp4") {
        *container = Container::mp4;
        return true;
    }
    return false;
}

bool qualityFor(const CaptureOptions& options, Container container, Quality* quality, std::string* error) {
    if (!options.qualityGiven) {
        *quality = container == Container::matroska ? Quality::lossless : Quality::web;
        return true;
    }
    if (options.quality == Quality::lossless && container == Container::mp4) {
        return refuse(error, "--quality lossless is written as .mkv (FFV1 and FLAC in Matroska), not .mp4");
    }
    *quality = options.quality;
    return true;
}

std::int64_t videoFramesFor(double seconds) {
    // A hair below a whole frame counts as that frame, so 3 s is exactly 150 frames even where
    // the product rounds up.
    const double frames = std::ceil(seconds * videoFramesPerSecond - 1e-6);
    return frames < 1.0 ? 1 : static_cast<std::int64_t>(frames);
}
