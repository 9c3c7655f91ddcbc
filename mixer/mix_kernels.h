// The mixer's frame loops: the frames of one pass added into the float block at constant gains
// or at gains that change by a fixed amount per frame, and the conversion of a block to 16 bits,
// each in plain C++, SSE2, AVX2 and AVX-512 forms that give the same bytes. Run by the mixer's
// passes on the thread that renders the player's song.
#pragma once

#include <cstdint>

#include "mixer/mixer.h"

namespace duskwind {

// The frames of one pass. Frame k interpolates at position base + k * increment (32.32 fixed
// point; base has its lowest bit clear and the increment is even) and is added with the gains
// gainLeft + k * deltaLeft and gainRight + k * deltaRight.
struct MixSpan {
    const std::int16_t* data;
    std::uint64_t base;
    std::int64_t increment;
    float* out;
    std::int32_t frames;
    double gainLeft;
    double gainRight;
    double deltaLeft;
    double deltaRight;
};

// The span loops read a frame's sample and the one after it: a span is inside the data block
// when its highest frame index plus this is.
constexpr std::int64_t samplesReadPast = 1;

bool mixerPathAvailable(MixerPath path);
MixerPath bestMixerPath();

// A path's loops for spans whose every read lies inside the data block, picked once for the
// many spans of a mixing call. `constant` does not read the deltas. `ramped` leaves the span's
// gains at those after its last frame, as the running sum gain + delta + delta + ... reaches
// them: the scalar path keeps that running sum; the wide paths compute gain + k * delta, which is
// the same double for the gains and deltas a ramp of at most longestExactRamp frames gives (see
// mixer.h).
struct SpanKernels {
    void (*constant)(const MixSpan& span);
    void (*ramped)(MixSpan& span);
};
SpanKernels spanKernels(MixerPath path, MixerPath rampPath);
// A span that may reach outside the data block: both frame indices of each frame are held to
// 0..lastReadable. One frame at a time, with the running sum; leaves the gains as above.
void mixGuardedSpan(MixSpan& span, std::int64_t lastReadable);

void clipValues(MixerPath path, std::int16_t* destination, const float* source, std::int64_t values);

}  // namespace duskwind
