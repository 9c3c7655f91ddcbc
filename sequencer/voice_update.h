// Periods, frequencies and steps, and updateVoice: the only place where the sequencer writes the
// mixer's voices. Runs only inside tickSong.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "sequencer/channel.h"
#include "sequencer/player.h"

namespace duskwind {

std::int32_t amigaPeriod(std::int32_t note, std::int32_t finetune);
// The period of a note (realNote) in the song's frequency table.
std::int32_t notePeriodOf(const Song* song, std::int32_t realNote, std::int32_t finetune);
// Applies the channel's pending bits to its voice, with the player's song and rate.
void updateVoice(Player& player, Channel* channel, const Sample* sample);

}  // namespace duskwind
