// xmplay's live line: the fullest form that fits, never as wide as the terminal (a line filling
// the last column wraps in some terminals), keeping the time and the pause mark the longest.
#include "tools/xmplay/live_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace duskwind;

namespace {

// The times carry more digits than the line shows: 83.456 seconds appears as 1:23.45 and 153.6 as
// 2:33.60. Pause, repeat and mute keep their defaults until a test sets them.
LiveState playing() {
    LiveState state;
    state.file = 2;
    state.files = 3;
    state.order = 12;
    state.songLength = 20;
    state.pattern = 7;
    state.row = 33;
    state.seconds = 83.456;
    state.total = 153.6;
    return state;
}

TEST(LiveLine, TheFullestFormThatFits) {
    LiveState state = playing();
    EXPECT_EQ(liveLine(state, 100), "[2/3] order 12/20  pattern 7  row 33  1:23.45 / 2:33.60");
    state.paused = true;
    EXPECT_EQ(liveLine(state, 100), "[2/3] order 12/20  pattern 7  row 33  1:23.45 / 2:33.60  paused");
    // The full paused line has 63 characters, too many for 60 columns; without the 6 of "[2/3] "
    // it has 57 and fits.
    EXPECT_EQ(liveLine(state, 60), "order 12/20  pattern 7  row 33  1:23.45 / 2:33.60  paused");
    EXPECT_EQ(liveLine(state, 45), "ord 12/20 row 33 1:23.45 / 2:33.60 paused");
    state.repeat = true;
    state.muted = "2,4-6";
    EXPECT_EQ(liveLine(state, 100),
              "[2/3] order 12/20  pattern 7  row 33  1:23.45 / 2:33.60  mute 2,4-6  repeat  paused");
    state.repeat = false;
    state.muted.clear();
    // This form has 19 characters, with the pause mark shortened to two bars and the total
    // dropped.
    EXPECT_EQ(liveLine(state, 24), "12/20:33 1:23.45 ||");
    EXPECT_EQ(liveLine(state, 10), "1:23 ||");
    // Even the shortest form is too wide here, so the time is cut to the 3 characters that leave
    // the last column free.
    EXPECT_EQ(liveLine(state, 4), "1:2");
    // A negative total stands for an unknown length, and with a single file the file counter
    // disappears although state.file is still 2.
    state.total = -1;
    state.files = 1;
    state.paused = false;
    EXPECT_EQ(liveLine(state, 100), "order 12/20  pattern 7  row 33  1:23.45") << "no total when none is known";
}

TEST(LiveLine, NeverReachesTheLastColumn) {
    LiveState state = playing();
    for (bool paused : {false, true}) {
        state.paused = paused;
        // Two columns are the least that leave room for a line both non-empty and narrower than
        // the terminal.
        for (int width = 2; width <= 140; ++width) {
            const std::string line = liveLine(state, width);
            EXPECT_FALSE(line.empty()) << width;
            EXPECT_LT(line.size(), static_cast<std::size_t>(width)) << width << ": " << line;
            // The shortest paused form, "1:23 ||", has 7 characters, so from 9 columns up both the
            // time and the mark must survive whole.
            if (width > 8) {
                EXPECT_NE(line.find("1:23"), std::string::npos) << width << ": " << line;
            }
            if (paused && width > 8) {
                EXPECT_TRUE(line.find("paused") != std::string::npos || line.find("||") != std::string::npos) << line;
            }
        }
    }
    // With no width at all, one character still comes back, the first of the time.
    EXPECT_EQ(liveLine(state, 0), "1");
}

TEST(LiveLine, ClockTruncatesToTheHundredth) {
    // Rounding would turn 59.999 into 1:00.00, so the digits must be cut off instead. Hours appear
    // from 3600 seconds on, and a negative time shows as zero.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0:00.00"}, {0.019, "0:00.01"}, {59.999, "0:59.99"}, {60, "1:00.00"}, {3599.99, "59:59.99"},
        {3600, "1:00:00.00"}, {86400, "24:00:00.00"}, {-1, "0:00.00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatClock(seconds), text) << seconds;
}

}  // namespace
