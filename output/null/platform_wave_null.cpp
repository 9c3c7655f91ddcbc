// STUB: replaced by the null wave device.
#include "output/platform_wave.h"
bool waveOpen(std::int32_t) { return true; }
bool wavePlayLooped(const std::int16_t*, std::uint32_t) { return true; }
std::uint64_t waveBytesPlayed() { return 0; }
void waveReset() {}
int waveClose() { return 0; }
