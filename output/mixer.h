// The voice table and the float mixer: adds voices 0..31 into a float stereo block, with linear
// interpolation and gain ramps, and converts a block to 16-bit stereo. Runs inside fillBlock.
#pragma once

#include <cstdint>

#include "music/song.h"

struct Voice {
    std::int32_t index;          // place in the voice table, 0..255
    std::int32_t volume;         // last set by the sequencer; not read by the mixer
    std::int32_t frequency;      // Hz; not read by the mixer
    std::int32_t panning;        // 0..255; not read by the mixer
    std::int32_t gainVolume;     // volume the gains were last computed from
    std::int32_t gainPanning;    // panning the gains were last computed from
    std::uint32_t startOffset;   // frame at which the next note start begins
    const Sample* sample;        // not owned; null = silent
    std::uint8_t leftGain;       // target gains, 0..255
    std::uint8_t rightGain;
    std::int32_t position;       // integer part of the play position (frame index)
    std::uint32_t positionFraction;  // units of 2^-32 frame
    std::uint32_t stepFraction;
    std::int32_t step;           // step and stepFraction form a positive 32.32 value
    std::int32_t direction;      // 1 forward, 2 backward
    std::uint8_t lastLeftGain;   // targets as seen at the last pass that did not continue a ramp
    std::uint8_t lastRightGain;
    std::uint8_t currentLeftGain;   // gains actually reached
    std::uint8_t currentRightGain;
    std::int32_t rampRemaining;  // frames left in the pending ramp
};

constexpr int voiceTableSize = 256;
constexpr int mixedVoiceCount = 32;
extern Voice voices[voiceTableSize];

// Set by openOutput from the mix rate.
extern std::int32_t rampLength;  // frames per gain ramp: 128 at 44100 Hz
extern float invRampLength;

// The mixer's kernels for constant gains and the 16-bit conversion come in three forms that give
// the same bytes: plain C++, SSE2 and AVX2. The best one the CPU has is used unless
// DUSKWIND_MIXER (scalar, sse2 or avx2) names another, or a caller selects one.
enum class MixerPath : std::uint8_t { scalar, sse2, avx2 };
const char* mixerPathName(MixerPath path);
// False, changing nothing, when the build or the CPU lacks the path. Set it while no song renders.
bool selectMixerPath(MixerPath path);
MixerPath currentMixerPath();

// Zero-fills every voice, then gives each its index and direction 1.
void resetVoices();
void mixVoices(float* buffer, std::int32_t frames);
void clipToInt16(std::int16_t* destination, const float* source, std::int32_t frames);
