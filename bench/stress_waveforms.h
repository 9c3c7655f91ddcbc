// Sample material for the stress modules: single-cycle chip waves, half cycles for ping-pong
// loops, long multi-cycle tones and one-shot drums. Synthesised with integer arithmetic and the
// four basic floating-point operations only, so every build writes the same frames.
#pragma once

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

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
