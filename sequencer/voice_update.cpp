// STUB: replaced by the voice update.
#include "sequencer/voice_update.h"
std::int32_t amigaPeriod(std::int32_t, std::int32_t) { return 0; }
std::int32_t notePeriodOf(const Song*, std::int32_t, std::int32_t) { return 0; }
void updateVoice(Channel*, const Sample*, const Song*) {}
