// Audio files through the build's writer on real outputs: the WAV bytes are exactly the
// canonical header and the frames given; FLAC decodes (by sox, a decoder of its own) to exactly
// the frames given, in a file and streamed through a FIFO; WAV through a FIFO is streamed, its
// header stating the length first, into the same bytes as the file; the tags go into both
// formats; a full device fails with the system's reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "tests/tools/posix/file_test_support.h"
#include "tools/common/audio_writer.h"
#include "tools/common/wav_header.h"

using namespace duskwind;

namespace {

// Frames that reach both ends of the range and change in every bit.
std::vector<std::int16_t> testFrames(std::size_t count) {
    std::vector<std::int16_t> samples(count * 2);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        samples[i] = static_cast<std::int16_t>(state >> 16);
    }
    samples[0] = -32768;
    samples[1] = 32767;
    return samples;
}

std::string asLittleEndian(const std::vector<std::int16_t>& samples) {
    std::string bytes(samples.size() * 2, '\0');
    putLittleEndianSamples(reinterpret_cast<std::uint8_t*>(bytes.data()), samples.data(), samples.size());
    return bytes;
}

// Writes the frames in uneven pieces, as a renderer's blocks arrive; the reason on failure.
std::string writeAudioFile(const std::string& path, AudioFormat format, std::int32_t rate,
                           const std::vector<std::int16_t>& samples, AudioDetails details = {}) {
    OutputFile output;
    std::string reason;
    if (!openOutput(path.c_str(), OutputRequest{true, !audioFormatStreams(format)}, &output, &reason)) return reason;
    details.frames = samples.size() / 2;
    AudioWriter* writer = beginAudio(&output, format, rate, details, &reason);
    if (writer == nullptr) {
        abandonOutput(&output);
        return reason;
    }
    const std::size_t frames = samples.size() / 2;
    for (std::size_t done = 0, piece = 1; done < frames; done += piece, piece = piece * 3 + 1) {
        piece = std::min(piece, frames - done);
        if (!writeAudio(writer, samples.data() + done * 2, piece, &reason)) {
            abandonAudio(writer);
            abandonOutput(&output);
            return reason;
        }
    }
    if (!finishAudio(writer, &reason)) {
        abandonOutput(&output);
        return reason;
    }
    return commitOutput(&output, &reason) ? "" : reason;
}

// The raw 16-bit samples sox decodes from a file, and whatever it said on stderr.
std::string decodeWithSox(const std::filesystem::path& path, std::string* complaints) {
    const std::string raw = path.string() + ".raw";
    const std::string errors = path.string() + ".sox-errors";
    const std::string command = "sox '" + path.string() + "' -t raw -e signed-integer -b 16 -L '" + raw + "' 2>'" +
                                errors + "'";
    const int status = std::system(command.c_str());
    *complaints = readBytes(errors);
    if (status != 0) *complaints += " (sox failed)";
    const std::string decoded = readBytes(raw);
    std::filesystem::remove(raw);
    std::filesystem::remove(errors);
    return decoded;
}

TEST(AudioWriter, WavIsTheCanonicalHeaderAndExactlyTheFrames) {
    TestFolder folder;
    for (std::int32_t rate : {44100, 8000, 384000}) {
        const std::vector<std::int16_t> samples = testFrames(5000);
        const auto path = folder / "out.wav";
        ASSERT_EQ(writeAudioFile(path, AudioFormat::wav, rate, samples), "");
        std::string header(wavHeaderBytes, '\0');
        fillWavHeader(reinterpret_cast<std::uint8_t*>(header.data()), rate, 5000);
        EXPECT_TRUE(readBytes(path) == header + asLittleEndian(samples)) << rate;
    }
}

TEST(AudioWriter, FlacDecodesToExactlyTheFramesInAFileAndThroughAFifo) {
    TestFolder folder;
    const std::vector<std::int16_t> samples = testFrames(100000);
    ASSERT_EQ(writeAudioFile(folder / "out.flac", AudioFormat::flac, 44100, samples), "");

    // Streamed: the FIFO cannot seek, so the stream's first block keeps its length unstated.
    ASSERT_EQ(::mkfifo((folder / "pipe.flac").c_str(), 0600), 0);
    std::future<std::string> streamed =
        std::async(std::launch::async, [&folder] { return readBytes(folder / "pipe.flac"); });
    ASSERT_EQ(writeAudioFile(folder / "pipe.flac", AudioFormat::flac, 44100, samples), "");
    writeBytes(folder / "streamed.flac", streamed.get());

    for (const char* name : {"out.flac", "streamed.flac"}) {
        std::string complaints;
        const std::string decoded = decodeWithSox(folder / name, &complaints);
        EXPECT_EQ(complaints, "") << name;
        EXPECT_TRUE(decoded == asLittleEndian(samples)) << name << ": " << decoded.size() << " bytes decoded";
    }
}

// Streamed, with no spool: a temporary folder that cannot be used does not matter.
TEST(AudioWriter, WavThroughAFifoIsStreamedIntoTheFilesBytes) {
    TestFolder folder;
    const std::vector<std::int16_t> samples = testFrames(30000);
    AudioDetails tags;
    tags.title = "dusk theme";
    tags.comment = "FastTracker v2.00";
    for (const AudioDetails& details : {AudioDetails{}, tags}) {
        ASSERT_EQ(writeAudioFile(folder / "file.wav", AudioFormat::wav, 22050, samples, details), "");
        ASSERT_EQ(::mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
        std::future<std::string> piped =
            std::async(std::launch::async, [&folder] { return readBytes(folder / "pipe.wav"); });
        const char* saved = std::getenv("TMPDIR");
        const std::string savedText = saved != nullptr ? saved : "";
        ::setenv("TMPDIR", (folder / "no-such-folder").c_str(), 1);
        ASSERT_EQ(writeAudioFile(folder / "pipe.wav", AudioFormat::wav, 22050, samples, details), "");
        if (saved != nullptr) {
            ::setenv("TMPDIR", savedText.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        EXPECT_TRUE(piped.get() == readBytes(folder / "file.wav")) << details.title;
        std::filesystem::remove(folder / "pipe.wav");
        std::filesystem::remove(folder / "file.wav");
    }
}

// The title, comment and software tags: LIST INFO in WAV, Vorbis comments in FLAC, kept to
// printable UTF-8; the frames are unchanged.
TEST(AudioWriter, TagsGoIntoBothFormats) {
    TestFolder folder;
    const std::vector<std::int16_t> samples = testFrames(4000);
    AudioDetails details;
    details.title = "dusk\x1b[31m theme\xe9 ";
    details.comment = "FastTracker v2.00";
    ASSERT_EQ(writeAudioFile(folder / "t.wav", AudioFormat::wav, 44100, samples, details), "");
    ASSERT_EQ(writeAudioFile(folder / "t.flac", AudioFormat::flac, 44100, samples, details), "");
    const std::string wav = readBytes(folder / "t.wav");
    EXPECT_NE(wav.find("LIST"), std::string::npos);
    EXPECT_NE(wav.find(std::string("INAM\x12\0\0\0dusk [31m theme?", 24)), std::string::npos) << wav.substr(0, 200);
    EXPECT_NE(wav.find("ICMT"), std::string::npos);
    // The portable header, which the Windows build writes, is the very one.
    const std::vector<std::uint8_t> header =
        wavHeaderWithTags(44100, 4000, tagText(details.title), tagText(details.comment));
    EXPECT_TRUE(wav == std::string(header.begin(), header.end()) + asLittleEndian(samples));
    const std::string flac = readBytes(folder / "t.flac");
    EXPECT_NE(flac.find("title=dusk [31m theme?"), std::string::npos);
    EXPECT_NE(flac.find("comment=FastTracker v2.00"), std::string::npos);
    std::string complaints;
    EXPECT_TRUE(decodeWithSox(folder / "t.flac", &complaints) == asLittleEndian(samples)) << complaints;
    EXPECT_EQ(tagText("a\tb\x80\xc3\xa9  "), "a b?\xc3\xa9");
}

TEST(AudioWriter, AFullDeviceFailsWithTheSystemsReason) {
    const std::vector<std::int16_t> samples = testFrames(50000);
    for (AudioFormat format : {AudioFormat::wav, AudioFormat::flac}) {
        EXPECT_EQ(writeAudioFile("/dev/full", format, 44100, samples), "No space left on device")
            << audioFormatName(format);
    }
}

TEST(AudioWriter, ThisBuildWritesAndStreamsBothFormats) {
    EXPECT_TRUE(audioFormatAvailable(AudioFormat::wav));
    EXPECT_TRUE(audioFormatAvailable(AudioFormat::flac));
    EXPECT_TRUE(audioFormatStreams(AudioFormat::wav));
    EXPECT_TRUE(audioFormatStreams(AudioFormat::flac));
    EXPECT_TRUE(outputSpools());
}

}  // namespace
