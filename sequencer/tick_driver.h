// The tick driver and the row-start processing of pattern data. Runs inside the render core's
// block rendering, on the thread that renders the player's song.
#pragma once

#include <cstdint>

#include "sequencer/channel.h"
#include "sequencer/player.h"
#include "sequencer/tick_steps.h"

namespace duskwind {

// Advances the player's song by one tick: a row on the row's first tick, the continuing effects
// on the others; every channel's tick ends in its voice update.
void tickSong(Player& player);
// Sets the song's BPM and the frames per tick at the player's rate.
void setSongTempo(Player& player, std::int32_t bpm);
void processRow(Player& player);
// The ticks the row under way lasts in all: speed + patternDelay, at least 1.
std::int32_t rowTickCount(const Song& song);

}  // namespace duskwind
