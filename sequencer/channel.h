// The sequencer's state of one pattern channel and the instrument trigger. A player holds 32
// channels; they are written only by the thread that renders its song.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "sequencer/ft2_channel.h"

namespace duskwind {

struct Voice;

struct EnvelopeState {
    std::int32_t time;    // envelope position in ticks
    std::int32_t point;   // index of the point reached next
    std::int32_t level;   // 16.16 fixed point
    std::int32_t value;   // current output: upper 16 bits of level, or a point's value
    std::int32_t step;    // change of level per tick, 16.16
    std::uint8_t finished;
};

// Pending-change bits: what the voice update recomputes at the end of the channel's tick.
constexpr std::uint8_t pendFrequency = 0x01;
constexpr std::uint8_t pendVolume = 0x02;
constexpr std::uint8_t pendPanning = 0x04;
constexpr std::uint8_t pendNoteStart = 0x08;
constexpr std::uint8_t pendStartOffset = 0x10;  // the sample offset is handed to the voice
constexpr std::uint8_t pendStop = 0x20;

struct Channel {
    std::uint8_t note;          // cell note - 1, index into noteSampleMap
    std::uint8_t pending;       // pend... bits
    Voice* voice;
    std::int32_t voiceIndex;
    std::int32_t period;        // linear or Amiga units; smaller is higher
    std::int32_t volume;        // 0..64
    std::int32_t panning;       // 0..255, 128 centre
    std::int32_t volumeDelta;   // this tick's volume offset
    std::int32_t periodDelta;   // this tick's pitch offset
    EnvelopeState volumeEnvelopeState;
    EnvelopeState panningEnvelopeState;
    std::int32_t fadeoutLevel;  // 65536 full, 0 silent
    std::int32_t autoVibratoPhase;  // 0..255
    std::int32_t autoVibratoRamp;   // ticks since trigger, capped at vibratoSweep
    std::uint8_t keyOff;
    std::uint8_t instrument;    // cell instrument - 1; >= instrumentCount means none
    std::uint8_t realNote;      // note - 1 + relativeNote, modulo 256
    std::int32_t notePeriod;    // period of the last note given in a cell
    std::uint8_t lastEffect;
    std::int32_t sampleOffset;  // units of 256 frames
    std::uint8_t portaDownSpeed;
    std::uint8_t portaUpSpeed;
    std::uint8_t extraFineDownSpeed;
    std::uint8_t extraFineUpSpeed;
    std::uint8_t volumeSlideSpeed;
    std::uint8_t panningSlideSpeed;
    std::uint8_t retrigVolumeMode;
    std::uint8_t retrigInterval;
    std::int32_t portaTarget;
    std::uint8_t portaSpeed;
    std::int8_t vibratoPhase;   // -32..31
    std::uint8_t vibratoSpeed;
    std::uint8_t vibratoDepth;
    std::int8_t tremoloPhase;   // -32..31
    std::uint8_t tremoloSpeed;
    std::uint8_t tremoloDepth;
    std::uint8_t tremorCount;
    std::uint8_t tremorOnTicks;
    std::uint8_t tremorOffTicks;
    Ft2ChannelState ft2;        // read and written only under FT2's rules
};

void triggerInstrument(Channel* channel, const Sample* sample);

}  // namespace duskwind
