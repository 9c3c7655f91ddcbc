// The passes of a song, worked out by running its sequencer dry: up to the restart at the end of
// the order list, a backward jump, or a break or jump onto an order already played; then from
// where each jump landed to the next. The expected lengths come from the rows each module plays
// (882 frames a tick at 125 BPM).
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

using namespace duskwind;

namespace {

constexpr std::int64_t tickFrames = 882;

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
        cellOf(m, 2, 7, 1) = XmCell{0, 0, 0, 11, 0x01};  // B01 on row 7 of order 2
        cases.push_back({"a backward jump", m, 40 * 6});
    }
    {
        XmModule m = rowsModule({0, 1, 2}, 3, 16);
        cellOf(m, 0, 5, 0) = XmCell{0, 0, 0, 11, 0x02};  // B02: forward, over order 1
        cellOf(m, 2, 3, 0) = XmCell{0, 0, 0, 11, 0x01};  // then back to the order skipped: not played yet
        cases.push_back({"a forward jump and one back to an order not yet played", m, (6 + 4 + 16) * 6});
    }
    {
        XmModule m = rowsModule({0}, 1, 16);
        cellOf(m, 0, 3, 1) = XmCell{0, 0, 0, 13, 0x08};  // D08 in a one-order song: order 0 again
        cases.push_back({"a break onto the same order", m, 4 * 6});
    }
    {
        XmModule m = rowsModule({0}, 1, 4);
        cases.push_back({"a one-pattern song", m, 4 * 6});
    }
    {
        XmModule m = rowsModule({0, 1}, 2, 8);
        cellOf(m, 0, 0, 1) = XmCell{0, 0, 0, 15, 0x03};  // speed 3 from the first row
        cellOf(m, 1, 2, 1) = XmCell{0, 0, 0, 15, 0x02};  // speed 2 from row 2 of order 1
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

// The same passes found the slow way: the whole sequencer, every tick of every channel, as in
// rendering, from row 0 of startOrder as seekOrder starts it. The dry run must agree with it.
std::int64_t fullSequencerPasses(const Song& song, std::int32_t rate, int passes, std::int32_t startOrder = 0) {
    Song copy = song;
    auto player = std::make_unique<Player>();
    setPlayerRate(*player, rate);
    startPlayback(*player, &copy);
    seekOrder(*player, startOrder);
    std::array<bool, orderTableSize> played{};
    std::int32_t previousOrder = -1, previousRow = -1;
    std::int64_t frames = 0;
    int passesDone = 0;
    for (;;) {
        const bool rowBegins = copy.tick == 0;
        tickSong(*player);
        if (rowBegins) {
            const std::int32_t order = copy.currentOrder, row = copy.currentRow;
            const bool back = previousOrder >= 0 && (order == previousOrder ? row != previousRow + 1 : played[order]);
            if (back) {
                if (++passesDone == passes) return frames;
                played.fill(false);
            }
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
            EXPECT_EQ(dry.frames, fullSequencerPasses(*song, rate, 1)) << name << " at " << rate;
            const SongDuration three = measurePasses(*song, rate, 0, 3, std::int64_t{rate} * 3600);
            EXPECT_TRUE(three.loopsBack) << name;
            EXPECT_EQ(three.frames, fullSequencerPasses(*song, rate, 3)) << name << ": three passes at " << rate;
            const std::int32_t middle = song->songLength / 2;
            EXPECT_EQ(measurePasses(*song, rate, middle, 2, std::int64_t{rate} * 3600).frames,
                      fullSequencerPasses(*song, rate, 2, middle))
                << name << ": two passes from order " << middle << " at " << rate;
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

// Later passes begin where the jump back landed and carry the speed on: here order 0 sets
// speed 3 for good, and the restart goes on at order 1, so every pass after the first is orders
// 1 and 2 at speed 3.
TEST(SongDuration, LaterPassesRunFromWhereTheJumpBackLanded) {
    struct Case {
        std::string name;
        XmModule module;
        std::int32_t startOrder;
        std::vector<std::int64_t> ticks;  // of 1, 2, 3 and 1000 passes
        PassEnd end;
    };
    std::vector<Case> cases;
    {
        XmModule m = rowsModule({0, 1, 2}, 3, 16);
        m.restartPosition = 1;
        cellOf(m, 0, 0, 1) = XmCell{0, 0, 0, 15, 0x03};
        cases.push_back({"the restart", m, 0, {48 * 3, 48 * 3 + 32 * 3, 48 * 3 + 64 * 3, 48 * 3 + 999LL * 32 * 3},
                         PassEnd{1, 0, 2, 15, false}});
    }
    {
        XmModule m = rowsModule({0, 1, 2, 3}, 4, 16);
        cellOf(m, 2, 7, 1) = XmCell{0, 0, 0, 11, 0x01};  // B01 on row 7 of order 2
        cases.push_back({"a backward jump", m, 0, {40 * 6, 64 * 6, 88 * 6, 40 * 6 + 999LL * 24 * 6},
                         PassEnd{1, 0, 2, 7, true}});
        // From order 2: its rows 0..7, the jump to order 1 (not yet played in this pass), order 1,
        // then order 2 again, which ends the pass without an effect.
        cases.push_back({"a backward jump, from order 2", m, 2, {24 * 6, 48 * 6, 72 * 6, 1000LL * 24 * 6},
                         PassEnd{2, 0, 1, 15, false}});
    }
    {
        XmModule m = rowsModule({0, 1}, 2, 8);
        cellOf(m, 1, 3, 0) = XmCell{0, 0, 0, 13, 0x05};  // D05 on the last order: the song ends there
        // Pass 1: order 0 and rows 0..3 of order 1; then rows 5..7 of order 0 and again 0..3 of 1.
        cases.push_back({"a break past the end", m, 0, {12 * 6, 19 * 6, 26 * 6, (12 + 999LL * 7) * 6},
                         PassEnd{0, 5, 1, 3, true}});
    }
    for (const Case& c : cases) {
        Song* song = loadSongFromModule(c.module);
        ASSERT_NE(song, nullptr) << c.name;
        const int passes[] = {1, 2, 3, 1000};
        for (std::size_t k = 0; k < 4; ++k) {
            const SongDuration duration = measurePasses(*song, 44100, c.startOrder, passes[k], 44100LL * 24 * 3600);
            EXPECT_TRUE(duration.loopsBack) << c.name << ", " << passes[k] << " passes";
            EXPECT_EQ(duration.frames, c.ticks[k] * tickFrames) << c.name << ", " << passes[k] << " passes";
            EXPECT_EQ(duration.end.order, c.end.order) << c.name;
            EXPECT_EQ(duration.end.row, c.end.row) << c.name;
            EXPECT_EQ(duration.end.fromOrder, c.end.fromOrder) << c.name;
            EXPECT_EQ(duration.end.fromRow, c.end.fromRow) << c.name;
            EXPECT_EQ(duration.end.byEffect, c.end.byEffect) << c.name;
        }
        EXPECT_EQ(measurePasses(*song, 44100, c.startOrder, 0, 44100LL * 3600).frames, 0) << "no passes";
        EXPECT_EQ(measurePasses(*song, 44100, song->songLength, 1, 44100LL * 3600).frames, 0) << "no such order";
        freeSong(song);
    }
}

TEST(SongDuration, WhereAnOrderFirstPlays) {
    XmModule m = rowsModule({0, 1, 2, 3}, 4, 16);
    cellOf(m, 0, 2, 1) = XmCell{0, 0, 0, 15, 0x03};   // speed 3 from row 2 of order 0
    cellOf(m, 1, 0, 1) = XmCell{0, 0, 0, 15, 0x40};   // 64 BPM from row 0 of order 1
    cellOf(m, 1, 4, 0) = XmCell{0, 0, 0, 11, 0x03};   // B03 on row 4 of order 1: order 2 is skipped
    Song* song = loadSongFromModule(m);
    ASSERT_NE(song, nullptr);
    const std::int64_t limit = 44100LL * 3600;
    const OrderStart first = findOrderStart(*song, 44100, 0, limit);
    EXPECT_TRUE(first.reached);
    EXPECT_EQ(first.frame, 0);
    EXPECT_EQ(first.speed, 6);
    EXPECT_EQ(first.bpm, 125);
    const OrderStart second = findOrderStart(*song, 44100, 1, limit);
    EXPECT_TRUE(second.reached);
    EXPECT_EQ(second.frame, (2 * 6 + 14 * 3) * tickFrames);
    EXPECT_EQ(second.speed, 3) << "as the order begins, before its own F";
    EXPECT_EQ(second.bpm, 125);
    const OrderStart fourth = findOrderStart(*song, 44100, 3, limit);
    EXPECT_TRUE(fourth.reached);
    // 64 BPM: 1722 frames a tick at 44100 Hz.
    EXPECT_EQ(fourth.frame, second.frame + 5 * 3 * 1722);
    EXPECT_EQ(fourth.bpm, 64);
    const OrderStart skipped = findOrderStart(*song, 44100, 2, limit);
    EXPECT_FALSE(skipped.reached) << "the song loops for ever without playing order 2";
    EXPECT_EQ(skipped.frame, 0);
    EXPECT_EQ(skipped.speed, 6);
    freeSong(song);
}

// The slowest module a file can describe: 256 order positions of one pattern of 65535 rows, each
// row one tick of three frames (speed 1 at 30000 BPM) with an F01 of its own, so no row can be
// skipped. Its first pass takes 16.8 million rows; more passes cost no more rows (the second
// repeats the first: counted, not run), and no measure runs more than the row budget.
TEST(SongDuration, AHostileModuleCannotMakeTheMeasureUnbounded) {
    XmModule module = rowsModule({0}, 1, 65535);
    module.channels = 1;
    module.patterns[0].cells.assign(65535, XmCell{0, 0, 0, 15, 0x01});
    module.orders.assign(256, 0);
    module.speed = 1;
    std::vector<std::uint8_t> bytes = writeXm(module);
    Song* song = loadSongFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
    ASSERT_NE(song, nullptr);
    song->defaultBpm = 30000;
    const std::int64_t rows = 256LL * 65535;
    const SongDuration one = measureDuration(*song, 44100, 44100LL * 24 * 3600);
    EXPECT_TRUE(one.loopsBack);
    EXPECT_EQ(one.frames, rows * 3);
    EXPECT_LE(one.rowsRun, rows + 1);
    const SongDuration beyond = measurePasses(*song, 44100, 0, 65535, 44100LL * 24 * 3600);
    EXPECT_FALSE(beyond.loopsBack) << "65535 passes last more than a day";
    EXPECT_EQ(beyond.frames, 44100LL * 24 * 3600);
    EXPECT_LE(beyond.rowsRun, rows + 1);
    EXPECT_LE(beyond.rowsRun, durationRowBudget);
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

// Passes that alternate between two starts repeat in a cycle of two; when the passes asked for
// end past the limit within the cycle's first pass, the measure stops at the limit.
TEST(SongDuration, RepeatingPassesStopAtTheLimitToo) {
    XmModule m = rowsModule({0, 1, 2}, 3, 16);
    cellOf(m, 0, 7, 0) = XmCell{0, 0, 0, 11, 0x02};   // order 0 row 7: to order 2
    cellOf(m, 2, 15, 0) = XmCell{0, 0, 0, 11, 0x00};  // order 2 row 15: back to order 0, row 8
    cellOf(m, 2, 15, 1) = XmCell{0, 0, 0, 13, 0x08};
    cellOf(m, 1, 15, 0) = XmCell{0, 0, 0, 11, 0x00};  // order 1 row 15: back to order 0, row 0
    Song* song = loadSongFromModule(m);
    ASSERT_NE(song, nullptr);
    constexpr std::int64_t rowFrames = 6 * tickFrames;
    const SongDuration whole = measurePasses(*song, 44100, 0, 3, 44100LL * 3600);
    EXPECT_TRUE(whole.loopsBack);
    EXPECT_EQ(whole.frames, 72 * rowFrames) << "three passes of 24 rows";
    for (const std::int64_t limit : {60 * rowFrames, 72 * rowFrames}) {
        const SongDuration cut = measurePasses(*song, 44100, 0, 3, limit);
        EXPECT_FALSE(cut.loopsBack) << limit / rowFrames << " rows";
        EXPECT_EQ(cut.frames, limit) << limit / rowFrames << " rows";
    }
    freeSong(song);
}

}  // namespace
