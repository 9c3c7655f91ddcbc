// The float mixer: adds a player's voices 0..31 into a float stereo block, with linear
// interpolation and gain ramps, and converts a block to 16-bit stereo. Runs inside the render
// core's block rendering, on the thread that renders the player's song.
#pragma once

#include <cstdint>

#include "sequencer/player.h"

namespace duskwind {

// The mixer's kernels for constant and ramped gains and the 16-bit conversion come in four forms
// that give the same bytes: plain C++, SSE2, AVX2 and AVX-512 (in 64-bit builds). The best one the
// CPU has is used unless DUSKWIND_MIXER (scalar, sse2, avx2 or avx512) names another, or a caller
// selects one.
enum class MixerPath : std::uint8_t { scalar, sse2, avx2, avx512 };
// The wide kernels compute a ramp's gains as start + k * delta instead of the running sum of the
// deltas; the two are the same doubles for ramps of up to this many frames, the ramp length at
// the highest rate the render core opens a player at (INT32_MAX / 128 Hz). A longer ramp is
// mixed by the running sum.
constexpr std::int32_t longestExactRamp = 48695;
const char* mixerPathName(MixerPath path);
// False, changing nothing, when the build or the CPU lacks the path. Set it while no song renders.
bool selectMixerPath(MixerPath path);
MixerPath currentMixerPath();

// Zero-fills every voice of the player, then gives each its index and direction 1.
void resetVoices(Player& player);
// Adds voices 0..31 into frames stereo frames of the buffer and advances them, with the
// player's ramp length. The buffer holds no -0.0 (the render core clears it to +0.0, and mixing
// never stores one): voices at gain 0 are then skipped without changing a byte.
void mixVoices(Player& player, float* buffer, std::int32_t frames);
void clipToInt16(std::int16_t* destination, const float* source, std::int32_t frames);

}  // namespace duskwind
