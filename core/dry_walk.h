// The song's rows one after the other, run dry on a private copy of its playback state: only
// what moves the position runs (jumps, breaks, speed and tempo; in FT2's mode also its pattern
// loops and delays), no channel, voice or mixing work. Each step says where the row played, how
// long it lasted and whether it began a pass. Runs of rows that cannot move the position are
// taken in one step. A walk can be saved and taken up again from where it was saved.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/duration.h"
#include "music/song.h"
#include "sequencer/player.h"

namespace duskwind {

// One step: a row as the dry run played it, or a run of rows of one order that follow each
// other and hold nothing that could move the position (all of one length).
struct DryRow {
    std::int32_t order;
    std::int32_t row;          // the first row of the step
    std::int32_t count;        // rows in the step: 1, or more for a run
    std::int32_t speedBefore;  // in force as the step began, before its row's own effects
    std::int32_t bpmBefore;
    std::int64_t frame;        // frames before the step, from where the walk began
    std::int64_t frames;       // the step's length
    std::int64_t rowFrames;    // the length of each of its rows (frames for a single row)
    bool jumps;                // a position jump or pattern break on the row (FT2's mode; see rowJumps)
    bool beginsPass;           // the walk's first row, or one that came from a jump back
    bool patternLoop;          // the row came from a pattern loop of FT2's mode, not a jump back
    bool endlessLoop;          // that pattern loop came back to a state it was in before: it never ends
    std::uint64_t flowKey;     // FT2's mode: the flow state beyond the position (loop counters, the
                               // row a break left behind) as the step began; 0 in the intro's mode
};

// Whether the row of the order holds a position jump or a pattern break.
bool rowJumps(const Song& song, std::int32_t order, std::int32_t row);

// Where in each pattern the rows are that may move the position (an effect B, D, E or F in some
// channel), worked out for a pattern the first time a walk needs it; shared by the walks of one
// song, which only read the patterns.
class PositionRows {
public:
    explicit PositionRows(const Song& song);
    // The first row at or after row in the pattern that holds such an effect, or rows.
    std::int32_t nextFrom(std::int32_t pattern, std::int32_t row);
    // Whether the row holds one (the question a walk asks after nearly every row it plays).
    bool holds(std::int32_t pattern, std::int32_t row) {
        if (pattern >= 0 && static_cast<std::size_t>(pattern) < known_.size() && known_[static_cast<std::size_t>(pattern)] &&
            row >= 0) {
            const std::vector<std::uint64_t>& bits = rows_[static_cast<std::size_t>(pattern)];
            const auto word = static_cast<std::size_t>(row) / 64;
            return word < bits.size() && ((bits[word] >> (row % 64)) & 1u) != 0;
        }
        return nextFrom(pattern, row) == row;
    }

private:
    const Song& song_;
    std::vector<std::vector<std::uint64_t>> rows_;  // a bit per row that holds such an effect
    std::vector<std::uint8_t> known_;
};

class DryWalk {
public:
    // What a walk needs to go on from where it was: the song's playback fields, the channels
    // (FT2's mode keeps flow state in them) and the pass bookkeeping.
    struct State {
        Song song;
        std::unique_ptr<Channel[]> channels;  // FT2's mode only
        std::bitset<orderTableSize> played;
        std::int32_t previousOrder;
        std::int32_t previousRow;
        std::int64_t frame;
        std::int64_t rows;
        bool previousLoops;
        std::unordered_set<std::uint64_t> loopStates;
        std::int32_t ft2BreakRow;
    };

    // frameLimit: a run never reaches past the row that crosses it, so that a measure stops at
    // the same row as one taken row by row. positionRows (not owned, kept by the caller for the
    // walk's life) may be shared between walks; null makes the walk's own.
    DryWalk(const Song& song, std::int32_t rate, PlayMode mode, std::int64_t frameLimit,
            PositionRows* positionRows = nullptr);
    ~DryWalk();

    // The next row begins at row 0 of the order, with this speed and tempo.
    void seek(std::int32_t order, std::int32_t speed, std::int32_t bpm);
    DryRow next() {
        DryRow row;
        next(row);
        return row;
    }
    // The same, written into row.
    void next(DryRow& row);

    // True when the next step begins an order (the walk's first, or after a jump, break or the
    // end of a pattern): where a saved state is worth keeping.
    bool atOrderEntry() const {
        return previousOrder_ < 0 ||
               (copy_.nextOrder >= 0 && !(copy_.nextOrder == copy_.currentOrder && copy_.nextRow == copy_.currentRow + 1));
    }
    // The order the next step plays in.
    std::int32_t enteringOrder() const { return copy_.nextOrder >= 0 ? copy_.nextOrder : copy_.currentOrder; }
    State save() const;
    void restore(const State& state);

    std::int64_t rows() const { return rows_; }
    std::int64_t frame() const { return frame_; }
    bool budgetSpent() const { return rows_ >= durationRowBudget; }

private:
    bool jumpedBack(const DryRow& row) const;
    bool runFollows() const;

    Song copy_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<PositionRows> ownPositionRows_;
    PositionRows* positionRows_;
    std::int64_t frameLimit_;
    std::bitset<orderTableSize> played_;
    std::int32_t previousOrder_ = -1;
    std::int32_t previousRow_ = -1;
    bool previousLoops_ = false;  // the last row processed holds a pattern loop and no jump or break
    std::unordered_set<std::uint64_t> loopStates_;  // of this pass's pattern-loop rows
    std::int64_t frame_ = 0;
    std::int64_t rows_ = 0;
};

}  // namespace duskwind
