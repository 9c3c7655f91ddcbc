// The state a channel keeps under FT2's rules: two copies of volume and period (the base and
// what is heard), its own envelope counters, fade-out scale and effect memories. The default
// rules never read it; a channel reset zero-fills it.
#pragma once

#include <cstdint>

#include "music/song.h"

namespace duskwind {

// One envelope's position: the tick counter, the point reached next (or held at) and the value,
// in 1/256 units of the 0..64 scale, with its change per tick.
struct Ft2Envelope {
    std::int32_t tick;
    std::int32_t point;
    std::int32_t value;
    std::int32_t delta;
};

// Tone portamento's direction: none until a note gives a target that differs from the period.
enum class Ft2PortaDirection : std::uint8_t { none = 0, up = 1, down = 2 };

struct Ft2ChannelState {
    std::uint8_t begun;              // set on the song's first row: the channel's state is live
    std::uint8_t instrumentNumber;   // the last instrument number of a cell, 1..128; 0 none
    const Instrument* instrument;    // the playing instrument's data; null: none yet
    const Sample* sample;            // the playing sample; null: none yet
    std::uint8_t lastNote;           // the last pattern note triggered, 1..96; 0 none
    std::int8_t relativeNote;        // the playing sample's
    std::int16_t finetune;           // -128..127: the playing sample's, or E5x's
    std::uint16_t realPeriod;        // the base period; slides move it
    std::uint16_t outPeriod;         // with vibrato, arpeggio or glissando
    std::int32_t autoVibratoDelta;   // the instrument vibrato's offset of this tick
    std::int32_t realVolume;         // 0..64, the base volume
    std::int32_t outVolume;          // 0..64, as heard: tremolo and tremor write only this
    std::int32_t outPanning;         // 0..255, 0 left
    std::int32_t finalPanning;       // with the panning envelope
    std::uint8_t keyOff;
    std::int32_t fade;               // 65536 full, 0 silent
    std::uint16_t fadeSpeed;         // copied from the instrument when it is re-initialised
    Ft2Envelope volumeEnvelope;
    Ft2Envelope panningEnvelope;
    std::uint8_t autoVibratoPosition;
    std::uint8_t autoVibratoType;    // copied with the depth, rate and sweep
    std::uint8_t autoVibratoDepth;
    std::uint8_t autoVibratoRate;
    std::int32_t autoVibratoAmplitude;  // depth x 256 at full
    std::int32_t autoVibratoStep;       // growth per tick while the sweep runs
    std::uint8_t vibratoPosition;
    std::uint8_t vibratoSpeed;       // position steps per tick
    std::uint8_t vibratoDepth;
    std::uint8_t tremoloPosition;
    std::uint8_t tremoloSpeed;
    std::uint8_t tremoloDepth;
    std::uint8_t waveControl;        // low nibble vibrato (E4x), high nibble tremolo (E7x)
    std::uint8_t glissando;          // E3x: tone portamento heard in semitones
    std::uint8_t tremorOn;
    std::int32_t tremorCounter;
    std::uint8_t tremorMemory;
    std::uint8_t retrigCounter;
    std::uint8_t retrigInterval;
    std::uint8_t retrigVolumeMode;
    std::uint8_t portaUpMemory;
    std::uint8_t portaDownMemory;
    std::uint8_t finePortaUpMemory;
    std::uint8_t finePortaDownMemory;
    std::uint8_t extraFineUpMemory;
    std::uint8_t extraFineDownMemory;
    std::uint8_t volumeSlideMemory;  // A, 5 and 6
    std::uint8_t fineVolumeUpMemory;
    std::uint8_t fineVolumeDownMemory;
    std::uint8_t panningSlideMemory;
    std::uint8_t globalVolumeSlideMemory;
    std::uint8_t sampleOffsetMemory;
    std::uint8_t portaSpeed;         // the period moves by 4 x this per tick
    std::uint16_t portaTarget;
    Ft2PortaDirection portaDirection;
    std::uint16_t loopRow;           // E60's row (patterns hold up to 65535 rows)
    std::uint8_t loopCount;          // E6x's passes left
    std::uint8_t previousEffect;     // the effect of the row before, for the vibrato's restore
    std::uint8_t previousParameter;
    std::uint32_t startOffset;       // frame at which the next note start begins
};

}  // namespace duskwind
