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
constexpr std::uint32_t fullChannelGain = 65536;
// The gain the embedder gives pattern channel i, in 1/65536: 0 when muted, 65536 at full.
std::uint32_t channelGainOf(const Player& player, int channel);
// Sets the voice's target gains to the song's (songLeftGain, songRightGain) scaled by the
// channel gain.
void applyChannelGain(Voice& voice, std::uint32_t channelGain);
// A voice whose targets are now 0 and that does not sound (idle, or starting a note) drops its
// gains to 0 at once instead of ramping there.
void silenceMutedVoice(Voice& voice, bool starting);
// Applies the channel's pending bits to its voice, with the player's song and rate.
void updateVoice(Player& player, Channel* channel, const Sample* sample);

// FT2's periods: the table of 1936 entries, sixteen per semitone, that notes, the arpeggio and
// the glissando read (linear or Amiga), the index of a real note at a finetune, and the
// frequency a period plays at, in Hz (0 for period 0).
constexpr std::int32_t ft2PeriodTableSize = 1936;
std::uint16_t ft2TablePeriod(bool linear, std::int32_t index);
std::int32_t ft2NoteIndex(std::int32_t realNote, std::int32_t finetune);
double ft2Frequency(bool linear, std::uint16_t period);
// The period of a real note at a finetune (the index must lie in the table).
std::uint16_t ft2NotePeriod(bool linear, std::int32_t realNote, std::int32_t finetune);
// The period the channel's voice plays under FT2's rules: the heard period plus the instrument
// vibrato, or 0 when that sum leaves the table's range.
std::uint16_t ft2FinalPeriod(const Channel& channel);

}  // namespace duskwind
