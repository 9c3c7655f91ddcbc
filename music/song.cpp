// The shared zero-filled stand-ins for an empty sample slot and a missing instrument.
#include "music/song.h"

namespace duskwind {

Sample silentSample{};
Instrument emptyInstrument{};

}  // namespace duskwind
