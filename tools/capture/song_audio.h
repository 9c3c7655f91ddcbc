// The intro's embedded song rendered offline through the engine's public API, sample for sample
// what the intro plays: 44100 Hz 16-bit stereo from the song's start. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <duskwind/duskwind.h>

namespace duskwind {

inline constexpr std::int32_t songRate = 44100;

// A player for the embedded song (resource 3073) at 44100 Hz; null with the engine's reason.
dw_player* openIntroSong(std::string* error);

}  // namespace duskwind
