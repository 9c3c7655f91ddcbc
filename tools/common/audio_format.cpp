// The names and extensions of the audio formats, the same in every build.
#include <algorithm>
#include <cctype>

#include "tools/common/audio_writer.h"
#include "tools/common/messages.h"
#include "tools/common/wav_header.h"

namespace duskwind {

namespace {

std::string lowered(std::string text) {
    // std::tolower is defined only for EOF and values an unsigned char can hold, so each byte goes
    // in as one; a negative char from a non-ASCII path would be undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// On an unknown name, the empty one included, *format is left untouched, so a caller may try
// another rule afterwards.
bool audioFormatByName(const std::string& name, AudioFormat* format) {
    const std::string wanted = lowered(name);
    if (wanted == "wav") {
        *format = AudioFormat::wav;
    } else if (wanted == "flac") {
        *format = AudioFormat::flac;
    } else {
        return false;
    }
    return true;
}

bool audioFormatByExtension(const std::string& path, AudioFormat* format) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: in "out.d/song" the dot is at 3 and
    // the slash at 5, so there is no extension. A path ending in a dot passes here, but its empty
    // name is then refused.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return audioFormatByName(path.substr(dot + 1), format);
}

const char* audioFormatName(AudioFormat format) { return format == AudioFormat::flac ? "FLAC" : "WAV"; }

std::uint64_t audioFormatMaxFrames(AudioFormat format) {
    // FLAC counts samples in 36 bits.
    return format == AudioFormat::flac ? (std::uint64_t{1} << 36) - 1 : wavMaxFrames;
}

bool chooseAudioFormat(const char* formatOption, const std::string& outputPath, bool throughStream,
                       AudioFormat* format, std::string* reason) {
    // The option outranks the extension, so --format flac with song.wav writes FLAC under that
    // name.
    if (formatOption != nullptr) {
        if (!audioFormatByName(formatOption, format)) {
            *reason = std::string("--format wants wav or flac, not ") + formatOption;
            return false;
        }
    } else if (outputPath == "-") {
        *format = AudioFormat::wav;
    } else if (!audioFormatByExtension(outputPath, format)) {
        // Only an output that is not written through needs a telling extension. A FIFO named
        // x.flac has already been given FLAC above; /dev/null comes here and falls back to WAV.
        if (!throughStream) {
            *reason = outputPath + ": the extension names no format (.wav or .flac); give --format wav or --format flac";
            return false;
        }
        *format = AudioFormat::wav;
    }
    // Tested last so that it covers a format however it was chosen. *format is already set by
    // then, so its value means nothing to the caller when the result is false.
    if (!audioFormatAvailable(*format)) {
        *reason = std::string("this build does not write ") + audioFormatName(*format) + " files";
        return false;
    }
    return true;
}

std::string tagText(const std::string& text) {
    std::string tag;
    // Each pass consumes one byte or one whole sequence: "a", tab, "b", 0xFF, "c" becomes "a b?c".
    for (std::size_t k = 0; k < text.size();) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte < 0x80) {
            tag += byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte);
            ++k;
        } else if (const std::size_t length = printableUtf8Length(text, k); length > 0) {
            tag.append(text, k, length);
            k += length;
        } else {
            // Replacement goes byte by byte, so a valid but unprintable C1 control such as C2 85
            // yields two question marks.
            tag += '?';
            ++k;
        }
    }
    while (!tag.empty() && tag.back() == ' ') tag.pop_back();
    // Text of nothing but blanks and control bytes ends up empty here, and so counts as no tag.
    return tag;
}

std::string audioFormatHelp() {
    std::string help = "  --format F     the file's format: ";
    help += audioFormatAvailable(AudioFormat::flac) ? "wav or flac\n" : "wav, the only one this build writes\n";
    help += "                 (default: the one OUT's extension names; wav for -o -, and for\n";
    help += "                 a device or FIFO whose name says nothing)\n";
    for (AudioFormat format : {AudioFormat::wav, AudioFormat::flac}) {
        // A format this build cannot write gets no line about pipes.
        if (!audioFormatAvailable(format)) continue;
        help += std::string("                 ") + audioFormatName(format) + " to a pipe: ";
        if (audioFormatStreams(format)) {
            help += format == AudioFormat::flac ? "streamed as rendered, its length left unstated\n"
                                                : "streamed as rendered, its length stated first\n";
        } else {
            // A format that cannot stream reaches a pipe only through a spool, so the answer
            // depends on whether outputs have one.
            help += outputSpools() ? "sent whole once the render is complete\n" : "not written; give a file\n";
        }
    }
    return help;
}

}  // namespace duskwind
