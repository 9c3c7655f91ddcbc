// The module builder's sample material: harmonic tones and plain ramps, computed from fixed
// formulas so that every build writes the same frames.
#pragma once

#include <cstdint>

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

// A tone of partials 1..harmonics, the h-th at 1/h, whose fundamental repeats every period frames.
struct HarmonicTone {
    double period = 32.0;
    int harmonics = 1;
    double amplitude = 14000.0;
    // Shared: the sum is divided by the harmonics count and cut toward zero, so the peak stays
    // near the amplitude whatever the count; otherwise the sum is scaled and rounded to nearest.
    bool shared = true;
};

// frames frames of the tone, no loop; amplitudes past the 8-bit range are the caller's to avoid.
XmSample harmonicSample(std::uint32_t frames, const HarmonicTone& tone, bool sixteenBit = true);

// A zigzag of 32-frame periods in integers: rising from 0 toward peak over the first half, then
// from 0 toward -peak over the second; no loop.
XmSample zigzagSample(std::uint32_t frames, int peak, bool sixteenBit);

// A 16-bit sample whose frames are 0, 1, 2, ..., frames - 1, so a mix shows which frame it read.
XmSample rampSample(std::uint32_t frames);

}  // namespace duskwind
