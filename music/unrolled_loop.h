// Loop-unrolled copies of short forward loops: a sample whose forward loop is short gets, once at
// load, a second data block holding the loop's frames repeated many times over, so that the mixer
// can play many turns of the loop as one run of frames. Owned by the sample, read-only once made,
// released with it; players sharing a song only read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/song.h"

namespace duskwind {

// Ping-pong loops get no copy, because no copy read by one progression gives the mixer's values on
// the way back. Moving backward, the mixer still interpolates frame i with frame i + 1 at the
// fraction of the position Q, which a copy holding the loop mirrored (frame c of it = frame K - c)
// gives only when read at K * 2^32 - Q: every step of the interpolation is exact, so that reading
// is the same double, but its positions do not continue the forward run's. Each mirror lands one
// unit below the exact image (2E * 2^32 - P - 1) and each step clears the lowest bit first, so,
// counted in copy positions, the return half runs 2 units (one step of the 31-bit interpolation
// fraction) ahead of the forward progression, which the turn at the start takes back; and with an
// odd step the forward frames advance by S - 1 and the return frames by S + 1, so the lead grows by
// 2 units a frame. A span through such a copy would read other fractions, hence other values.
//
// Loops of at most this many frames get a copy.
constexpr std::uint32_t unrolledLoopLongest = 256;
// A copy holds the smallest whole number of loops that reaches this many frames.
constexpr std::uint32_t unrolledLoopFrames = 2048;
// All copies of one song together take at most this many bytes; samples past it (in instrument
// and sample order) play from their own data only. With the sizes above a copy takes at most
// (2048 + 255 + 8) * 2 bytes, so one song's copies never add more than 256 KiB.
constexpr std::size_t unrolledSongBudget = 256 * 1024;

// Bytes the copy of this sample would take, or 0 when it gets none (no forward loop, a loop
// longer than unrolledLoopLongest, no data).
std::size_t unrolledLoopBytes(const Sample& sample);
// Makes the copy of one sample (if unrolledLoopBytes says it gets one): frame j of it is the
// loop's frame j mod loopLength, for every frame of the block, guard frames included. Returns
// false only when memory runs out, and then leaves the sample without a copy.
bool unrollLoop(Sample& sample);
// Makes the copies of a song's samples within the budget; out of memory leaves the rest without.
void unrollShortLoops(Song& song);
// Releases a sample's copy; the sample keeps its own data.
void releaseUnrolledLoop(Sample& sample);

}  // namespace duskwind
