// One pass of a song, worked out by running its sequencer dry: up to the restart at the end of
// the order list, a backward jump, or a break or jump onto an order already played. The
// expected lengths come from the rows each module plays (882 frames a tick at 125 BPM).
#include "core/duration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/xm_loader.h"
#include "tests/support/test_song.h"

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
