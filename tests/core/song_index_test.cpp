// The song index against the whole sequencer: every row the song plays from its start, found
// by time and by order and row, gives the position, speed, tempo and time the song has when it
// gets there, also in later passes found through the cycle the passes repeat in, and in rows
// the dry walk took as one run.
#include "core/song_index.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/render.h"
#include "music/xm_loader.h"
#include "resources/resource_table.h"
#include "sequencer/tick_driver.h"
#include "tests/golden/golden_modules.h"
#include "tests/support/test_song.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

namespace {

struct RowStart {
    std::int32_t order;
    std::int32_t row;
    std::int32_t speed;  // before the row's own effects
    std::int32_t bpm;
    std::int64_t frame;
    std::int64_t frames;  // the row's length
};

// Every row the whole sequencer plays from the song's start, up to the frame given.
std::vector<RowStart> rowsPlayed(const Song& song, std::int32_t rate, std::int64_t until,
                                 PlayMode mode = PlayMode::intro) {
    Song copy = song;
    auto player = std::make_unique<Player>();
    setPlayerRate(*player, rate);
    player->mode = mode;
    startPlayback(*player, &copy);
    std::vector<RowStart> rows;
    std::int64_t frame = 0;
    while (frame < until) {
        if (copy.tick == 0) {
            const RowStart before{0, 0, copy.speed, copy.bpm, frame, 0};
            tickSong(*player);
            rows.push_back(before);
            rows.back().order = copy.currentOrder;
            rows.back().row = copy.currentRow;
        } else {
            tickSong(*player);
        }
        const std::int64_t tick = copy.samplesPerTick > 0 ? copy.samplesPerTick : 1;
        rows.back().frames += tick;
        frame += tick;
    }
    return rows;
}

std::unique_ptr<SongIndex> indexOf(const Song& song, std::int32_t rate, PlayMode mode = PlayMode::intro) {
    return std::make_unique<SongIndex>(song, rate, mode, 0, song.defaultSpeed, song.defaultBpm,
                                       std::int64_t{rate} * 24 * 3600);
}

struct Named {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Named> modules() {
    const ResourceData intro = findResource(resourceTypeRawData, 3073);
    std::vector<Named> list = {
        {"every effect", writeXm(everyEffectModule(true))},
        {"plain", writeXm(plainModule())},
        {"stress", writeXm(stressModule())},
    };
    if (intro.data != nullptr) list.push_back({"intro", std::vector<std::uint8_t>(intro.data, intro.data + intro.size)});
    // Long empty patterns at a changing speed and tempo, a break into the middle of one and a
    // jump back: runs of rows everywhere, entered and left at odd places.
    XmModule runs = rowsModule({0, 1, 2, 1}, 3, 300);
    cellOf(runs, 0, 0, 1) = XmCell{0, 0, 0, 15, 0x02};
    cellOf(runs, 0, 150, 1) = XmCell{0, 0, 0, 15, 0xF0};
    cellOf(runs, 0, 299, 0) = XmCell{0, 0, 0, 13, 0x47};  // D47: row 47 of order 1
    cellOf(runs, 2, 200, 1) = XmCell{0, 0, 0, 15, 0x05};
    cellOf(runs, 1, 250, 0) = XmCell{0, 0, 0, 11, 0x02};  // B02 on order 1's first play and again on order 3
    cellOf(runs, 2, 299, 0) = XmCell{0, 0, 0, 11, 0x01};
    runs.restartPosition = 1;
    list.push_back({"runs", writeXm(runs)});
    return list;
}

TEST(SongIndex, EveryRowIsFoundByItsTime) {
    for (const Named& module : modules()) {
        Song* song = loadSongFromMemory(module.bytes.data(), module.bytes.size(), nullptr, nullptr);
        ASSERT_NE(song, nullptr) << module.name;
        for (std::int32_t rate : {44100, 8000}) {
            auto index = indexOf(*song, rate);
            // Three passes and a little: the third lies beyond where the index stops, in the cycle.
            const std::int64_t until = index->passes(3).frames + 1;
            const std::vector<RowStart> rows = rowsPlayed(*song, rate, until);
            std::size_t checked = 0;
            for (std::size_t k = 0; k < rows.size(); k += rows.size() > 4000 ? 7 : 1) {
                const RowStart& r = rows[k];
                for (const std::int64_t at : {r.frame, r.frame + r.frames / 2, r.frame + r.frames - 1}) {
                    SeekPoint point{};
                    ASSERT_TRUE(index->timePoint(at, &point)) << module.name << " at " << at;
                    ASSERT_EQ(std::tie(point.order, point.row, point.frame), std::tie(r.order, r.row, r.frame))
                        << module.name << " at " << rate << " Hz, frame " << at << " (row " << k << ")";
                    ASSERT_EQ(std::tie(point.speed, point.bpm), std::tie(r.speed, r.bpm)) << module.name << " row " << k;
                    ++checked;
                }
            }
            EXPECT_GT(checked, 30u) << module.name;
            SeekPoint point{};
            EXPECT_FALSE(index->timePoint(-1, &point));
        }
        freeSong(song);
    }
}

// A row found by order and row is where the order's first play reaches it.
TEST(SongIndex, EveryRowOfAnOrdersFirstPlayIsFoundByPosition) {
    for (const Named& module : modules()) {
        Song* song = loadSongFromMemory(module.bytes.data(), module.bytes.size(), nullptr, nullptr);
        ASSERT_NE(song, nullptr) << module.name;
        auto index = indexOf(*song, 44100);
        const std::vector<RowStart> rows = rowsPlayed(*song, 44100, index->passes(1).frames);
        // The first play of each order: from its first row to where the song leaves the order.
        std::map<std::int32_t, std::size_t> firstRow;
        for (std::size_t k = 0; k < rows.size(); ++k) firstRow.emplace(rows[k].order, k);
        for (const auto& [order, first] : firstRow) {
            const OrderStart start = index->orderStart(order);
            EXPECT_TRUE(start.reached);
            EXPECT_EQ(start.frame, rows[first].frame) << module.name << " order " << order;
            for (std::size_t k = first; k < rows.size() && rows[k].order == order &&
                                        (k == first || rows[k].row == rows[k - 1].row + 1);
                 ++k) {
                const SeekPoint point = index->rowPoint(order, rows[k].row);
                ASSERT_EQ(std::tie(point.frame, point.speed, point.bpm), std::tie(rows[k].frame, rows[k].speed, rows[k].bpm))
                    << module.name << " order " << order << " row " << rows[k].row;
            }
        }
        freeSong(song);
    }
}

// The slowest kinds of module are cheap to index: rows without effects are taken in runs, and
// passes past the first come from the cycle they repeat in.
TEST(SongIndex, EmptyPatternsAreTakenInRuns) {
    XmModule module = rowsModule({0}, 1, 65535);
    module.orders.assign(256, 0);
    module.speed = 0;
    Song* song = loadSongFromModule(module);
    ASSERT_NE(song, nullptr);
    song->defaultBpm = 32767;
    auto index = indexOf(*song, 44100);
    const SongDuration one = index->passes(1);
    EXPECT_TRUE(one.loopsBack);
    EXPECT_EQ(one.frames, 256LL * 65535 * 3) << "a tick of three frames a row";
    EXPECT_EQ(index->passes(65535).frames, std::int64_t{44100} * 24 * 3600) << "longer than a day";
    EXPECT_LT(index->rowsWalked(), 256LL * 65535 * 2 + 2);
    SeekPoint point{};
    ASSERT_TRUE(index->timePoint(100 * 65535 * 3 + 3 * 1000 + 2, &point));
    EXPECT_EQ(std::tie(point.order, point.row, point.frame), std::make_tuple(100, 1000, 100LL * 65535 * 3 + 3000));
    freeSong(song);
}

// In FT2's mode a pattern loop plays rows again within its pattern: that is no jump back, and the
// pass goes on to the restart; the rows are found where the whole sequencer plays them. A loop
// that comes back to where it was (two E61 sharing one E60's counter) never ends and is said so.
TEST(SongIndex, PatternLoopsOfFt2sModeAreNoJumpBack) {
    XmModule module = rowsModule({0, 1}, 2, 8);
    cellOf(module, 0, 1, 1) = XmCell{0, 0, 0, 14, 0x60};  // E60 on row 1
    cellOf(module, 0, 3, 1) = XmCell{0, 0, 0, 14, 0x62};  // E62 on row 3: rows 1..3 three times
    cellOf(module, 1, 4, 0) = XmCell{0, 0, 0, 15, 0x03};  // speed 3 from row 4 of order 1
    Song* song = loadSongFromModule(module);
    ASSERT_NE(song, nullptr);
    constexpr std::int64_t tick = 882;
    auto intro = indexOf(*song, 44100, PlayMode::intro);
    EXPECT_EQ(intro->passes(1).frames, (12 * 6 + 4 * 3) * tick) << "E6x does nothing in the intro's mode";
    auto ft2 = indexOf(*song, 44100, PlayMode::ft2);
    const SongDuration one = ft2->passes(1);
    EXPECT_TRUE(one.loopsBack);
    // Rows 0, 1..3 three times, 4..7; order 1 then begins at row 1, the row the loop left behind.
    EXPECT_EQ(one.frames, (17 * 6 + 4 * 3) * tick);
    const std::int64_t three = ft2->passes(3).frames;
    const std::vector<RowStart> rows = rowsPlayed(*song, 44100, three + 1, PlayMode::ft2);
    for (const RowStart& r : rows) {
        SeekPoint point{};
        ASSERT_TRUE(ft2->timePoint(r.frame + r.frames - 1, &point));
        ASSERT_EQ(std::tie(point.order, point.row, point.frame), std::tie(r.order, r.row, r.frame)) << r.frame;
    }
    freeSong(song);

    XmModule endless = rowsModule({0}, 1, 8);
    cellOf(endless, 0, 1, 1) = XmCell{0, 0, 0, 14, 0x60};
    cellOf(endless, 0, 2, 1) = XmCell{0, 0, 0, 14, 0x61};
    cellOf(endless, 0, 3, 1) = XmCell{0, 0, 0, 14, 0x61};
    song = loadSongFromModule(endless);
    ASSERT_NE(song, nullptr);
    auto stuck = indexOf(*song, 44100, PlayMode::ft2);
    const SongDuration never = stuck->passes(1);
    EXPECT_FALSE(never.loopsBack);
    EXPECT_TRUE(never.endlessLoop);
    EXPECT_EQ(never.frames, 44100LL * 24 * 3600);
    EXPECT_LT(stuck->rowsWalked(), 100) << "found at once, not by running out the day";
    EXPECT_TRUE(indexOf(*song, 44100, PlayMode::intro)->passes(1).loopsBack);
    freeSong(song);
}

TEST(SongIndex, LoopsNestedAcrossChannelsEndAtTheLoopStateCap) {
    // Channel c loops rows 0..c+1 fifteen times over: 16^32 rounds that never repeat a state.
    // Walked to the end of the day (8.8M rows of speed 1 at 255 BPM) they once kept a state per
    // loop back, 1.7 GB and 20 s per call at a fast header tempo.
    XmModule module = rowsModule({0}, 1, 40);
    module.channels = 32;
    module.patterns[0].cells.assign(40 * 32, XmCell{});
    module.speed = 1;
    module.bpm = 255;
    for (int c = 0; c < 32; ++c) cellOf(module, 0, c + 1, c) = XmCell{0, 0, 0, 14, 0x6F};
    Song* song = loadSongFromModule(module);
    ASSERT_NE(song, nullptr);
    auto index = indexOf(*song, 8000, PlayMode::ft2);
    const SongDuration never = index->passes(1);
    EXPECT_FALSE(never.loopsBack);
    EXPECT_TRUE(never.endlessLoop);
    // Each loop back plays at most the 33 rows up to channel 31's loop.
    EXPECT_LE(index->rowsWalked(), static_cast<std::int64_t>(33 * loopStateCap));
    freeSong(song);
}

}  // namespace
