// The index of one song at one rate and playing mode, built by one dry walk from a start order
// and extended only as far as a question needs: where each pass ends (and, once the passes
// repeat, the cycle they repeat in), where each order first plays, and the walk's state at the
// start of every order it plays, so that a seek runs at most the rows of one order. The song's
// own records are only read. One thread at a time per index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/dry_walk.h"
#include "core/duration.h"

namespace duskwind {

// Where playback goes on after a seek: the row, the speed and tempo in force as it begins, and
// the song's time at its start.
struct SeekPoint {
    std::int32_t order;
    std::int32_t row;
    std::int32_t speed;
    std::int32_t bpm;
    std::int64_t frame;
};

class SongIndex {
public:
    // From row 0 of startOrder with the speed and tempo given (the song's start values from
    // order 0). frameLimit bounds the walk, as a measure's limit.
    SongIndex(const Song& song, std::int32_t rate, PlayMode mode, std::int32_t startOrder, std::int32_t speed,
              std::int32_t bpm, std::int64_t frameLimit);
    // Out of line: the sealed library keeps no inline copy of it shared between its objects.
    ~SongIndex();

    // The first count passes (1..mostPasses), as measurePasses counts them.
    SongDuration passes(std::int32_t count);
    // Where the order first plays from the walk's start (its first row played, which is row 0
    // unless a break entered it elsewhere).
    OrderStart orderStart(std::int32_t order);
    // The first time the walk plays row of order (within the order's first play), or, when that
    // play leaves the order before the row, the row with the speed, tempo and time the order's
    // first play began with; an order never played gives the walk's start values and time 0.
    SeekPoint rowPoint(std::int32_t order, std::int32_t row);
    // The row playing at the song's time frame: the last row that begins at or before it. A time
    // past the walk's end, when the passes repeat, is found in the cycle and keeps its distance
    // from the start. False for a negative time or one past the walk's end when the passes do
    // not repeat (the frame limit or the row budget ended the walk).
    bool timePoint(std::int64_t frame, SeekPoint* point);

    // Rows walked so far (the main walk; seeks walk on copies).
    std::int64_t rowsWalked() const { return walk_.rows(); }

private:
    struct Checkpoint {
        std::int32_t order;
        std::int32_t row;
        std::int64_t frame;
        std::unique_ptr<DryWalk::State> state;  // before the checkpoint's row
    };
    using PassKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint64_t>;

    void fetch();
    void step();
    SongDuration cut(std::int64_t frames) const;
    SongDuration fromCycle(std::int32_t count) const;
    DryWalk& scratch(const Checkpoint& from);

    const Song& song_;
    std::int32_t rate_;
    PlayMode mode_;
    std::int64_t frameLimit_;
    PositionRows positionRows_;  // shared by the walk and the seeks' scratch walk
    DryWalk walk_;
    std::unique_ptr<DryWalk> scratch_;
    // The step being taken up and the one before it, in two slots that change places, so that a
    // step is written once, where it stays.
    DryRow steps_[2]{};
    int current_ = 0;
    DryRow& row() { return steps_[current_]; }
    const DryRow& row() const { return steps_[current_]; }
    const DryRow& last() const { return steps_[current_ ^ 1]; }
    bool invalid_ = false;  // a rate or start order no walk can take
    bool done_ = false;
    bool endless_ = false;
    std::int64_t cutFrames_ = 0;
    // Passes: each one's first frame, and how each ended with the frame it ended at.
    std::vector<std::int64_t> passFrame_;
    std::vector<PassEnd> ends_;
    std::vector<std::int64_t> endFrame_;
    std::map<PassKey, std::size_t> passOfKey_;
    bool cycle_ = false;
    std::size_t cycleFirst_ = 0;  // the pass the repeat goes back to
    std::size_t cyclePass_ = 0;   // the pass that repeats it
    std::int64_t cycleFrame_ = 0; // where that pass begins
    // Order entries, in the order walked; the first play of each order.
    std::vector<Checkpoint> checkpoints_;
    std::int32_t firstPlay_[orderTableSize];
    std::int32_t startSpeed_;
    std::int32_t startBpm_;
};

}  // namespace duskwind
