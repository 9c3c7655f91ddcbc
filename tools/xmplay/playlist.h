// xmplay's list of files: the order they play in (as given, or shuffled once at the start),
// which one plays, and where the next and previous keys lead, past files that failed to load.
// Portable; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

class Playlist {
public:
    // The paths in the order given; shuffled by a seeded generator when asked (the seed makes a
    // shuffle repeatable in tests; the tool seeds from the clock).
    Playlist(std::vector<std::string> paths, bool shuffle, std::uint64_t seed);

    bool done() const { return current_ >= static_cast<int>(order_.size()); }
    const std::string& path() const { return order_[static_cast<std::size_t>(current_)]; }
    int position() const { return current_; }  // counted from 0, in playing order
    int size() const { return static_cast<int>(order_.size()); }
    const std::vector<std::string>& order() const { return order_; }

    // The file that plays could not be loaded: the previous key passes over it from now on.
    void markFailed() { failed_[static_cast<std::size_t>(current_)] = true; }
    bool anyFailed() const;
    // To the following file (past the end when this was the last).
    void next() { ++current_; }
    // To the nearest earlier file that played; with none, the same one again.
    void previous();

private:
    std::vector<std::string> order_;
    std::vector<bool> failed_;
    int current_ = 0;
};

}  // namespace duskwind
