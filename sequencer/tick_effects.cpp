// STUB: replaced by the per-tick effects.
#include "sequencer/tick_effects.h"
void processTick(Song*) {}
