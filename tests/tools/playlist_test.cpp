// xmplay's playing order: as given, or shuffled into a repeatable permutation of the same files;
// the previous key passes over files that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/xmplay/playlist.h"

using namespace duskwind;

namespace {

const std::vector<std::string> files = {"a.xm", "b.xm", "c.xm", "d.xm", "e.xm", "f.xm", "g.xm", "h.xm"};

TEST(Playlist, ShuffledIsARepeatablePermutationOfTheFiles) {
    EXPECT_EQ(Playlist(files, false, 7).order(), files);
    const Playlist one(files, true, 7);
    EXPECT_EQ(one.order(), Playlist(files, true, 7).order()) << "the same seed, the same order";
    std::vector<std::string> sorted = one.order();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, files);
    // Different seeds give different orders (not every one: 8 files have 40320 orders).
    int differing = 0;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) differing += Playlist(files, true, seed).order() != one.order();
    EXPECT_GE(differing, 18);
    EXPECT_EQ(Playlist({"only.xm"}, true, 3).order(), std::vector<std::string>{"only.xm"});
}

TEST(Playlist, NextGoesOnAndPreviousPassesOverFailedFiles) {
    Playlist list({"a.xm", "b.xm", "c.xm", "d.xm"}, false, 0);
    list.previous();
    EXPECT_EQ(list.path(), "a.xm") << "before the first, the first again";
    list.next();
    list.markFailed();
    list.next();
    list.previous();
    EXPECT_EQ(list.path(), "a.xm") << "b.xm failed, so the previous of c.xm is a.xm";
    EXPECT_TRUE(list.anyFailed());
    for (int k = 0; k < 4; ++k) list.next();
    EXPECT_TRUE(list.done());
}

}  // namespace
