// One pass of a song, worked out by running its sequencer dry: up to the restart at the end of
// the order list, a backward jump, or a break or jump onto an order already played. The
// expected lengths come from the rows each module plays (882 frames a tick at 125 BPM).
#include "core/duration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <array>
#include <memory>

#include "core/render.h"
#include "music/xm_loader.h"
#include "resources/resource_table.h"
#include "sequencer/tick_driver.h"
#include "tests/golden/golden_modules.h"
#include "tests/support/test_song.h"
#include "tools/xmrender/render_modules.h"

namespace {

constexpr std::int64_t tickFrames = 882;

XmModule rowsModule(const std::vector<std::uint8_t>& orders, int patterns, int rows) {
    XmModule module;
    module.channels = 2;
    module.orders = orders;
    for (int p = 0; p < patterns; ++p) {
        XmPattern pattern;
        pattern.rows = rows;
        pattern.cells.resize(static_cast<std::size_t>(rows * module.channels));
        pattern.cells[0] = XmCell{49, 1, 0, 0, 0};
        module.patterns.push_back(pattern);
    }
    module.instruments.push_back(oneChannelModule({}, rampSample(100)).instruments[0]);
    return module;
}

XmCell& cell(XmModule& module, int pattern, int row, int channel) {
    return module.patterns[static_cast<std::size_t>(pattern)]
        .cells[static_cast<std::size_t>(row * module.channels + channel)];
}

TEST(SongDuration, EndsAtTheFirstJumpBackToAnOrderPlayed) {
    struct Case {
        std::string name;
        XmModule module;
        std::int64_t ticks;  // of the pass
    };
    std::vector<Case> cases;
    {
        XmModule m = rowsModule({0, 1, 2}, 3, 16);
        m.restartPosition = 1;
        cases.push_back({"the restart after the last order", m, 48 * 6});
    }
    {
        XmModule m = rowsModule({0, 1, 2, 3}, 4, 16);
        cell(m, 2, 7, 1) = XmCell{0, 0, 0, 11, 0x01};  // B01 on row 7 of order 2
        cases.push_back({"a backward jump", m, 40 * 6});
    }
    {
        XmModule m = rowsModule({0, 1, 2}, 3, 16);
        cell(m, 0, 5, 0) = XmCell{0, 0, 0, 11, 0x02};  // B02: forward, over order 1
        cell(m, 2, 3, 0) = XmCell{0, 0, 0, 11, 0x01};  // then back to the order skipped: not played yet
        cases.push_back({"a forward jump and one back to an order not yet played", m, (6 + 4 + 16) * 6});
    }
    {
        XmModule m = rowsModule({0}, 1, 16);
        cell(m, 0, 3, 1) = XmCell{0, 0, 0, 13, 0x08};  // D08 in a one-order song: order 0 again
        cases.push_back({"a break onto the same order", m, 4 * 6});
    }
    {
        XmModule m = rowsModule({0}, 1, 4);
        cases.push_back({"a one-pattern song", m, 4 * 6});
    }
    {
        XmModule m = rowsModule({0, 1}, 2, 8);
        cell(m, 0, 0, 1) = XmCell{0, 0, 0, 15, 0x03};  // speed 3 from the first row
        cell(m, 1, 2, 1) = XmCell{0, 0, 0, 15, 0x02};  // speed 2 from row 2 of order 1
        cases.push_back({"speed changes", m, 8 * 3 + 2 * 3 + 6 * 2});
    }
    for (const Case& c : cases) {
        Song* song = loadSongFromModule(c.module);
        ASSERT_NE(song, nullptr) << c.name;
        const SongDuration duration = measureDuration(*song, 44100, 44100LL * 3600);
        EXPECT_TRUE(duration.loopsBack) << c.name;
        EXPECT_EQ(duration.frames, c.ticks * tickFrames) << c.name;
        EXPECT_EQ(song->currentOrder, 0) << "the song's own playback fields are untouched";
        EXPECT_EQ(song->samplesPerTick, 0);
        freeSong(song);
    }
}

// The same pass found the slow way: the whole sequencer, every tick of every channel, as in
// rendering. The dry run must agree with it on every module.
std::int64_t fullSequencerPass(const Song& song, std::int32_t rate) {
    Song copy = song;
    auto player = std::make_unique<Player>();
    setPlayerRate(*player, rate);
    startPlayback(*player, &copy);
    std::array<bool, orderTableSize> played{};
    std::int32_t previousOrder = -1, previousRow = -1;
    std::int64_t frames = 0;
    for (;;) {
        const bool rowBegins = copy.tick == 0;
        tickSong(*player);
        if (rowBegins) {
            const std::int32_t order = copy.currentOrder, row = copy.currentRow;
            const bool back = previousOrder >= 0 && (order == previousOrder ? row != previousRow + 1 : played[order]);
            if (back) return frames;
            played[order] = true;
            previousOrder = order;
            previousRow = row;
        }
        frames += copy.samplesPerTick > 0 ? copy.samplesPerTick : 1;
    }
}

TEST(SongDuration, TheDryRunAgreesWithTheWholeSequencer) {
    const ResourceData intro = findResource(resourceTypeRawData, 3073);
    ASSERT_NE(intro.data, nullptr);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> modules = {
        {"intro", std::vector<std::uint8_t>(intro.data, intro.data + intro.size)},
        {"stress", writeXm(stressModule())},
        {"every effect linear", writeXm(everyEffectModule(true))},
        {"every effect amiga", writeXm(everyEffectModule(false))},
        {"loop edges", writeXm(loopEdgesModule())},
        {"amiga", writeXm(amigaModule())},
    };
    for (const auto& [name, bytes] : modules) {
        Song* song = loadSongFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
        ASSERT_NE(song, nullptr) << name;
        for (std::int32_t rate : {44100, 8000}) {
            const SongDuration dry = measureDuration(*song, rate, std::int64_t{rate} * 3600);
            EXPECT_TRUE(dry.loopsBack) << name;
            EXPECT_EQ(dry.frames, fullSequencerPass(*song, rate)) << name << " at " << rate;
        }
        freeSong(song);
    }
    // The intro's song: 153.6 s to its jump back to the first verse.
    Song* song = loadSongFromMemory(intro.data, intro.size, nullptr, nullptr);
    EXPECT_NEAR(static_cast<double>(measureDuration(*song, 44100, 44100LL * 3600).frames) / 44100.0, 153.6, 0.05);
    freeSong(song);
}

// A header asking for rows of 30,000 ticks of 3 frames (speed 30000 at 30000 BPM): a dry row
// costs the same however many ticks it has, so such a module cannot make the measure slow.
TEST(SongDuration, AHostileHeaderCannotMakeTheMeasureSlow) {
    XmModule module = rowsModule({0}, 1, 4);
    module.speed = 31;
    module.bpm = 1000;
    std::vector<std::uint8_t> bytes = writeXm(module);
    Song* song = loadSongFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
    ASSERT_NE(song, nullptr);
    song->defaultSpeed = 30000;
    song->defaultBpm = 30000;
    const SongDuration duration = measureDuration(*song, 44100, 44100LL * 24 * 3600);
    EXPECT_TRUE(duration.loopsBack);
    EXPECT_EQ(duration.frames, 4 * 30000 * 3);
    freeSong(song);
}

TEST(SongDuration, StopsAtTheLimitWhenNoJumpBackComes) {
    Song* song = loadSongFromModule(rowsModule({0, 1}, 2, 64));
    ASSERT_NE(song, nullptr);
    const SongDuration duration = measureDuration(*song, 44100, 10000);
    EXPECT_FALSE(duration.loopsBack);
    EXPECT_EQ(duration.frames, 10000);
    EXPECT_EQ(measureDuration(*song, 10, 10000).frames, 0) << "a rate the engine cannot play";
    // The same pass at another rate: 441 frames a tick at 22050 Hz.
    EXPECT_EQ(measureDuration(*song, 22050, 22050LL * 3600).frames, 128 * 6 * 441);
    freeSong(song);
}

}  // namespace
