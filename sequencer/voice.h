// One mixer voice: the sequencer's voice update sets its sample, start, step and target gains;
// the mixer advances its position and direction, keeps its gain ramp and stops it at the end of
// a sample that does not loop. Voice i is driven by pattern channel i.
#pragma once

#include <cstdint>

#include "music/song.h"

namespace duskwind {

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
    std::uint8_t songLeftGain;   // the targets the song set, before the embedder's channel gain;
    std::uint8_t songRightGain;  // not read by the mixer
};

constexpr int voiceTableSize = 256;
constexpr int mixedVoiceCount = channelTableSize;  // one per pattern channel; the rest stay silent
constexpr std::int32_t voiceForward = 1;
constexpr std::int32_t voiceBackward = 2;

}  // namespace duskwind
