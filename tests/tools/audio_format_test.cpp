// Audio formats as users name them: by --format, by the output's extension, standard output's
// default, and what the build cannot write; and the usage lines that say how each goes to a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/audio_writer.h"
#include "tools/common/wav_header.h"

using namespace duskwind;

namespace {

TEST(AudioFormat, ByNameAndByExtension) {
    struct Case {
        std::string text;
        bool byName, byExtension;
        AudioFormat format;
    };
    // Names match as whole words in any case, so "wave" is no format. An extension needs a dot in
    // the last path component: dir.flac/out has none, while .flac counts although nothing precedes
    // the dot. The format column is not read in rows where both lookups fail.
    const std::vector<Case> cases = {
        {"wav", true, false, AudioFormat::wav},          {"FLAC", true, false, AudioFormat::flac},
        {"out.wav", false, true, AudioFormat::wav},      {"take.Flac", false, true, AudioFormat::flac},
        {"dir.flac/out.WAV", false, true, AudioFormat::wav}, {"dir.flac/out", false, false, AudioFormat::wav},
        {"out.mp3", false, false, AudioFormat::wav},     {"wave", false, false, AudioFormat::wav},
        {".flac", false, true, AudioFormat::flac},       {"out.", false, false, AudioFormat::wav},
    };
    for (const Case& c : cases) {
        // Starting from wav means that a flac row passes only if the lookup really stored its
        // answer.
        AudioFormat format = AudioFormat::wav;
        EXPECT_EQ(audioFormatByName(c.text, &format), c.byName) << c.text;
        if (c.byName) {
            EXPECT_EQ(format, c.format) << c.text;
        }
        // Reset so that nothing stored by the lookup by name can pass for a result of the lookup
        // by extension.
        format = AudioFormat::wav;
        EXPECT_EQ(audioFormatByExtension(c.text, &format), c.byExtension) << c.text;
        if (c.byExtension) {
            EXPECT_EQ(format, c.format) << c.text;
        }
    }
    // The WAV frame limit must agree with the one the header code works with.
    EXPECT_EQ(audioFormatMaxFrames(AudioFormat::wav), wavMaxFrames);
}

TEST(AudioFormat, ChosenByOptionThenExtensionThenWavWhenWrittenThrough) {
    struct Case {
        const char* option;
        std::string path;
        bool throughStream;
        bool chosen;
        AudioFormat format;
        std::string reason;
    };
    // The expectations follow the build: without FLAC, the rows that lead to it must be refused
    // with this reason; with it, they succeed and the reason stays empty.
    const bool flac = audioFormatAvailable(AudioFormat::flac);
    const std::string noFlac = flac ? "" : "this build does not write FLAC files";
    // An option outranks the extension, so WAV with take.flac gives WAV, and a bad option is
    // refused even when the path ends in .wav. An unknown extension is an error for a plain file
    // such as out.ogg, but audio.fifo falls back to WAV because it is written through.
    const std::vector<Case> cases = {
        {nullptr, "out.wav", false, true, AudioFormat::wav, ""},
        {nullptr, "out.FLAC", false, flac, AudioFormat::flac, noFlac},
        {nullptr, "-", true, true, AudioFormat::wav, ""},
        {"flac", "-", true, flac, AudioFormat::flac, noFlac},
        {"WAV", "take.flac", false, true, AudioFormat::wav, ""},
        {"mp3", "out.wav", false, false, AudioFormat::wav, "--format wants wav or flac, not mp3"},
        {nullptr, "out.ogg", false, false, AudioFormat::wav,
         "out.ogg: the extension names no format (.wav or .flac); give --format wav or --format flac"},
        {nullptr, "out", false, false, AudioFormat::wav,
         "out: the extension names no format (.wav or .flac); give --format wav or --format flac"},
        // Written through a device or FIFO: WAV unless the name or --format says otherwise.
        {nullptr, "/dev/null", true, true, AudioFormat::wav, ""},
        {nullptr, "audio.fifo", true, true, AudioFormat::wav, ""},
        {nullptr, "audio.flac", true, flac, AudioFormat::flac, noFlac},
    };
    for (const Case& c : cases) {
        AudioFormat format = AudioFormat::wav;
        std::string reason;
        EXPECT_EQ(chooseAudioFormat(c.option, c.path, c.throughStream, &format, &reason), c.chosen) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        // After a refusal the format is left unchecked, so the wav in those rows is just a filler.
        if (c.chosen) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
}

TEST(AudioFormat, TheUsageLinesSayHowEachFormatGoesToAPipe) {
    const std::string help = audioFormatHelp();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" test.
    EXPECT_EQ(help.rfind("  --format F ", 0), 0u) << help;
    EXPECT_NE(help.find("WAV to a pipe: "), std::string::npos) << help;
    // Both sides must agree: the help promises streamed FLAC exactly when this build can write it.
    EXPECT_EQ(help.find("FLAC to a pipe: streamed") != std::string::npos, audioFormatAvailable(AudioFormat::flac)) << help;
    // Each newline ends one line, and the next starts just after it: with a newline at 40, the
    // following line begins at 41. The length leaves the newline out, and text after the last
    // newline is not measured.
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 79u) << "fits an 80-column terminal: " << help.substr(start, end - start);
    }
}

}  // namespace
