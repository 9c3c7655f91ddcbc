// Describes an XM module in code (patterns, instruments, envelopes, 8- and 16-bit samples with
// loops) and writes its bytes. Tests build fixtures with it, the fuzzers their seeds, and the
// song generator the intro's song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

struct XmCell {
    std::uint8_t note = 0;        // 0 none, 1..96, 97 key off
    std::uint8_t instrument = 0;  // 0 none, 1..128
    std::uint8_t volume = 0;      // volume-column byte
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // rows x channels, row-major; resized by the writer when short
};

struct XmEnvelopePoint {
    std::uint16_t tick = 0;
    std::uint16_t value = 0;
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;  // at most 12 are written
    std::uint8_t sustain = 0;
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = 0;
    std::uint8_t flags = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

struct XmSample {
    std::string name;
    std::vector<std::int16_t> frames;  // the sample's values; for 8-bit data only -128..127 are kept
    bool sixteenBit = true;
    int loopType = 0;                  // 0 none, 1 forward, 2 ping-pong
    std::uint32_t loopStart = 0;       // in frames
    std::uint32_t loopLength = 0;      // in frames
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;           // at most 16 for a valid module
    std::vector<std::uint8_t> noteSampleMap; // 96 entries; missing entries are 0
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    std::uint8_t vibratoType = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
    std::uint16_t fadeout = 0;               // the file's value (the loader doubles it)
};

struct XmModule {
    std::string name;
    std::string tracker = "Duskwind xm writer";
    int channels = 4;
    std::vector<std::uint8_t> orders;  // song length = orders.size() (at most 256 are written)
    int restartPosition = 0;
    bool linearFrequencies = true;
    int speed = 6;
    int bpm = 125;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    bool packCells = true;             // packed cells where they are shorter, else all five bytes
};

// The module's bytes, with the standard header sizes so that other trackers open it too:
// module header, patterns, instruments with their 40-byte sample headers and delta-coded data.
std::vector<std::uint8_t> writeXm(const XmModule& module);
// Writes the bytes to a file; false (and no file left behind) when it cannot.
bool writeXmFile(const XmModule& module, const std::string& path);

}  // namespace duskwind
