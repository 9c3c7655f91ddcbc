// The continuing effects on every tick of a row after the first. Runs inside the render core's
// block rendering, on the thread that renders the player's song.
#pragma once

#include "sequencer/player.h"

namespace duskwind {

void processTick(Player& player);

}  // namespace duskwind
