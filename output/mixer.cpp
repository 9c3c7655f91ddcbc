// STUB: replaced by the mixer.
#include "output/mixer.h"
Voice voices[voiceTableSize];
std::int32_t rampLength = 128;
float invRampLength = 1.0f / 128;
void resetVoices() {}
void mixVoices(float*, std::int32_t) {}
void clipToInt16(std::int16_t*, const float*, std::int32_t) {}
