// The one way tests, benchmarks, fuzz seeds and the golden renders build their modules on top of
// the writer's records: instruments with their samples and envelopes, empty patterns filled cell
// by cell, the volume-column and effect bytes by name, and a fixed pseudo-random sequence, so that
// every build of every builder writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

// The file's bytes by name, in a namespace of their own: the engine has its own values for the
// same words once a module is loaded.
namespace xm {

// The note byte that releases the channel's note.
constexpr std::uint8_t keyOff = 97;

// Sample loop kinds as stored.
constexpr int loopNone = 0;
constexpr int loopForward = 1;
constexpr int loopPingPong = 2;

// Envelope flags: on, sustain, loop.
constexpr std::uint8_t envelopeOn = 1;
constexpr std::uint8_t envelopeSustain = 2;
constexpr std::uint8_t envelopeLoop = 4;

// Effect numbers as stored.
constexpr std::uint8_t arpeggio = 0;
constexpr std::uint8_t vibrato = 4;
constexpr std::uint8_t vibratoVolumeSlide = 6;
constexpr std::uint8_t tremolo = 7;
constexpr std::uint8_t setPanning = 8;
constexpr std::uint8_t volumeSlide = 10;
constexpr std::uint8_t positionJump = 11;
constexpr std::uint8_t patternBreak = 13;
constexpr std::uint8_t extended = 14;
constexpr std::uint8_t setSpeed = 15;
constexpr std::uint8_t setGlobalVolume = 16;
constexpr std::uint8_t panningSlide = 25;
constexpr std::uint8_t tremor = 29;

// Volume-column bytes: set a volume of 0..64, slide down or up by a speed of 0..15 each tick.
constexpr std::uint8_t volumeSet(int volume) { return static_cast<std::uint8_t>(0x10 + volume); }
constexpr std::uint8_t volumeSlideDown(int speed) { return static_cast<std::uint8_t>(0x60 + speed); }
constexpr std::uint8_t volumeSlideUp(int speed) { return static_cast<std::uint8_t>(0x70 + speed); }

}  // namespace xm

// The sample with the given loop (kind, first frame, length in frames).
XmSample loopedSample(XmSample sample, int loopType, std::uint32_t loopStart, std::uint32_t loopLength);

XmEnvelope envelopeOf(std::vector<XmEnvelopePoint> points, std::uint8_t flags, int sustain = 0, int loopStart = 0,
                      int loopEnd = 0);

// An instrument whose every note plays its first sample; the others are reached by a map set
// afterwards.
XmInstrument instrumentOf(std::vector<XmSample> samples);
XmInstrument instrumentOf(XmSample sample);
// The same, with the instrument and its sample named and the sample's default volume set.
XmInstrument namedInstrument(const std::string& name, XmSample sample, int volume);
// Auto-vibrato: waveform (0 sine, 1 square, 2 ramp down, 3 ramp up), sweep, depth and rate.
void setAutoVibrato(XmInstrument& instrument, int type, int sweep, int depth, int rate);

// rows empty rows of channels cells.
XmPattern emptyPattern(int rows, int channels);
XmCell& cellAt(XmPattern& pattern, int channels, int row, int channel);
// A module with its name, channels and tempo, the other fields at the writer's defaults.
XmModule moduleOf(const std::string& name, int channels, int speed = 6, int bpm = 125);
// Appends count empty patterns of rows rows each.
void addEmptyPatterns(XmModule& module, int count, int rows);
// The cell of a module under construction.
XmCell& cellAt(XmModule& module, int pattern, int row, int channel);

// A linear congruential sequence: the same numbers on every platform.
struct FixedSequence {
    std::uint32_t state;
    std::uint32_t step() { return state = state * 1664525u + 1013904223u; }
    // 0 .. range - 1, from the state's upper bits.
    std::uint32_t next(std::uint32_t range) { return (step() >> 8) % range; }
    // -1 .. 1 (exclusive), the whole state as a signed fraction.
    double nextSigned() { return static_cast<double>(static_cast<std::int32_t>(step())) / 2147483648.0; }
};

}  // namespace duskwind
