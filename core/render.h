// The render core: opens a player at an output rate, starts a song on it from the beginning and
// renders it into interleaved 16-bit stereo, block by block, through the sequencer and the
// mixer. One entry point renders any number of frames; the output does not depend on how the
// frames are split over calls. One thread at a time per player.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sequencer/player.h"

namespace duskwind {

// Rates a player can be opened at: below the lowest a 20 ms block holds no frame; above the
// highest, rate x 128 for the ramp length overflows 32 bits.
constexpr std::int32_t lowestRate = 50;
constexpr std::int32_t highestRate = INT32_MAX / 128;

// Sets the constants of the rate (mixRate, invMixRate, blockFrames, rampLength, invRampLength)
// and resets the voices; allocates one block of render buffers. False, with the
// player unchanged, for a rate outside lowestRate..highestRate or when memory runs out. A player
// opened before is closed first.
bool openPlayer(Player& player, std::int32_t rate);
// Releases the render buffers; the player's song is not touched. Harmless to repeat.
void closePlayer(Player& player);
// Only the constants of the rate, without buffers: enough to run the sequencer.
void setPlayerRate(Player& player, std::int32_t rate);
// Starts the song from its beginning on the player: the song's playback fields, its tempo, the
// channels (each linked to its voice) and the voices are reset, and nothing is pending.
void startPlayback(Player& player, Song* song);
// Starts the player's song again at row 0 of the order position, as if it had played up to
// there: channels and voices start afresh, as in startPlayback, with the speed and tempo the song
// has where it first plays that order from its start, and the song's time (songFrame) set to that
// point. Both are found by a dry run of the song (core/duration.h); an order the song does not
// reach keeps the start's speed and tempo and time 0. The next frame rendered begins that row;
// a block partly handed out is dropped. False, with nothing changed, without a song or for an
// order outside the song.
bool seekOrder(Player& player, std::int32_t order);
// Starts the player's song again at the row of the order with this speed and tempo, the song's
// time set to songFrame: channels and voices start afresh, as in startPlayback, and the next frame
// rendered begins that row. The frames rendered keep counting. The player must have a song.
void startPlaybackAt(Player& player, std::int32_t order, std::int32_t row, std::int32_t speed, std::int32_t bpm,
                     std::int64_t songFrame);
// Renders the next count frames into frames (2 * count values, left first). Returns count, or 0
// when frames is null or the player has no song or no buffers.
std::size_t renderFrames(Player& player, std::int16_t* frames, std::size_t count);
// The song's time at the end of the frames handed out so far (the last block computed may be
// handed out only in part).
inline std::int64_t songTimeOf(const Player& player) {
    return player.songFrame - (player.blockFrames - player.pendingOffset);
}
// The same frames as float: the mix before its conversion to 16 bits, times floatOutputScale,
// so that 16-bit full scale is 1.0. Both kinds of call may be mixed; they hand out one stream.
constexpr float floatOutputScale = 1.0f / 32768.0f;
std::size_t renderFloatFrames(Player& player, float* frames, std::size_t count);

}  // namespace duskwind
