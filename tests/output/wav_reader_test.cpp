// The WAV reader: what it says of each kind of bad file, and that it reads the frames of a good
// one, of one with a chunk before the format and of a recorder's unfinished one.
#include "tools/wav/wav_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace duskwind;

namespace {

namespace fs = std::filesystem;

// Low byte first, as RIFF stores numbers, whatever the host's byte order. Bits above the low 16
// are dropped.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, to match put16: 44100 (0xAC44) comes out as 44 AC 00 00.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The defaults describe a file the reader accepts at 44100 Hz, so a test changes just the fields
// it is about.
struct Shape {
    unsigned formatTag = 1;
    unsigned channels = 2;
    std::uint32_t rate = 44100;
    unsigned bits = 16;
    std::string before;                // chunks before "fmt "
    bool withData = true;
    // Wider than the 32-bit field, so that -1 stays distinct from a stated size of 0xFFFFFFFF.
    std::int64_t statedDataSize = -1;  // the data chunk's size field; -1: its real size
};

// Frames 1, -2, 3, -4, ... as 16-bit stereo, in a RIFF file of the shape.
std::string wavBytes(const Shape& shape, int frames) {
    std::string data;
    // The loop counts samples, two to a frame: even ones go left as positive values, odd ones
    // right as negative.
    for (int i = 0; i < 2 * frames; ++i) put16(data, static_cast<std::uint16_t>(i % 2 ? -(i + 1) : i + 1));
    std::string body = "WAVE" + shape.before + "fmt ";
    // The bytes of the six format fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    put32(body, 16);
    put16(body, shape.formatTag);
    put16(body, shape.channels);
    put32(body, shape.rate);
    // Bytes per second, then bytes per frame: 176400 and 4 for the default shape.
    put32(body, shape.rate * shape.channels * shape.bits / 8);
    put16(body, shape.channels * shape.bits / 8);
    put16(body, shape.bits);
    if (shape.withData) {
        body += "data";
        // Only the size field can differ from the truth; the same sample bytes follow either way.
        put32(body, shape.statedDataSize < 0 ? static_cast<std::uint32_t>(data.size())
                                             : static_cast<std::uint32_t>(shape.statedDataSize));
        body += data;
    }
    std::string file = "RIFF";
    // The RIFF size counts from "WAVE" on and is taken from the real body, even when the data
    // chunk states another size.
    put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

class WavReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("duskwind_wav_reader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a test opens it. Binary mode keeps newline bytes untranslated.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir;
};

TEST_F(WavReaderTest, RefusesABadFileWithItsReason) {
    Shape mono;
    mono.channels = 1;
    Shape otherRate;
    otherRate.rate = 48000;
    Shape eightBit;
    eightBit.bits = 8;
    Shape floating;
    floating.formatTag = 3;
    floating.bits = 32;
    Shape noData;
    noData.withData = false;
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"text.wav", "this is not a sound file at all", "not a WAV file"},
        {"empty.wav", "", "not a WAV file"},
        {"mono.wav", wavBytes(mono, 8), "not 16-bit stereo PCM at 44100 Hz"},
        {"rate.wav", wavBytes(otherRate, 8), "not 16-bit stereo PCM at 44100 Hz"},
        {"eight.wav", wavBytes(eightBit, 8), "not 16-bit stereo PCM at 44100 Hz"},
        {"float.wav", wavBytes(floating, 8), "not 16-bit stereo PCM at 44100 Hz"},
        {"nodata.wav", wavBytes(noData, 0), "no PCM data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, c.bytes);
        std::vector<std::int16_t> samples;
        std::string error;
        EXPECT_FALSE(wavRead(path.c_str(), 44100, &samples, &error));
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with path and reason but may go on with details.
        EXPECT_EQ(error.rfind(path + ": " + c.reason, 0), 0u) << error;
    }
    std::vector<std::int16_t> samples;
    std::string error;
    const std::string missing = (dir / "missing.wav").string();
    EXPECT_FALSE(wavRead(missing.c_str(), 44100, &samples, &error));
    EXPECT_EQ(error, missing + ": cannot open");
}

TEST_F(WavReaderTest, ReadsTheFramesThatAreThere) {
    Shape plain;
    Shape listFirst;
    // The length is explicit because the literal holds zero bytes: 4 for the name, 4 for the size,
    // 3 of content and 1 of padding. A reader that skipped only the stated 3 would look for the
    // next chunk one byte early.
    listFirst.before = std::string("LIST\3\0\0\0abc\0", 12);  // an odd size, padded to even
    Shape tooLong;
    // Ten frames are only 40 bytes, so the reader has to stop at the file's end.
    tooLong.statedDataSize = 4000;  // a recorder stopped before it could write the real size
    Shape unfinished;
    unfinished.statedDataSize = 0xFFFFFFFF;
    std::vector<std::int16_t> expected;
    for (int i = 0; i < 2 * 10; ++i) expected.push_back(static_cast<std::int16_t>(i % 2 ? -(i + 1) : i + 1));
    const struct {
        const char* name;
        Shape shape;
    } cases[] = {{"plain.wav", plain}, {"list.wav", listFirst}, {"long.wav", tooLong}, {"open.wav", unfinished}};
    // Each shape carries the same ten frames, so one expected list of 20 samples serves them all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, wavBytes(c.shape, 10));
        std::vector<std::int16_t> samples;
        std::string error;
        ASSERT_TRUE(wavRead(path.c_str(), 44100, &samples, &error)) << error;
        EXPECT_EQ(samples, expected);
    }
    // A stray byte after the last whole frame is not a frame.
    Shape strayByte;
    // Ten frames of 4 bytes and one more. The extra byte is really appended below, so the file's
    // end does not cut it off; only rounding down to whole frames does.
    strayByte.statedDataSize = 41;
    const std::string odd = file("odd.wav", wavBytes(strayByte, 10) + '\x7F');
    std::vector<std::int16_t> samples;
    std::string error;
    ASSERT_TRUE(wavRead(odd.c_str(), 44100, &samples, &error)) << error;
    EXPECT_EQ(samples, expected);
}

}  // namespace
