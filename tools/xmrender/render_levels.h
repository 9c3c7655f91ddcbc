// The levels a render is given on the way to its file: a gain in decibels applied to the
// engine's float mix before the 16-bit conversion, channels muted, and the stereo sides
// swapped (the gain's command-line form is tools/common/arguments.h's). Portable; main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

// The engine's conversion of its mix to 16 bits, after the gain (a factor) and the side swap:
// each value v as round-to-nearest-even of v * gain * 32768, held to -32768..32767, so that a
// gain of 1 gives exactly the frames the engine's own 16-bit output gives.
void convertFrames(const float* mix, std::size_t frames, float gain, bool swapSides, std::int16_t* out);
// Swaps the sides of 16-bit frames in place.
void swapSides(std::int16_t* frames, std::size_t count);

}  // namespace duskwind
