// The length of a song's passes, and where an order first plays, found by running the song's
// sequencer on a private copy without mixing.
//
// pass: the first pass runs from where playback starts to the first jump back; each later pass
// runs from the row that jump landed on to the next jump back. A row comes from a jump back when,
// within one order, it is any row but the next (a break or jump onto the same order, the end of a
// one-order song), or when its order was already played in the same pass; the row that begins a
// pass counts its order as played in that pass. The restart after the last order, a backward
// position jump and a break onto an order played before all end a pass; a forward jump does not.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "sequencer/player.h"

namespace duskwind {

// How far a measure looks: a day of music. Beyond it a song is taken never to jump back.
constexpr std::int64_t durationHorizonSeconds = 24 * 60 * 60;
// The most rows a measure runs dry, whatever the module: a hostile one (every order a pattern of
// 65535 rows of one tick of three frames) cannot make it slow. One pass holds at most
// 256 x 65535 rows (no row comes twice within a pass), so the first pass always fits.
constexpr std::int64_t durationRowBudget = std::int64_t{1} << 25;
// The most passes a measure counts.
constexpr std::int32_t mostPasses = 65535;

// Where a pass ended: the row the jump back landed on, and the last row played before it.
struct PassEnd {
    std::int32_t order;      // the next pass begins at this order and row
    std::int32_t row;
    std::int32_t fromOrder;  // the last row of the pass
    std::int32_t fromRow;
    bool byEffect;           // a position jump or pattern break on that row; otherwise the order list ended
};

struct SongDuration {
    std::int64_t frames;  // at the rate asked for
    bool loopsBack;       // false: the passes did not all end within the frame limit, which frames then is
    PassEnd end;          // of the last pass, when loopsBack
    bool rowBudgetSpent;  // the measure stopped at durationRowBudget rows, not at the frame limit
    std::int64_t rowsRun; // rows the dry run went through
    bool endlessLoop;     // a pattern loop (FT2's mode) that never ends: frames is the frame limit
};

// One pass from the start, in the intro's playing mode unless another is given. The song's own
// playback fields are not touched; the patterns and instruments are only read. A rate the
// engine cannot play gives 0 frames.
SongDuration measureDuration(const Song& song, std::int32_t rate, std::int64_t frameLimit,
                             PlayMode mode = PlayMode::intro);
// passes passes (1 or more) from row 0 of startOrder, with the speed and tempo the song has where
// that order first plays (as seekOrder starts it). Later passes that repeat an earlier cycle of
// passes are added up without running them again.
SongDuration measurePasses(const Song& song, std::int32_t rate, std::int32_t startOrder, std::int32_t passes,
                           std::int64_t frameLimit, PlayMode mode = PlayMode::intro);

// Where an order first plays when the song runs from its start: the frames before that row, and
// the speed and tempo in force as it begins. reached is false for an order the song does not
// reach within the frame limit (or ever), or one outside the song; the other fields then hold
// the song's start values.
struct OrderStart {
    bool reached;
    std::int64_t frame;
    std::int32_t speed;
    std::int32_t bpm;
};
OrderStart findOrderStart(const Song& song, std::int32_t rate, std::int32_t order, std::int64_t frameLimit,
                          PlayMode mode = PlayMode::intro);

}  // namespace duskwind
