// Passes of a song, measured row by row on a copy of its playback state: the sequencer runs dry
// (only jumps, breaks, speed and tempo; no channels, voices or mixing), and each row adds its
// ticks' frames.
#include "core/duration.h"

#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/render.h"
#include "sequencer/tick_driver.h"
#include "sequencer/tick_steps.h"

namespace duskwind {

namespace {

constexpr std::int32_t mostPasses = 65535;

// One row as the dry run played it.
struct DryRow {
    std::int32_t order;
    std::int32_t row;
    std::int32_t speedBefore;  // in force as the row began, before its own effects
    std::int32_t bpmBefore;
    std::int64_t frame;        // frames before the row, from where the walk began
    std::int64_t frames;       // the row's length
    bool jumps;                // a position jump or pattern break on the row
    bool beginsPass;           // the walk's first row, or one that came from a jump back
};

bool jumpOrBreakOn(const Song& song) {
    const PatternCell* cells = currentRowCells(&song);
    const int count = processedChannelCount(&song);
    for (int i = 0; i < count; ++i) {
        if (cells[i].effect == effectPositionJump || cells[i].effect == effectPatternBreak) return true;
    }
    return false;
}

// The song's rows one after the other, each told whether it begins a pass.
class PassWalk {
public:
    PassWalk(const Song& song, std::int32_t rate) : copy_(song), player_(std::make_unique<Player>()) {
        setPlayerRate(*player_, rate);
        player_->dryRun = true;
        startPlayback(*player_, &copy_);
    }

    // The next row begins at row 0 of the order, with this speed and tempo.
    void seek(std::int32_t order, std::int32_t speed, std::int32_t bpm) {
        copy_.nextOrder = order;
        copy_.nextRow = 0;
        copy_.speed = speed;
        setSongTempo(*player_, bpm);
    }

    DryRow next() {
        DryRow row{};
        row.speedBefore = copy_.speed;
        row.bpmBefore = copy_.bpm;
        row.frame = frame_;
        // The row's first tick: the song takes over its next position and reads the row.
        tickSong(*player_);
        row.order = copy_.currentOrder;
        row.row = copy_.currentRow;
        row.jumps = jumpOrBreakOn(copy_);
        // Running dry, the later ticks change nothing but the tick counter, so the row's
        // remaining ticks are counted at once; a row's tempo holds for all its ticks.
        std::int64_t ticks = 1;
        if (copy_.tick != 0) {
            ticks = rowTickCount(copy_);
            copy_.tick = 0;
            copy_.patternDelay = 0;
        }
        row.frames = ticks * (copy_.samplesPerTick > 0 ? copy_.samplesPerTick : 1);
        row.beginsPass = jumpedBack(row);
        if (row.beginsPass) played_.fill(false);
        if (row.order >= 0 && row.order < orderTableSize) played_[static_cast<std::size_t>(row.order)] = true;
        previousOrder_ = row.order;
        previousRow_ = row.row;
        frame_ += row.frames;
        ++rows_;
        return row;
    }

    std::int64_t rows() const { return rows_; }
    bool budgetSpent() const { return rows_ >= durationRowBudget; }

private:
    // Within one order only the next row follows naturally; any other row there plays the order
    // again. Another order is a jump back when it was played before in this pass.
    bool jumpedBack(const DryRow& row) const {
        if (previousOrder_ < 0) return true;
        if (row.order == previousOrder_) return row.row != previousRow_ + 1;
        return row.order >= 0 && row.order < orderTableSize && played_[static_cast<std::size_t>(row.order)];
    }

    Song copy_;
    std::unique_ptr<Player> player_;
    std::array<bool, orderTableSize> played_{};
    std::int32_t previousOrder_ = -1;
    std::int32_t previousRow_ = -1;
    std::int64_t frame_ = 0;
    std::int64_t rows_ = 0;
};

// What decides everything a pass does from its first row on.
using PassKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

PassKey keyOf(const DryRow& row) { return {row.order, row.row, row.speedBefore, row.bpmBefore}; }

bool playableRate(std::int32_t rate) { return rate >= lowestRate && rate <= highestRate; }

SongDuration cutAt(std::int64_t frames, const PassWalk& walk) {
    SongDuration duration{};
    duration.frames = frames;
    duration.rowBudgetSpent = walk.budgetSpent();
    duration.rowsRun = walk.rows();
    return duration;
}

}  // namespace

SongDuration measureDuration(const Song& song, std::int32_t rate, std::int64_t frameLimit) {
    return measurePasses(song, rate, 0, 1, frameLimit);
}

SongDuration measurePasses(const Song& song, std::int32_t rate, std::int32_t startOrder, std::int32_t passes,
                           std::int64_t frameLimit) {
    if (!playableRate(rate) || passes < 1 || passes > mostPasses || startOrder < 0 ||
        startOrder >= std::max<std::int32_t>(song.songLength, 1)) {
        return SongDuration{};
    }
    const OrderStart start = findOrderStart(song, rate, startOrder, frameLimit);
    PassWalk walk(song, rate);
    walk.seek(startOrder, start.speed, start.bpm);

    // Each pass's first frame and how it ended, and the pass each first row began.
    std::vector<std::int64_t> passFrame;
    std::vector<PassEnd> ends;
    std::map<PassKey, std::size_t> passOfKey;
    DryRow row = walk.next();
    DryRow last = row;
    for (;;) {
        if (row.beginsPass) {
            const std::size_t pass = passFrame.size();
            if (pass > 0) {
                ends.push_back(PassEnd{row.order, row.row, last.order, last.row, last.jumps});
                if (pass == static_cast<std::size_t>(passes)) {
                    SongDuration done = cutAt(row.frame, walk);
                    done.loopsBack = true;
                    done.end = ends.back();
                    return done;
                }
            }
            const auto [seen, fresh] = passOfKey.emplace(keyOf(row), pass);
            if (!fresh) {
                // Passes from the earlier one to this one repeat for ever: add up the rest.
                const std::size_t first = seen->second;
                const std::size_t cycle = pass - first;
                const std::int64_t cycleFrames = row.frame - passFrame[first];
                const std::size_t left = static_cast<std::size_t>(passes) - pass;
                const std::int64_t rounds = static_cast<std::int64_t>(left / cycle);
                const std::size_t partial = left % cycle;
                const std::int64_t room = frameLimit - row.frame;
                const std::int64_t partialFrames =
                    (partial > 0 ? passFrame[first + partial] : passFrame[first]) - passFrame[first];
                // The last pass must begin before the limit, as a pass found row by row does.
                if (partialFrames >= room || rounds > (room - 1 - partialFrames) / cycleFrames)
                    return cutAt(frameLimit, walk);
                SongDuration done = cutAt(row.frame + rounds * cycleFrames + partialFrames, walk);
                done.loopsBack = true;
                done.end = ends[first + (static_cast<std::size_t>(passes) - 1 - first) % cycle];
                return done;
            }
            passFrame.push_back(row.frame);
        }
        if (row.frame + row.frames >= frameLimit) return cutAt(frameLimit, walk);
        if (walk.budgetSpent()) return cutAt(row.frame + row.frames, walk);
        last = row;
        row = walk.next();
    }
}

OrderStart findOrderStart(const Song& song, std::int32_t rate, std::int32_t order, std::int64_t frameLimit) {
    OrderStart start{false, 0, song.defaultSpeed, song.defaultBpm};
    if (!playableRate(rate)) return start;
    PassWalk walk(song, rate);
    std::map<PassKey, bool> passesSeen;
    DryRow row = walk.next();
    // Where the order never plays: the start values as the song holds them once started (a BPM
    // below 1 plays as 125).
    start.speed = row.speedBefore;
    start.bpm = row.bpmBefore;
    for (;; row = walk.next()) {
        if (row.order == order) return OrderStart{true, row.frame, row.speedBefore, row.bpmBefore};
        if (row.beginsPass && !passesSeen.emplace(keyOf(row), true).second) break;  // the song repeats
        if (row.frame + row.frames >= frameLimit || walk.budgetSpent()) break;
    }
    return start;
}

}  // namespace duskwind
