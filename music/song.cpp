// The shared zero-filled stand-ins for an empty sample slot and a missing instrument.
#include "music/song.h"

Sample silentSample{};
Instrument emptyInstrument{};
