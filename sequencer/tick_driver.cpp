// STUB: replaced by the tick driver.
#include "sequencer/tick_driver.h"
void tickSong(Song*) {}
void setSongTempo(Song*, std::int32_t) {}
void processRow(Song*) {}
void applyVolumeColumn(Channel*, std::uint8_t) {}
