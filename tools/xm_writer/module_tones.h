// The module builder's sample material: harmonic tones, ramps and zigzags, single-cycle chip
// waves, half cycles for ping-pong loops, long multi-cycle tones and one-shot drums. Computed from
// fixed formulas (the chip waves and drums with integer arithmetic and the four basic
// floating-point operations only) and a fixed noise seed, so that every build writes the same
// frames.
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

// Chip waves and drums.
enum class Wave { square, pulse, saw, triangle, sine, organ };

// The wave's value at a phase in turns (any value; only the fraction counts), in -1..1.
double waveAt(Wave wave, double turns);

// attackCycles cycles of the wave played once (louder and brighter), then one cycle of
// cycleFrames frames looped forward. A 32-frame cycle sounds at the note played; the sample's
// relative note corrects the other lengths (16 frames: -12, 64 frames: +12).
XmSample chipCycle(Wave wave, int cycleFrames, int attackCycles, bool sixteenBit);
// One cycle of the wave from its lowest point, looped ping-pong. The triangle and sine waves are
// symmetric about that point, so backwards the cycle is the same and the pitch is that of
// chipCycle's forward loop of the same length (other waves would add a tone an octave below).
XmSample pingPongCycle(Wave wave, int cycleFrames, bool sixteenBit);
// A 16-bit tone of `cycles` 32-frame cycles, with a second voice a cycle apart over the whole
// length so that it beats slowly, looped over its whole length (loopType 1 forward, 2 ping-pong).
XmSample longTone(Wave wave, int cycles, int loopType);
// Noise of `frames` frames from a fixed seed, looped forward or ping-pong: the chip drum kit.
XmSample noiseLoop(int frames, int loopType);
// One-shot drums, 16-bit, meant to be played at C-5.
XmSample kickDrum();
XmSample snareDrum();
XmSample hiHat();

}  // namespace duskwind
