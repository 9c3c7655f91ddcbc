// Reads and checks duskwind-capture's command line with the tools' shared reader; every refusal
// names the option and the value it got.
#include "tools/capture/capture_options.h"

#include <cctype>
#include <cmath>

namespace duskwind {

namespace {

// Returns false so that a caller can store the reason and fail in a single return statement.
bool refuse(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char matters: std::tolower is undefined for negative values, which
        // a plain char can hold for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

void printCaptureUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: duskwind-capture OUT.mkv|OUT.mp4 [--seconds S] [--scale N]\n"
                 "                        [--depth 16|24] [--no-details] [--quality lossless|web]\n"
                 "                        [--force]\n"
                 "\n"
                 "Renders the intro into a video file, frame for frame and sample for sample as\n"
                 "it plays: 50 frames per second, the song at 44100 Hz 16-bit stereo from its\n"
                 "start.\n"
                 "  --seconds S    the length (default: one pass of the song)\n"
                 "  --scale N      draw at N x 640 x 480 with the same projection, N from 1 to %d\n"
                 "                 (default 1)\n"
                 "  --depth 16|24  colour as the intro's 16-bit (RGB565) screen shows it, or\n"
                 "                 24-bit (default)\n"
                 "  --no-details   the scene without its optional objects, as after F1 at the\n"
                 "                 start\n"
                 "  --quality Q    lossless: FFV1 (RGB) + FLAC in Matroska (default for .mkv);\n"
                 "                 web: H.264 (CRF 18, yuv420p, BT.709) + AAC in MP4, index at\n"
                 "                 the front (default for .mp4)\n"
                 "  -f, --force    replace OUT if it exists, once the new capture is complete\n"
                 "%s",
                 maxCaptureScale, commonOptionsHelp());
}

// Goes through the words once, trying the shared options first, then the output path, the flags
// and last the options with a value. The first error ends the reading, and options may by then be
// partly filled in, so it is of use only after true.
bool parseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error) {
    ArgumentReader reader(argc, argv);
    while (reader.next()) {
        if (takeCommonOption(reader, &options->common)) {
            continue;
        }
        if (reader.isOperand()) {
            // An empty outputPath stands for "not given yet", here and in the check after the
            // loop. That is one reason an empty operand is refused below; the other is that main
            // looks at the path's last character.
            if (!options->outputPath.empty()) {
                return refuse(error, std::string("more than one output given: ") + reader.word());
            }
            if (reader.word()[0] == '\0') return refuse(error, "the output was given as an empty path");
            options->outputPath = reader.word();
            continue;
        }
        if (reader.isFlag("--no-details")) {
            options->details = false;
            continue;
        }
        if (reader.isFlag("--force", "-f")) {
            options->force = true;
            continue;
        }
        // Whether the option is known is settled before its value is asked for, so a mistyped name
        // is reported as unknown rather than as lacking a value.
        const bool valued = reader.isOption("--seconds") || reader.isOption("--scale") || reader.isOption("--depth") ||
                            reader.isOption("--quality");
        if (!valued) {
            return refuse(error, std::string("unknown option ") + reader.word());
        }
        // The bare name, also for the --scale=2 form, so that the comparisons below and the
        // messages work the same for both spellings.
        const std::string option = reader.optionName();
        if (reader.repeated()) return refuse(error, repeatedOptionReason(reader));
        const char* value = reader.value();
        if (value == nullptr) {
            return refuse(error, option + " wants a value");
        }
        long long whole = 0;
        if (option == "--seconds") {
            // parseSeconds and parseWholeNumber are handed error to fill in themselves, so their
            // failures return false directly instead of going through refuse.
            if (!parseSeconds(option, value, longestSeconds, &options->seconds, error)) {
                return false;
            }
        } else if (option == "--scale") {
            if (!parseWholeNumber(option, value, 1, maxCaptureScale, &whole, error)) {
                return false;
            }
            options->scale = static_cast<int>(whole);
        } else if (option == "--depth") {
            if (std::string(value) != "16" && std::string(value) != "24") {
                return refuse(error, std::string("--depth wants 16 or 24, not ") + value);
            }
            // The check above left only two possible values, so anything that is not 16 is 24. The
            // quality below is chosen the same way.
            options->depth = std::string(value) == "16" ? 16 : 24;
        } else {
            if (std::string(value) != "lossless" && std::string(value) != "web") {
                return refuse(error, std::string("--quality wants lossless or web, not ") + value);
            }
            options->quality = std::string(value) == "web" ? Quality::web : Quality::lossless;
            // Needed because quality starts out as lossless: without the flag, qualityFor could
            // not tell an explicit --quality lossless from no option at all, and would refuse
            // every plain .mp4.
            options->qualityGiven = true;
        }
    }
    // Checked only after all words are read, since --help or --version may come anywhere and
    // neither needs an output.
    if (!options->common.help && !options->common.version && options->outputPath.empty()) {
        return refuse(error, "no output file given");
    }
    return true;
}

bool containerForPath(const std::string& path, Container* container) {
    // Searching for the last dot or slash keeps a dot in a folder's name from counting: in
    // "a.mkv/out" the last match is the slash, so there is no extension. "out.MKV" gives ".MKV",
    // lowered to ".mkv" before the comparison.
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

// Lossless in MP4 is the one pairing refused; web quality asked for with a .mkv output passes
// through unchanged.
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
    // 0.05 s is 2.5 frames and gives 3. A length so tiny that the subtraction above takes it below
    // zero would give 0, hence the floor of 1.
    return frames < 1.0 ? 1 : static_cast<std::int64_t>(frames);
}

}  // namespace duskwind
