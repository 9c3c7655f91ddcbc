// The dry walk: each step runs the first tick of a row through the sequencer with the player in
// dryRun, counts the row's other ticks at once (running dry they change nothing but the tick
// counter, and a row's tempo holds for all its ticks), and takes the rows that follow and cannot
// move the position as one run, added up by multiplication.
#include "core/dry_walk.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/duration.h"
#include "core/render.h"
#include "sequencer/tick_driver.h"
#include "sequencer/tick_steps.h"

namespace duskwind {

namespace {

bool movesPosition(std::uint8_t effect) {
    return effect == effectPositionJump || effect == effectPatternBreak || effect == effectExtended ||
           effect == effectSpeedOrTempo;
}

constexpr std::uint8_t patternLoopCommand = 0x6;

struct RowEffects {
    bool jumps = false;  // B or D
    bool loops = false;  // E6x with x above 0 whose channel goes on looping: the row jumps back
};

// The row just processed. A loop jumps back where its channel still has passes to go after the
// row (a count run down to 0 lets the song go on).
RowEffects effectsOn(const Song& song, const Channel* channels) {
    RowEffects found;
    const PatternCell* cells = currentRowCells(&song);
    const int count = processedChannelCount(&song);
    for (int i = 0; i < count; ++i) {
        const PatternCell& cell = cells[i];
        if (cell.effect == effectPositionJump || cell.effect == effectPatternBreak) found.jumps = true;
        if (cell.effect == effectExtended && (cell.parameter >> 4) == patternLoopCommand && (cell.parameter & 15) != 0 &&
            channels != nullptr && channels[i].ft2.loopCount != 0)
            found.loops = true;
    }
    return found;
}

struct Fnv {
    std::uint64_t hash = 14695981039346656037ull;
    template <typename T>
    void add(const T& value) {
        const auto* b = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t k = 0; k < sizeof value; ++k) hash = (hash ^ b[k]) * 1099511628211ull;
    }
};

// FT2's flow state beyond the position: each channel's loop row and count, and the row a break
// or a loop left behind.
std::uint64_t flowKeyOf(const Player& player) {
    Fnv fnv;
    for (const Channel& channel : player.channels) {
        fnv.add(channel.ft2.loopRow);
        fnv.add(channel.ft2.loopCount);
    }
    fnv.add(player.ft2BreakRow);
    return fnv.hash | 1;  // never 0, the intro mode's key
}

// The state a pattern loop comes back to: the position, speed, tempo and flow state.
std::uint64_t loopStateHash(const Song& song, const Player& player) {
    Fnv fnv;
    fnv.add(song.currentOrder);
    fnv.add(song.currentRow);
    fnv.add(song.speed);
    fnv.add(song.bpm);
    fnv.add(flowKeyOf(player));
    return fnv.hash;
}

}  // namespace

bool rowJumps(const Song& song, std::int32_t order, std::int32_t row) {
    Song at = song;
    at.currentOrder = order;
    at.currentRow = row;
    return effectsOn(at, nullptr).jumps;
}

PositionRows::PositionRows(const Song& song)
    : song_(song),
      rows_(static_cast<std::size_t>(std::max(song.patternCount, 0))),
      known_(static_cast<std::size_t>(std::max(song.patternCount, 0)), 0) {}

// One bit per row, so that the next such row is found a word at a time: a walk asks for the
// row after each one it plays.
std::int32_t PositionRows::nextFrom(std::int32_t pattern, std::int32_t row) {
    if (pattern < 0 || pattern >= song_.patternCount || song_.patterns == nullptr || row < 0) return row;
    const Pattern& p = song_.patterns[pattern];
    const auto index = static_cast<std::size_t>(pattern);
    std::vector<std::uint64_t>& bits = rows_[index];
    if (!known_[index]) {
        const int channels = processedChannelCount(&song_);
        bits.assign(static_cast<std::size_t>(std::max(p.rows, 0)) / 64 + 1, 0);
        if (p.cells != nullptr && song_.channelCount > 0) {
            for (std::int32_t r = 0; r < p.rows; ++r) {
                const PatternCell* cells = p.cells + static_cast<std::int64_t>(r) * song_.channelCount;
                for (int c = 0; c < channels; ++c) {
                    if (movesPosition(cells[c].effect)) {
                        bits[static_cast<std::size_t>(r) / 64] |= std::uint64_t{1} << (r % 64);
                        break;
                    }
                }
            }
        }
        known_[index] = 1;
    }
    const std::int32_t rows = std::max(p.rows, 0);
    if (row >= rows) return row;
    std::size_t word = static_cast<std::size_t>(row) / 64;
    std::uint64_t left = bits[word] & (~std::uint64_t{0} << (row % 64));
    while (left == 0) {
        if (++word >= bits.size()) return rows;
        left = bits[word];
    }
    return std::min(static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(left))), rows);
}

DryWalk::DryWalk(const Song& song, std::int32_t rate, PlayMode mode, std::int64_t frameLimit,
                 PositionRows* positionRows)
    : copy_(song),
      player_(std::make_unique<Player>()),
      ownPositionRows_(positionRows != nullptr ? nullptr : std::make_unique<PositionRows>(song)),
      positionRows_(positionRows != nullptr ? positionRows : ownPositionRows_.get()),
      frameLimit_(frameLimit) {
    setPlayerRate(*player_, rate);
    player_->dryRun = true;
    player_->mode = mode;
    startPlayback(*player_, &copy_);
}

DryWalk::~DryWalk() = default;

void DryWalk::seek(std::int32_t order, std::int32_t speed, std::int32_t bpm) {
    copy_.nextOrder = order;
    copy_.nextRow = 0;
    copy_.speed = speed;
    setSongTempo(*player_, bpm);
}

// The next row follows in the same order (no jump, break or pattern end decided for it).
// FT2's rules always name the next order, the same one for a row that simply follows.
bool DryWalk::runFollows() const {
    return previousOrder_ >= 0 && copy_.tick == 0 && copy_.patternDelay == 0 &&
           (copy_.nextOrder < 0 || (player_->mode == PlayMode::ft2 && copy_.nextOrder == copy_.currentOrder)) &&
           copy_.nextRow == copy_.currentRow + 1 && copy_.currentOrder >= 0 && copy_.currentOrder < orderTableSize;
}

void DryWalk::next(DryRow& row) {
    row = DryRow{};
    row.speedBefore = copy_.speed;
    row.bpmBefore = copy_.bpm;
    row.frame = frame_;
    row.count = 1;
    if (player_->mode == PlayMode::ft2) row.flowKey = flowKeyOf(*player_);

    // A run: the rows up to the next one that may move the position, never the pattern's last
    // (its end is the sequencer's to decide), nor past the row budget or the row that crosses
    // the frame limit.
    if (runFollows() && !positionRows_->holds(copy_.orderTable[copy_.currentOrder], copy_.nextRow)) {
        const std::int32_t first = copy_.nextRow;
        const std::int32_t rows = patternRowsAt(&copy_, copy_.currentOrder);
        const std::int32_t pattern = copy_.orderTable[copy_.currentOrder];
        std::int64_t end = std::min(positionRows_->nextFrom(pattern, first), rows - 1);
        end = std::min<std::int64_t>(end, first + (durationRowBudget - rows_));
        const std::int64_t rowFrames =
            std::int64_t{rowTickCount(copy_)} * (copy_.samplesPerTick > 0 ? copy_.samplesPerTick : 1);
        if (end > first) {
            const std::int64_t beforeLimit = (frameLimit_ - frame_ + rowFrames - 1) / rowFrames;
            end = std::min<std::int64_t>(end, first + std::max<std::int64_t>(beforeLimit, 1));
        }
        if (end > first) {
            row.order = copy_.currentOrder;
            row.row = first;
            row.count = static_cast<std::int32_t>(end - first);
            row.rowFrames = rowFrames;
            row.frames = row.count * rowFrames;
            copy_.currentRow = static_cast<std::int32_t>(end - 1);
            copy_.nextRow = static_cast<std::int32_t>(end);
            previousRow_ = copy_.currentRow;
            previousLoops_ = false;
            frame_ += row.frames;
            rows_ += row.count;
            return;
        }
    }

    // The row's first tick: the song takes over its next position and reads the row.
    tickSong(*player_);
    row.order = copy_.currentOrder;
    row.row = copy_.currentRow;
    // Only FT2's mode needs the row's effects on every row (for its pattern loops); otherwise
    // whether a row jumps is asked only of the row that ends a pass (rowJumps).
    const RowEffects effects = player_->mode == PlayMode::ft2 ? effectsOn(copy_, player_->channels) : RowEffects{};
    row.jumps = effects.jumps;
    std::int64_t ticks = 1;
    if (copy_.tick != 0) {
        ticks = rowTickCount(copy_);
        copy_.tick = 0;
        copy_.patternDelay = 0;
    }
    row.rowFrames = ticks * (copy_.samplesPerTick > 0 ? copy_.samplesPerTick : 1);
    row.frames = row.rowFrames;
    // A row the song came back to within its order after a pattern loop (FT2's mode) is no jump
    // back; one it comes back to in the same state as before loops for ever.
    row.patternLoop = player_->mode == PlayMode::ft2 && previousLoops_ && row.order == previousOrder_ &&
                      row.row != previousRow_ + 1;
    row.beginsPass = !row.patternLoop && jumpedBack(row);
    if (row.beginsPass) {
        played_.reset();
        loopStates_.clear();
    }
    if (row.patternLoop) row.endlessLoop = !loopStates_.insert(loopStateHash(copy_, *player_)).second;
    if (row.order >= 0 && row.order < orderTableSize) played_.set(static_cast<std::size_t>(row.order));
    previousOrder_ = row.order;
    previousRow_ = row.row;
    previousLoops_ = effects.loops && !effects.jumps;
    frame_ += row.frames;
    ++rows_;
}

// Within one order only the next row follows naturally; any other row there plays the order
// again. Another order is a jump back when it was played before in this pass.
bool DryWalk::jumpedBack(const DryRow& row) const {
    if (previousOrder_ < 0) return true;
    if (row.order == previousOrder_) return row.row != previousRow_ + 1;
    return row.order >= 0 && row.order < orderTableSize && played_.test(static_cast<std::size_t>(row.order));
}

DryWalk::State DryWalk::save() const {
    State state{copy_,  nullptr,         played_,     previousOrder_,        previousRow_,
                frame_, rows_,           previousLoops_, loopStates_,        player_->ft2BreakRow};
    if (player_->mode == PlayMode::ft2) {
        state.channels = std::make_unique<Channel[]>(channelTableSize);
        std::copy(player_->channels, player_->channels + channelTableSize, state.channels.get());
    }
    return state;
}

void DryWalk::restore(const State& state) {
    copy_ = state.song;
    if (state.channels != nullptr)
        std::copy(state.channels.get(), state.channels.get() + channelTableSize, player_->channels);
    played_ = state.played;
    previousOrder_ = state.previousOrder;
    previousRow_ = state.previousRow;
    frame_ = state.frame;
    rows_ = state.rows;
    previousLoops_ = state.previousLoops;
    loopStates_ = state.loopStates;
    player_->ft2BreakRow = state.ft2BreakRow;
}

}  // namespace duskwind
