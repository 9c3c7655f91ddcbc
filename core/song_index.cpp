// The song index: one dry walk taken up step by step as far as the questions asked so far
// needed, with the pass bookkeeping of the measure and a saved walk state at each order entry.
#include "core/song_index.h"

#include <algorithm>

#include "core/render.h"

namespace duskwind {

namespace {

// Order entries kept with their walk state beyond the first plays: plenty for any song that
// loops back (a few passes of at most 256 orders each); a hostile module that enters orders
// without end keeps only these, and a seek past the last walks on from it.
constexpr std::size_t checkpointCap = 8192;

bool playableRate(std::int32_t rate) { return rate >= lowestRate && rate <= highestRate; }

}  // namespace

SongIndex::SongIndex(const Song& song, std::int32_t rate, PlayMode mode, std::int32_t startOrder,
                     std::int32_t speed, std::int32_t bpm, std::int64_t frameLimit)
    : song_(song),
      rate_(rate),
      mode_(mode),
      frameLimit_(frameLimit),
      positionRows_(song),
      walk_(song, playableRate(rate) ? rate : lowestRate, mode, frameLimit, &positionRows_),
      startSpeed_(speed),
      startBpm_(bpm) {
    std::fill(std::begin(firstPlay_), std::end(firstPlay_), -1);
    if (!playableRate(rate) || startOrder < 0 || startOrder >= std::max<std::int32_t>(song.songLength, 1)) {
        done_ = true;
        invalid_ = true;
        return;
    }
    walk_.seek(startOrder, speed, bpm);
    fetch();
    // The start values as the song holds them once started (a BPM below 1 plays as 125).
    startSpeed_ = row().speedBefore;
    startBpm_ = row().bpmBefore;
}

SongIndex::~SongIndex() = default;

void SongIndex::fetch() {
    std::unique_ptr<DryWalk::State> state;
    const std::int32_t entering = walk_.enteringOrder();
    const bool firstEntry = entering >= 0 && entering < orderTableSize && firstPlay_[entering] < 0;
    if (walk_.atOrderEntry() && (firstEntry || checkpoints_.size() < checkpointCap))
        state = std::make_unique<DryWalk::State>(walk_.save());
    current_ ^= 1;
    walk_.next(row());
    if (state != nullptr) {
        if (row().order >= 0 && row().order < orderTableSize && firstPlay_[row().order] < 0)
            firstPlay_[row().order] = static_cast<std::int32_t>(checkpoints_.size());
        checkpoints_.push_back(Checkpoint{row().order, row().row, row().frame, std::move(state)});
    }
}

// Takes up the step in row_ as the measure does, then fetches the next one.
void SongIndex::step() {
    const DryRow& row = this->row();
    const DryRow& last_ = last();
    if (row.beginsPass) {
        const std::size_t pass = passFrame_.size();
        if (pass > 0) {
            ends_.push_back(PassEnd{row.order, row.row, last_.order, last_.row + last_.count - 1,
                                    last_.count == 1 && rowJumps(song_, last_.order, last_.row)});
            endFrame_.push_back(row.frame);
            if (pass == static_cast<std::size_t>(mostPasses)) {
                done_ = true;
                return;
            }
        }
        const auto [seen, fresh] = passOfKey_.emplace(PassKey{row.order, row.row, row.speedBefore, row.bpmBefore, row.flowKey}, pass);
        if (!fresh) {
            // Passes from the earlier one to this one repeat for ever.
            cycle_ = true;
            cycleFirst_ = seen->second;
            cyclePass_ = pass;
            cycleFrame_ = row.frame;
            done_ = true;
            return;
        }
        passFrame_.push_back(row.frame);
    }
    if (row.endlessLoop) {
        endless_ = true;
        done_ = true;
        cutFrames_ = frameLimit_;
        return;
    }
    if (row.frame + row.frames >= frameLimit_) {
        done_ = true;
        cutFrames_ = frameLimit_;
        return;
    }
    if (walk_.budgetSpent()) {
        done_ = true;
        cutFrames_ = row.frame + row.frames;
        return;
    }
    fetch();
}

SongDuration SongIndex::cut(std::int64_t frames) const {
    SongDuration duration{};
    duration.frames = frames;
    duration.rowBudgetSpent = walk_.budgetSpent();
    duration.rowsRun = walk_.rows();
    return duration;
}

// Passes beyond those walked, added up from the cycle they repeat in. The last pass must begin
// before the limit, as a pass found row by row does.
SongDuration SongIndex::fromCycle(std::int32_t count) const {
    const std::size_t first = cycleFirst_;
    const std::size_t cycle = cyclePass_ - first;
    const std::int64_t cycleFrames = cycleFrame_ - passFrame_[first];
    const std::size_t left = static_cast<std::size_t>(count) - cyclePass_;
    const auto rounds = static_cast<std::int64_t>(left / cycle);
    const std::size_t partial = left % cycle;
    const std::int64_t room = frameLimit_ - cycleFrame_;
    const std::int64_t partialFrames = (partial > 0 ? passFrame_[first + partial] : passFrame_[first]) - passFrame_[first];
    if (partialFrames >= room || rounds > (room - 1 - partialFrames) / cycleFrames) return cut(frameLimit_);
    SongDuration done = cut(cycleFrame_ + rounds * cycleFrames + partialFrames);
    done.loopsBack = true;
    done.rowBudgetSpent = false;
    done.end = ends_[first + (static_cast<std::size_t>(count) - 1 - first) % cycle];
    return done;
}

SongDuration SongIndex::passes(std::int32_t count) {
    if (invalid_ || count < 1 || count > mostPasses) return SongDuration{};
    while (!done_ && ends_.size() < static_cast<std::size_t>(count)) step();
    if (ends_.size() >= static_cast<std::size_t>(count)) {
        SongDuration done = cut(endFrame_[static_cast<std::size_t>(count) - 1]);
        done.loopsBack = true;
        done.rowBudgetSpent = false;
        done.end = ends_[static_cast<std::size_t>(count) - 1];
        return done;
    }
    if (cycle_) return fromCycle(count);
    SongDuration done = cut(cutFrames_);
    done.endlessLoop = endless_;
    return done;
}

OrderStart SongIndex::orderStart(std::int32_t order) {
    OrderStart start{false, 0, startSpeed_, startBpm_};
    if (invalid_ || order < 0 || order >= orderTableSize) return start;
    while (!done_ && firstPlay_[order] < 0) step();
    if (firstPlay_[order] < 0) return start;
    const Checkpoint& entry = checkpoints_[static_cast<std::size_t>(firstPlay_[order])];
    return OrderStart{true, entry.frame, entry.state->song.speed, entry.state->song.bpm};
}

DryWalk& SongIndex::scratch(const Checkpoint& from) {
    if (scratch_ == nullptr) scratch_ = std::make_unique<DryWalk>(song_, rate_, mode_, frameLimit_, &positionRows_);
    scratch_->restore(*from.state);
    return *scratch_;
}

SeekPoint SongIndex::rowPoint(std::int32_t order, std::int32_t row) {
    const OrderStart start = orderStart(order);
    if (!start.reached) return SeekPoint{order, row, start.speed, start.bpm, 0};
    const Checkpoint& entry = checkpoints_[static_cast<std::size_t>(firstPlay_[order])];
    DryWalk& walk = scratch(entry);
    // The order's first play: until it leaves the order or comes back to it from a jump back;
    // a pattern loop that never ends is left at once, and no play lasts longer than the budget.
    const std::int64_t budget = walk.rows() + durationRowBudget;
    for (bool first = true;; first = false) {
        const DryRow step = walk.next();
        if (step.order != order || (!first && step.beginsPass) || step.endlessLoop) break;
        if (step.row <= row && row - step.row < step.count) {
            const std::int64_t offset = row - step.row;
            return SeekPoint{order, row, step.speedBefore, step.bpmBefore, step.frame + offset * step.rowFrames};
        }
        if (step.frame + step.frames >= frameLimit_ || walk.rows() >= budget) break;
    }
    return SeekPoint{order, row, start.speed, start.bpm, start.frame};
}

bool SongIndex::timePoint(std::int64_t frame, SeekPoint* point) {
    if (invalid_ || frame < 0) return false;
    while (!done_ && row().frame + row().frames <= frame) step();
    std::int64_t wanted = frame;
    std::int64_t shift = 0;
    if (cycle_ && frame >= cycleFrame_) {
        // The passes repeat from the cycle's first pass: the same rows, later.
        const std::int64_t cycleStart = passFrame_[cycleFirst_];
        const std::int64_t cycleFrames = cycleFrame_ - cycleStart;
        shift = (frame - cycleStart) / cycleFrames * cycleFrames;
        wanted = frame - shift;
    } else if (frame >= frameLimit_ || row().frame + row().frames <= frame) {
        return false;
    }
    // The last order entry at or before the time, then its rows up to the one playing then.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), wanted,
                                        [](std::int64_t f, const Checkpoint& c) { return f < c.frame; });
    if (after == checkpoints_.begin()) return false;
    DryWalk& walk = scratch(*(after - 1));
    for (;;) {
        const DryRow step = walk.next();
        if (step.frame + step.frames > wanted) {
            const std::int64_t offset = (wanted - step.frame) / step.rowFrames;
            *point = SeekPoint{step.order, static_cast<std::int32_t>(step.row + offset), step.speedBefore,
                               step.bpmBefore, step.frame + offset * step.rowFrames + shift};
            return true;
        }
    }
}

}  // namespace duskwind
