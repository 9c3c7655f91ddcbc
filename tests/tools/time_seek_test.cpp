// The order a seek by time starts: the one playing at the time aimed at, and forward always on.
#include <gtest/gtest.h>

#include <vector>

#include "tools/xmplay/time_seek.h"

using namespace duskwind;

namespace {

TEST(TimeSeek, TheOrderPlayingAtTheTimeAimedAt) {
    // Orders of 4, 4, 30 and 4 s (in seconds here, for clarity), order 4 never reached.
    const std::vector<std::int64_t> starts = {0, 4, 8, 38, -1};
    struct Case {
        std::int64_t now;
        int current;
        std::int64_t step;
        int order;
    };
    const Case cases[] = {
        {1, 0, 10, 2},    // 11 s is in order 2
        {9, 2, -10, 0},   // back past the start: order 0
        {15, 2, -10, 1},  // 5 s is in order 1
        {12, 2, 10, 3},   // 22 s is still order 2, which is playing: on to order 3
        {39, 3, 10, -1},  // past the last order: nowhere to go
        {39, 3, -10, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orderForTimeSeek(starts, c.now, c.current, c.step), c.order) << c.now << " " << c.step;
    }
}

}  // namespace
