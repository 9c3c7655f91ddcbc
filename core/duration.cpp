// One pass of a song, measured row by row on a copy of its playback state: the sequencer runs dry
// (only jumps, breaks, speed and tempo; no channels, voices or mixing), and each row adds its
// ticks' frames.
#include "core/duration.h"

#include <array>
#include <memory>

#include "core/render.h"
#include "sequencer/tick_driver.h"

namespace {

// Whether the row that has just begun comes from a jump back. Within one order only the next
// row follows naturally; any other row there (a break or jump onto the same order, the end of a
// one-order song) plays the order again. Another order is a jump back when it was played before.
bool jumpedBack(std::int32_t order, std::int32_t row, std::int32_t previousOrder, std::int32_t previousRow,
                const std::array<bool, orderTableSize>& played) {
    if (previousOrder < 0) return false;
    if (order == previousOrder) return row != previousRow + 1;
    return order >= 0 && order < orderTableSize && played[static_cast<std::size_t>(order)];
}

}  // namespace

SongDuration measureDuration(const Song& song, std::int32_t rate, std::int64_t frameLimit) {
    if (rate < lowestRate || rate > highestRate) return {0, false};
    Song copy = song;
    auto player = std::make_unique<Player>();
    setPlayerRate(*player, rate);
    player->dryRun = true;
    startPlayback(*player, &copy);

    std::array<bool, orderTableSize> played{};
    std::int32_t previousOrder = -1;
    std::int32_t previousRow = -1;
    std::int64_t frames = 0;
    while (frames < frameLimit) {
        // The row's first tick: the song takes over its next position and reads the row.
        tickSong(*player);
        const std::int32_t order = copy.currentOrder;
        const std::int32_t row = copy.currentRow;
        if (jumpedBack(order, row, previousOrder, previousRow, played)) return {frames, true};
        if (order >= 0 && order < orderTableSize) played[static_cast<std::size_t>(order)] = true;
        previousOrder = order;
        previousRow = row;
        // Running dry, the later ticks change nothing but the tick counter, so the row's
        // remaining ticks are counted at once; a row's tempo holds for all its ticks.
        std::int64_t ticks = 1;
        if (copy.tick != 0) {
            ticks = rowTickCount(copy);
            copy.tick = 0;
            copy.patternDelay = 0;
        }
        frames += ticks * (copy.samplesPerTick > 0 ? copy.samplesPerTick : 1);
    }
    return {frameLimit, false};
}
