// Audio files through the build's writer on real outputs: the WAV bytes are exactly the
// canonical header and the frames given; FLAC decodes (by sox, a decoder of its own) to exactly
// the frames given, in a file and streamed through a FIFO; WAV through a FIFO is spooled into
// the same bytes as the file; a full device fails with the system's reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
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
                           const std::vector<std::int16_t>& samples) {
    OutputFile output;
    std::string reason;
    if (!openOutput(path.c_str(), OutputRequest{true, !audioFormatStreams(format)}, &output, &reason)) return reason;
    AudioWriter* writer = beginAudio(&output, format, rate, &reason);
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

TEST(AudioWriter, WavThroughAFifoIsSpooledIntoTheFilesBytes) {
    TestFolder folder;
    const std::vector<std::int16_t> samples = testFrames(30000);
    ASSERT_EQ(writeAudioFile(folder / "file.wav", AudioFormat::wav, 22050, samples), "");
    ASSERT_EQ(::mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
    std::future<std::string> piped = std::async(std::launch::async, [&folder] { return readBytes(folder / "pipe.wav"); });
    ASSERT_EQ(writeAudioFile(folder / "pipe.wav", AudioFormat::wav, 22050, samples), "");
    EXPECT_TRUE(piped.get() == readBytes(folder / "file.wav"));
}

TEST(AudioWriter, AFullDeviceFailsWithTheSystemsReason) {
    const std::vector<std::int16_t> samples = testFrames(50000);
    for (AudioFormat format : {AudioFormat::wav, AudioFormat::flac}) {
        EXPECT_EQ(writeAudioFile("/dev/full", format, 44100, samples), "No space left on device")
            << audioFormatName(format);
    }
}

TEST(AudioWriter, ThisBuildWritesBothFormatsAndStreamsFlac) {
    EXPECT_TRUE(audioFormatAvailable(AudioFormat::wav));
    EXPECT_TRUE(audioFormatAvailable(AudioFormat::flac));
    EXPECT_FALSE(audioFormatStreams(AudioFormat::wav));
    EXPECT_TRUE(audioFormatStreams(AudioFormat::flac));
    EXPECT_TRUE(outputSpools());
}

}  // namespace
