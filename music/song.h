// The in-memory model of one loaded module and the playback state of its song: plain records
// that the loader builds, the sequencer and output advance, and the mixer reads.
#pragma once

#include <cstdint>

namespace duskwind {

// The engine's limits, which the records below are sized by.
constexpr int channelTableSize = 32;      // pattern channels a song plays
constexpr int orderTableSize = 256;       // order positions
constexpr int instrumentSampleSlots = 16; // samples per instrument
constexpr int noteSampleMapSize = 96;     // notes 1..96
constexpr int envelopeCapacity = 20;      // points an envelope record holds
constexpr int fileEnvelopePoints = 12;    // points a module stores per envelope
constexpr int sampleGuardFrames = 8;      // frames a sample's data holds after its length
// Texts a module stores, in bytes (music/module_text.h says how they are kept).
constexpr int songNameLength = 20;        // the module's name, and the tracker's
constexpr int itemNameLength = 22;        // an instrument's or a sample's name

// Pattern cell values.
constexpr std::uint8_t highestNote = 96;
constexpr std::uint8_t keyOffNote = 255;     // the file's 97, as held after loading
constexpr std::uint8_t highestInstrument = 128;

// Sample loop modes (Sample::loopMode): exactly one is set after loading.
constexpr std::uint8_t loopNone = 1;
constexpr std::uint8_t loopForward = 2;
constexpr std::uint8_t loopPingPong = 4;

// Envelope flag bits (Instrument::volumeEnvelopeFlags, panningEnvelopeFlags).
constexpr std::uint8_t envelopeOn = 0x01;
constexpr std::uint8_t envelopeSustainOn = 0x02;
constexpr std::uint8_t envelopeLoopOn = 0x04;

// Song::flags: the linear frequency table; clear means the Amiga table.
constexpr std::uint16_t linearFrequencyTable = 0x01;

// Effect numbers as stored in a cell; 10..35 are written with the letters A..Z.
enum Effect : std::uint8_t {
    effectArpeggio = 0,
    effectPortaUp = 1,
    effectPortaDown = 2,
    effectTonePorta = 3,
    effectVibrato = 4,
    effectTonePortaVolumeSlide = 5,
    effectVibratoVolumeSlide = 6,
    effectTremolo = 7,
    effectSetPanning = 8,
    effectSampleOffset = 9,
    effectVolumeSlide = 10,        // A
    effectPositionJump = 11,       // B
    effectSetVolume = 12,          // C
    effectPatternBreak = 13,       // D
    effectExtended = 14,           // E: its sub-commands are not carried out
    effectSpeedOrTempo = 15,       // F
    effectGlobalVolume = 16,       // G
    effectGlobalVolumeSlide = 17,  // H
    effectKeyOff = 20,             // K
    effectEnvelopePosition = 21,   // L
    effectPanningSlide = 25,       // P
    effectRetrigger = 27,          // R
    effectTremor = 29,             // T
    effectExtraFinePorta = 33,     // X
    effectNumberCount = 36,        // 0..9 and A..Z
};

// Supplies a sample's data while the module loads, in the stored depth and already free of delta
// coding: (block, stored size in bytes, bits, instrument index, sample index).
using SampleLoader = void (*)(void* block, std::uint32_t storedSize, int bits, int instrumentIndex,
                              int sampleIndex);

struct EnvelopePoint {
    std::uint16_t tick;   // position in ticks from the start of the envelope
    std::uint16_t value;  // level, 0..64 as stored
};

struct Sample {
    std::int16_t* data;        // length + 8 frames; null when length is 0
    std::uint32_t length;      // frames
    std::uint32_t loopStart;   // first frame of the loop
    std::uint32_t loopLength;  // frames in the loop; the played region ends at loopStart + loopLength
    std::uint8_t volume;       // default volume, 0..64
    std::int8_t finetune;      // 1/128 semitone
    std::int32_t panning;      // default panning, 0..255
    std::uint8_t bits;         // 8 or 16; 16 once the data is held
    std::uint8_t loopMode;     // 1 no loop, 2 forward, 4 ping-pong (0 only for silentSample)
    std::int8_t relativeNote;  // semitones added to every note played with this sample
    char name[itemNameLength + 1];  // printable, as module_text.h keeps it; not read in playing

    // The loop-unrolled copy of a short forward loop (music/unrolled_loop.h): the loop's frames
    // repeated, unrolledFrames of them (a whole number of loops) and sampleGuardFrames more.
    // Made at load, read-only after; null when the sample has none.
    std::int16_t* unrolled;
    std::uint32_t unrolledFrames;
};

struct Instrument {
    std::int32_t sampleCount;          // real samples, 0..16
    Sample* samples[instrumentSampleSlots];  // slots past sampleCount point at silentSample
    std::uint8_t noteSampleMap[noteSampleMapSize];  // entry n-1 serves note n; 16 or more selects silentSample
    EnvelopePoint volumeEnvelope[envelopeCapacity];  // first 12 from the file
    EnvelopePoint panningEnvelope[envelopeCapacity];
    std::uint8_t volumePointCount;
    std::uint8_t panningPointCount;
    std::uint8_t volumeSustain;
    std::uint8_t volumeLoopStart;
    std::uint8_t volumeLoopEnd;
    std::uint8_t panningSustain;
    std::uint8_t panningLoopStart;
    std::uint8_t panningLoopEnd;
    std::uint8_t volumeEnvelopeFlags;   // bit 0 on, bit 1 sustain, bit 2 loop
    std::uint8_t panningEnvelopeFlags;
    std::uint8_t vibratoType;           // auto-vibrato waveform
    std::uint8_t vibratoSweep;
    std::uint8_t vibratoDepth;
    std::uint8_t vibratoRate;
    std::uint16_t fadeout;              // twice the file's value; full scale 65536
    char name[itemNameLength + 1];      // printable, as module_text.h keeps it; not read in playing
};

struct PatternCell {
    std::uint8_t note;        // 0 none, 1..96 note, 255 key off
    std::uint8_t instrument;  // 0 none, 1..128
    std::uint8_t volume;      // volume-column byte as stored
    std::uint8_t effect;      // effect number as stored
    std::uint8_t parameter;
};

struct Pattern {
    std::int32_t rows;   // 64 for a pattern the file does not contain
    PatternCell* cells;  // rows x channelCount, row-major
};

struct Song {
    Pattern* patterns;             // patternCount entries
    Instrument* instruments;       // instrumentCount entries
    std::int32_t samplesLeftInTick;
    std::int32_t samplesPerTick;
    std::int16_t songLength;
    std::int16_t restartPosition;
    std::int16_t channelCount;     // cells per row, at most channelTableSize
    std::int32_t usedPatternCount;
    std::int32_t patternCount;
    std::int16_t instrumentCount;
    std::uint16_t flags;           // linearFrequencyTable or 0
    std::int16_t defaultSpeed;
    std::int16_t defaultBpm;
    std::uint8_t orderTable[orderTableSize];
    std::uint8_t initialGlobalVolume;  // always 64
    // Playback state, written only by the thread that renders the song.
    std::int32_t globalVolume;     // 0..64
    std::uint8_t globalVolumeSlide;
    std::int32_t tick;
    std::int32_t speed;
    std::int32_t bpm;
    std::int32_t currentRow;
    std::int32_t currentOrder;
    std::int32_t patternDelay;
    std::int32_t nextRow;          // -1 = none pending
    std::int32_t nextOrder;        // -1 = none pending
    std::int32_t elapsedMs;
    SampleLoader sampleLoader;     // null in the intro
    // The module's texts, printable as module_text.h keeps them; in playing only the FT2 mode
    // reads the tracker name (for its pan law).
    char name[songNameLength + 1];
    char trackerName[songNameLength + 1];
    // Set when an instrument without samples is stored with a header longer than the 33 bytes
    // FT2 writes for one: the mark of another writer. Read only by the FT2 mode's pan law.
    std::uint8_t longEmptyInstrumentHeader;
};

// Shared zero-filled records that stand in for an empty sample slot and for an instrument number
// beyond the song's instruments. They belong to no song and are never released.
extern Sample silentSample;
extern Instrument emptyInstrument;

}  // namespace duskwind
