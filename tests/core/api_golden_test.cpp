// The public API held to the pinned output: the float output, converted as the engine converts
// its mix, gives every golden case's committed hash, also when float and 16-bit calls share one
// player.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "duskwind/duskwind.h"
#include "resources/resource_table.h"
#include "tests/golden/golden_render.h"
#include "tests/support/sha256.h"
#include "tools/xm_writer/xm_writer.h"

using namespace duskwind;

namespace {

// Renders the golden cases through the public calls, hashes the 16-bit stereo bytes with SHA-256
// and compares the result with the hashes stored in a resource. One test gets those bytes by
// converting float output in random pieces, another from 16-bit output after channel settings were
// changed and restored. Both must render exactly the case's block count times its block length, or
// the hash covers a different stretch of the song. The last test needs no stored hash: it compares
// float and 16-bit output of one loud module sample by sample.
constexpr int hashFileResource = 9000;

// Gives the stored hashes by case name, the later one winning if a name repeats. A missing
// resource gives an empty map.
std::map<std::string, std::string> committedHashes() {
    const ResourceData file = findResource(resourceTypeRawData, hashFileResource);
    std::map<std::string, std::string> byName;
    if (!file.data) return byName;
    // The text is built from pointer and size, so the resource needs no terminating zero.
    for (const GoldenHash& hash : parseGoldenHashes(std::string(reinterpret_cast<const char*>(file.data), file.size)))
        byName[hash.name] = hash.sha256;
    return byName;
}

// The conversion the header documents.
std::int16_t toInt16(float value) {
    // Clamping comes before the narrowing cast, which would not clip by itself: 1.0 scales to
    // 32768 and becomes 32767, while -1.0 gives -32768 and 0.5 gives 16384. With the default
    // rounding mode, lrint takes halves to the even neighbour.
    const float scaled = value * 32768.0f;
    return static_cast<std::int16_t>(std::lrint(std::fmax(std::fmin(scaled, 32767.0f), -32768.0f)));
}

TEST(FloatOutput, ConvertedGivesEveryPinnedHash) {
    const std::map<std::string, std::string> committed = committedHashes();
    ASSERT_FALSE(committed.empty());
    // A fixed seed repeats the same piece sizes from run to run; the hash must come out the same
    // for whatever sizes are drawn.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pieceSize(1, 4000);
    for (const GoldenCase& golden : goldenCases()) {
        // One case also hands every third piece out through the 16-bit call.
        const bool mixed = golden.name == "every-effect-linear-22050";
        char error[128] = "";
        dw_player* player = openApiPlayer(golden, error, sizeof error);
        ASSERT_NE(player, nullptr) << golden.name << ": " << error;
        // 20 ms of frames rounded up to a multiple of 4: 44100 Hz gives 882, then 884; 22050 Hz
        // gives 441, then 444.
        const std::size_t blockFrames = static_cast<std::size_t>((golden.rate * 20 / 1000 + 3) & ~3);
        const std::size_t frames = static_cast<std::size_t>(golden.blocks) * blockFrames;
        std::vector<float> floats;
        std::vector<std::int16_t> pcm;
        Sha256 sha;
        for (std::size_t done = 0, piece = 0; done < frames; ++piece) {
            // A piece has at least one frame, so the loop advances, and the last is cut to end
            // exactly at the total.
            const std::size_t n = std::min(pieceSize(random), frames - done);
            pcm.resize(n * 2);
            // Pieces 2, 5, 8 and so on take this branch; both calls advance the same player, so
            // neither may lose or repeat a frame.
            if (mixed && piece % 3 == 2) {
                ASSERT_EQ(dw_player_render(player, pcm.data(), n), n);
            } else {
                floats.resize(n * 2);
                ASSERT_EQ(dw_player_render_float(player, floats.data(), n), n);
                for (std::size_t k = 0; k < n * 2; ++k) {
                    pcm[k] = toInt16(floats[k]);
                }
            }
            // Four bytes a frame: two channels of 16 bits. The hash runs on across pieces, so
            // their boundaries leave no trace in it.
            sha.update(pcm.data(), n * 4);
            done += n;
        }
        dw_player_close(player);
        // A case without a stored hash makes at() throw, which fails the test.
        EXPECT_EQ(sha.finishHex(), committed.at(golden.name)) << golden.name;
    }
    float one[2];
    EXPECT_EQ(dw_player_render_float(nullptr, one, 1), 0u);
}

// Mute and gain set and taken back before anything renders keep every pinned hash: nothing
// changes for a player that leaves them alone.
TEST(ChannelGains, UntouchedKeepEveryPinnedHash) {
    const std::map<std::string, std::string> committed = committedHashes();
    for (const GoldenCase& golden : goldenCases()) {
        char error[128] = "";
        dw_player* player = openApiPlayer(golden, error, sizeof error);
        ASSERT_NE(player, nullptr) << golden.name << ": " << error;
        // The API accepts channels 0 to 31. Both settings must be back at unmuted and gain 1.0
        // before the first render, as any other value could change the bytes.
        for (std::int32_t c = 0; c < 32; ++c) {
            dw_player_set_channel_mute(player, c, 1);
            dw_player_set_channel_gain(player, c, 0.25f);
            dw_player_set_channel_mute(player, c, 0);
            dw_player_set_channel_gain(player, c, 1.0f);
        }
        const std::size_t blockFrames = static_cast<std::size_t>((golden.rate * 20 / 1000 + 3) & ~3);
        std::vector<std::int16_t> pcm(blockFrames * 2);
        Sha256 sha;
        for (std::int64_t b = 0; b < golden.blocks; ++b) {
            ASSERT_EQ(dw_player_render(player, pcm.data(), blockFrames), blockFrames);
            sha.update(pcm.data(), blockFrames * 4);
        }
        dw_player_close(player);
        EXPECT_EQ(sha.finishHex(), committed.at(golden.name)) << golden.name;
    }
}

// Eight channels of a full-scale square in the centre: the mix runs past full scale, the floats
// beyond 1.0, and the conversion clips them as the 16-bit output does.
TEST(FloatOutput, PastFullScaleClipsAsThe16BitOutput) {
    XmModule module;
    module.channels = 8;
    module.orders = {0};
    XmSample square;
    // One period is 64 frames, half at each extreme; looping all of it keeps the note at full
    // level with no gap.
    for (int k = 0; k < 64; ++k) square.frames.push_back(k < 32 ? 32767 : -32768);
    square.loopType = 1;
    square.loopLength = 64;
    module.instruments.push_back(XmInstrument{});
    module.instruments[0].samples.push_back(square);
    XmPattern pattern;
    pattern.rows = 16;
    pattern.cells.assign(16 * 8, XmCell{});
    // Cells are stored row by row, so the first eight are row 0 of the eight channels. The same
    // note starts in all of them at once, and the equal waves add up instead of cancelling.
    for (int c = 0; c < 8; ++c) pattern.cells[static_cast<std::size_t>(c)] = XmCell{49, 1, 0, 0, 0};
    module.patterns.push_back(pattern);
    const std::vector<std::uint8_t> bytes = writeXm(module);
    // Two players start from the same bytes, one for each output format, so index k is the same
    // moment in both buffers.
    dw_player* a = dw_player_open(bytes.data(), bytes.size(), 44100, nullptr, 0);
    dw_player* b = dw_player_open(bytes.data(), bytes.size(), 44100, nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::size_t frames = 20000;
    std::vector<float> floats(frames * 2);
    std::vector<std::int16_t> pcm(frames * 2);
    ASSERT_EQ(dw_player_render_float(a, floats.data(), frames), frames);
    ASSERT_EQ(dw_player_render(b, pcm.data(), frames), frames);
    float loudest = 0.0f;
    for (std::size_t k = 0; k < frames * 2; ++k) {
        loudest = std::fmax(loudest, std::fabs(floats[k]));
        ASSERT_EQ(toInt16(floats[k]), pcm[k]) << k;
    }
    // Guards the test itself: without peaks well past 1.0 the comparison above would never reach
    // the clipping. At 1.5 the scaled value is 49152, cut to 32767.
    EXPECT_GT(loudest, 1.5f);
    dw_player_close(a);
    dw_player_close(b);
}

}  // namespace
