// The continuing effects on every tick of a row after the first. Runs only inside fillBlock.
#pragma once

#include "music/song.h"

void processTick(Song* song);
