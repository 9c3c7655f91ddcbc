// The tick driver and the row-start processing of pattern data. Runs only inside fillBlock.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "sequencer/channel.h"

void tickSong(Song* song);
void setSongTempo(Song* song, std::int32_t bpm);
void processRow(Song* song);
void applyVolumeColumn(Channel* channel, std::uint8_t volume);
