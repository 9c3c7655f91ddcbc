// The intro's embedded content: the song loads through the resource-backed source, reading
// exactly to the end of its resource, and plays a whole pass and its loop without clipping; the
// bitmaps are the BMP files the scene expects; the composition stays within what the engine plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/render.h"
#include "music/memory_source.h"
#include "music/stream_source.h"
#include "music/xm_stream_loader.h"
#include "resources/resource_table.h"
#include "tools/gen_song/intro_song.h"

using namespace duskwind;

namespace {

constexpr int songResource = 3073;

Song* loadEmbeddedSong() {
    registerStreamSource(resourceOpen, resourceClose, memoryRead, memorySeek, memoryTell);
    return loadSong(resourceName(songResource), nullptr);
}

TEST(EmbeddedSong, LoadsThroughTheResourceSourceAndReadsToTheEnd) {
    Song* song = loadEmbeddedSong();
    ASSERT_NE(song, nullptr);
    EXPECT_GT(memorySize, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(memoryPosition), memorySize);
    EXPECT_EQ(song->channelCount, 12);
    EXPECT_EQ(song->songLength, 20);
    EXPECT_EQ(song->restartPosition, 2);
    EXPECT_EQ(song->flags & 1, 1);
    EXPECT_EQ(song->instrumentCount, 12);
    EXPECT_TRUE(freeSong(song));
}

// Largest magnitude in the float mix of the block the player rendered last.
double blockPeak(const Player& player) {
    double peak = 0.0;
    for (int i = 0; i < player.blockFrames * 2; ++i)
        peak = std::fmax(peak, std::fabs(static_cast<double>(player.mixBlock[i])));
    return peak;
}

// Renders the song from its start through a whole pass and past the jump back to the restart
// position, block by block as the streaming thread would. The mix must stay within the 16-bit
// range everywhere, so the conversion never clips; the song must fade in and then play out loud.
TEST(EmbeddedSong, PlaysAWholePassAndItsLoopWithinRange) {
    Song* song = loadEmbeddedSong();
    ASSERT_NE(song, nullptr);
    auto player = std::make_unique<Player>();
    ASSERT_TRUE(openPlayer(*player, 44100));
    startPlayback(*player, song);
    std::vector<std::int16_t> block(static_cast<std::size_t>(player->blockFrames) * 2);

    const int blocksPerSecond = 50;
    const int totalBlocks = 165 * blocksPerSecond;
    double peak = 0.0;
    double firstSecondPeak = 0.0;
    int lastOrder = 0;
    bool wrappedToRestart = false;
    std::set<int> ordersSeen;
    for (int b = 0; b < totalBlocks; ++b) {
        renderFrames(*player, block.data(), static_cast<std::size_t>(player->blockFrames));
        peak = std::fmax(peak, blockPeak(*player));
        if (b < blocksPerSecond) firstSecondPeak = std::fmax(firstSecondPeak, blockPeak(*player));
        int order = song->currentOrder;
        if (lastOrder == song->songLength - 1 && order != lastOrder) {
            EXPECT_EQ(order, song->restartPosition);
            wrappedToRestart = true;
        }
        ordersSeen.insert(order);
        lastOrder = order;
    }
    EXPECT_TRUE(wrappedToRestart);
    EXPECT_EQ(ordersSeen.size(), 20u);
    EXPECT_LE(peak, 32767.0) << "the mix clips in the 16-bit conversion";
    EXPECT_GT(peak, 16000.0) << "the song plays too quietly";
    EXPECT_LT(firstSecondPeak, peak / 8.0) << "the first second should be fading in";
    closePlayer(*player);
    EXPECT_TRUE(freeSong(song));
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8; }

// Bitmaps 602-604 are floating squares added onto the scene: their outer pixels must be black,
// or the squares show their outline. Bitmap 605 is sampled at its corners for the untextured
// objects' colour, so the corners must be near white.
TEST(EmbeddedBitmaps, AreUncompressed24BitBmpsAsTheSceneUsesThem) {
    const struct {
        int id;
        std::uint32_t size;
        bool blackEdges;
        bool whiteCorners;
    } cases[] = {
        {600, 256, false, false}, {601, 256, false, false}, {602, 256, true, false},
        {603, 256, true, false},  {604, 256, true, false},  {605, 512, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ResourceData resource = findResource(resourceTypeBitmap, c.id);
        ASSERT_NE(resource.data, nullptr);
        const std::uint8_t* d = resource.data;
        std::uint32_t rowBytes = c.size * 3;
        ASSERT_EQ(resource.size, 54 + rowBytes * c.size);
        EXPECT_EQ(std::memcmp(d, "BM", 2), 0);
        EXPECT_EQ(le32(d + 2), resource.size);
        EXPECT_EQ(le32(d + 10), 54u);
        EXPECT_EQ(le32(d + 14), 40u);
        EXPECT_EQ(le32(d + 18), c.size);
        EXPECT_EQ(le32(d + 22), c.size);  // positive: bottom-up
        EXPECT_EQ(le16(d + 26), 1u);
        EXPECT_EQ(le16(d + 28), 24u);
        EXPECT_EQ(le32(d + 30), 0u);      // uncompressed
        EXPECT_EQ(le32(d + 46), 0u);      // no colour table
        const std::uint8_t* pixels = d + 54;
        auto pixel = [&](std::uint32_t x, std::uint32_t y) { return pixels + y * rowBytes + x * 3; };
        if (c.blackEdges) {
            int brightest = 0;
            for (std::uint32_t i = 0; i < c.size; ++i) {
                for (const std::uint8_t* p : {pixel(i, 0), pixel(i, c.size - 1), pixel(0, i), pixel(c.size - 1, i)}) {
                    for (int k = 0; k < 3; ++k) brightest = p[k] > brightest ? p[k] : brightest;
                }
            }
            EXPECT_LE(brightest, 8);
        }
        if (c.whiteCorners) {
            for (const std::uint8_t* p : {pixel(0, 0), pixel(c.size - 1, 0), pixel(0, c.size - 1), pixel(c.size - 1, c.size - 1)}) {
                for (int k = 0; k < 3; ++k) EXPECT_GE(p[k], 240);
            }
        }
    }
}

// The composition keeps to what the engine carries out and to the module's budget: no E
// sub-commands (ignored by the engine), every instrument number real, notes in range, 8 to 16
// channels, under 512 KB, and the fade-in starting from global volume 0.
TEST(IntroSong, StaysWithinTheEnginesEffectsAndTheModuleBudget) {
    XmModule module = composeIntroSong();
    EXPECT_GE(module.channels, 8);
    EXPECT_LE(module.channels, 16);
    EXPECT_LT(writeXm(module).size(), 512u * 1024u);
    bool eightBit = false;
    bool sixteenBit = false;
    std::set<int> loopTypes;
    for (const XmInstrument& instrument : module.instruments) {
        for (const XmSample& sample : instrument.samples) {
            (sample.sixteenBit ? sixteenBit : eightBit) = true;
            loopTypes.insert(sample.loopType);
            if (sample.loopType != 0) {
                EXPECT_LE(sample.loopStart + sample.loopLength, sample.frames.size()) << instrument.name;
            }
        }
    }
    EXPECT_TRUE(eightBit && sixteenBit);
    EXPECT_EQ(loopTypes, (std::set<int>{0, 1, 2}));
    for (std::size_t p = 0; p < module.patterns.size(); ++p) {
        for (const XmCell& cell : module.patterns[p].cells) {
            EXPECT_NE(cell.effect, 0xE) << "pattern " << p;
            EXPECT_LE(cell.note, 97) << "pattern " << p;
            EXPECT_LE(cell.instrument, module.instruments.size()) << "pattern " << p;
        }
    }
    const XmCell& first = module.patterns[module.orders[0]].cells[0];
    EXPECT_EQ(first.effect, 0x10);
    EXPECT_EQ(first.parameter, 0);
}

}  // namespace
