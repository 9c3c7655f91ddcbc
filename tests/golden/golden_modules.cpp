// The golden renders' own modules, built from fixed tables and a fixed pseudo-random sequence so
// that every build writes the same bytes.
#include "tests/golden/golden_modules.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "tools/xm_writer/module_builder.h"
#include "tools/xm_writer/module_tones.h"

namespace duskwind {

namespace {

// A tone of a few harmonics, period 32 frames, scaled to the depth's range, with its loop.
XmSample tone(std::uint32_t frames, int harmonics, bool sixteenBit, int loopType, std::uint32_t loopStart,
              std::uint32_t loopLength) {
    const HarmonicTone shape{32.0, harmonics, sixteenBit ? 14000.0 : 100.0, true};
    return loopedSample(harmonicSample(frames, shape, sixteenBit), loopType, loopStart, loopLength);
}

struct Effect {
    std::uint8_t effect, parameter;
};

// Every effect number with parameters that matter for it; B and D are placed by hand.
const Effect effectTable[] = {
    {0, 0x37}, {0, 0x00}, {0, 0xC4}, {1, 0x04}, {1, 0x00}, {1, 0xFF}, {2, 0x04}, {2, 0x00},
    {3, 0x10}, {3, 0x00}, {4, 0x48}, {4, 0x00}, {4, 0x8F}, {5, 0x0F}, {5, 0x30}, {6, 0x04},
    {6, 0x20}, {7, 0x48}, {7, 0xF4}, {8, 0x00}, {8, 0xFF}, {8, 0x80}, {9, 0x02}, {9, 0x00},
    {9, 0xFF}, {10, 0x0F}, {10, 0x30}, {10, 0x00}, {10, 0x11}, {12, 0x20}, {12, 0x50}, {12, 0x00},
    {14, 0x13}, {14, 0x21}, {14, 0x33}, {14, 0x41}, {14, 0x52}, {14, 0x63}, {14, 0x72}, {14, 0x88},
    {14, 0x91}, {14, 0xA2}, {14, 0xB3}, {14, 0xC2}, {14, 0xD2}, {14, 0xE2}, {14, 0xF0}, {15, 0x03},
    {15, 0x06}, {15, 0x7D}, {15, 0xA0}, {16, 0x40}, {16, 0x20}, {16, 0x50}, {17, 0x02}, {17, 0x20},
    {17, 0x00}, {18, 0x11}, {19, 0x22}, {20, 0x00}, {20, 0x03}, {21, 0x08}, {21, 0x40}, {21, 0xFF},
    {22, 0x10}, {23, 0x10}, {24, 0x10}, {25, 0x20}, {25, 0x03}, {25, 0x00}, {26, 0x11}, {27, 0x93},
    {27, 0x32}, {27, 0x00}, {27, 0xF1}, {27, 0x63}, {28, 0x10}, {29, 0x31}, {29, 0x00}, {30, 0x10},
    {31, 0x10}, {32, 0x10}, {33, 0x12}, {33, 0x24}, {33, 0x10}, {33, 0x20}, {33, 0x30}, {34, 0x10},
    {35, 0x10},
};

const std::uint8_t volumeColumn[] = {0x00, 0x00, 0x10, 0x30, 0x50, 0x55, 0x62, 0x73, 0x84, 0x95,
                                     0xA3, 0xB4, 0xC8, 0xD3, 0xE3, 0xF2, 0xF0};

}  // namespace

XmModule everyEffectModule(bool linear) {
    XmModule module = moduleOf(linear ? "every effect linear" : "every effect amiga", 8, 5, 130);
    module.linearFrequencies = linear;
    // Order 4 names a pattern the file lacks (64 empty rows). Pattern 1 jumps over order 2 the
    // first time; the last pattern jumps back to it.
    module.orders = {0, 1, 2, 3, 9, 4};
    module.restartPosition = 2;

    // 16-bit forward loop; volume envelope with sustain and a loop, panning envelope with a loop,
    // fade-out, sine auto-vibrato with a sweep.
    XmInstrument lead = instrumentOf(tone(3000, 3, true, 1, 1000, 2000));
    lead.volumeEnvelope = envelopeOf({{0, 0}, {3, 64}, {10, 40}, {24, 52}, {60, 8}, {90, 0}},
                                     xm::envelopeOn | xm::envelopeSustain | xm::envelopeLoop, 2, 2, 3);
    lead.panningEnvelope = envelopeOf({{0, 32}, {12, 0}, {30, 64}, {44, 32}}, xm::envelopeOn | xm::envelopeLoop, 0, 1, 3);
    lead.fadeout = 0x300;
    setAutoVibrato(lead, 0, 12, 8, 24);
    // 8-bit ping-pong; an envelope that runs to its end; square auto-vibrato.
    XmInstrument pad = instrumentOf(tone(2400, 5, false, 2, 600, 1200));
    pad.samples[0].relativeNote = 7;
    pad.samples[0].finetune = 50;
    pad.samples[0].panning = 40;
    pad.volumeEnvelope = envelopeOf({{0, 64}, {20, 30}, {40, 50}}, xm::envelopeOn);
    pad.fadeout = 0x40;
    setAutoVibrato(pad, 1, 0, 4, 11);
    // 16-bit without a loop; no envelope, so key off silences it at once; ramp-down vibrato.
    XmInstrument pluck = instrumentOf(tone(5000, 2, true, 0, 0, 0));
    pluck.samples[0].relativeNote = -5;
    pluck.samples[0].finetune = -77;
    pluck.samples[0].volume = 48;
    pluck.samples[0].panning = 255;
    setAutoVibrato(pluck, 2, 0, 6, 40);
    pluck.fadeout = 0xFFF;
    // 8-bit forward loop of three frames; a volume loop ending on the last point never finishes;
    // ramp-up vibrato; a default volume above 64.
    XmInstrument buzz = instrumentOf(tone(400, 1, false, 1, 397, 3));
    buzz.samples[0].volume = 80;
    buzz.volumeEnvelope = envelopeOf({{0, 20}, {6, 64}, {12, 20}}, xm::envelopeOn | xm::envelopeLoop, 0, 0, 2);
    setAutoVibrato(buzz, 3, 3, 10, 60);
    // Three samples chosen by note, and map entries past them that select silence.
    XmInstrument keys =
        instrumentOf({tone(1200, 4, true, 2, 0, 1200), tone(900, 2, false, 0, 0, 0), tone(640, 6, true, 1, 0, 64)});
    keys.samples[1].relativeNote = 12;
    for (int n = 0; n < 96; ++n) keys.noteSampleMap[n] = static_cast<std::uint8_t>(n < 30 ? 0 : n < 50 ? 1 : n < 80 ? 2 : 17);
    keys.panningEnvelope = envelopeOf({{0, 0}, {16, 64}}, xm::envelopeOn | xm::envelopeSustain, 1);
    // An instrument without samples.
    XmInstrument empty;
    module.instruments = {lead, pad, pluck, buzz, keys, empty};

    FixedSequence random{linear ? 11u : 23u};
    for (int p = 0; p < 5; ++p) {
        XmPattern pattern = emptyPattern(p == 3 ? 40 : 64, module.channels);
        for (int row = 0; row < pattern.rows; ++row) {
            for (int channel = 0; channel < module.channels; ++channel) {
                XmCell& cell = cellAt(pattern, module.channels, row, channel);
                const std::uint32_t kind = random.next(10);
                if (kind < 5) {
                    cell.note = static_cast<std::uint8_t>(1 + random.next(96));
                    // Instruments 7 and 8 do not exist: they play the empty stand-in.
                    cell.instrument = static_cast<std::uint8_t>(1 + random.next(8));
                } else if (kind == 5) {
                    cell.note = xm::keyOff;
                } else if (kind == 6) {
                    cell.note = static_cast<std::uint8_t>(1 + random.next(96));
                }
                cell.volume = volumeColumn[random.next(std::size(volumeColumn))];
                const Effect& effect = effectTable[(row * 3 + channel * 7 + p * 11) % std::size(effectTable)];
                cell.effect = effect.effect;
                cell.parameter = effect.parameter;
            }
        }
        // The tempo stays within bounds at each pattern start, and the global volume comes back.
        pattern.cells[0] = XmCell{49, 1, 0, 15, static_cast<std::uint8_t>(0x70 + 8 * p)};
        pattern.cells[1] = XmCell{0, 0, 0, 15, static_cast<std::uint8_t>(3 + p % 3)};
        pattern.cells[2] = XmCell{0, 0, 0, 16, 0x40};
        module.patterns.push_back(pattern);
    }
    auto at = [&](int p, int row, int channel) -> XmCell& { return cellAt(module, p, row, channel); };
    at(0, 48, 3) = XmCell{0, 0, 0, 13, 0x16};  // break to row 16 of the next order
    at(1, 30, 5) = XmCell{0, 0, 0, 11, 0x03};  // jump forward to order 3, then D on the same row
    at(1, 30, 6) = XmCell{0, 0, 0, 13, 0x05};
    at(2, 60, 0) = XmCell{0, 0, 0, 13, 0x70};  // a break past row 63 starts the next pattern at 0
    at(4, 63, 2) = XmCell{0, 0, 0, 11, 0x02};  // the last pattern jumps back to order 2
    return module;
}

XmModule loopEdgesModule() {
    XmModule module = moduleOf("loop edges", 4, 3, 150);
    module.orders = {0, 1};
    module.restartPosition = 0;

    XmInstrument forwardOne = instrumentOf(tone(64, 1, true, 1, 63, 1));       // a forward loop of one frame
    XmInstrument pingOne = instrumentOf(tone(64, 2, false, 2, 40, 1));         // a ping-pong loop of one frame
    XmInstrument pingFromZero = instrumentOf(tone(33, 3, true, 2, 0, 33));     // ping-pong from frame 0
    XmInstrument forwardFromZero = instrumentOf(tone(17, 2, false, 1, 0, 17)); // forward from frame 0
    XmInstrument tiny = instrumentOf(tone(1, 1, false, 0, 0, 0));              // one frame, no loop
    XmInstrument highUp = instrumentOf(tone(256, 1, true, 1, 128, 5));
    highUp.samples[0].relativeNote = 48;                                  // steps far longer than the loop
    XmInstrument lowDown = instrumentOf(tone(20000, 1, true, 2, 100, 19000));
    lowDown.samples[0].relativeNote = -60;                                // steps far below a frame
    module.instruments = {forwardOne, pingOne, pingFromZero, forwardFromZero, tiny, highUp, lowDown};

    FixedSequence random{5};
    const std::uint8_t notes[] = {1, 13, 25, 49, 61, 73, 85, 96};
    const Effect effects[] = {{0, 0},  {1, 0x40}, {2, 0x40}, {9, 0x01}, {9, 0xFF}, {3, 0xFF}, {4, 0xFF},
                              {7, 0xF8}, {10, 0xF0}, {10, 0x0F}, {27, 0x01}, {33, 0x1F}, {33, 0x2F}};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern = emptyPattern(48, module.channels);
        for (int row = 0; row < pattern.rows; ++row) {
            for (int channel = 0; channel < module.channels; ++channel) {
                XmCell& cell = cellAt(pattern, module.channels, row, channel);
                if ((row + channel) % 3 == 0) {
                    cell.note = notes[random.next(std::size(notes))];
                    cell.instrument = static_cast<std::uint8_t>(1 + random.next(7));
                }
                const Effect& effect = effects[random.next(std::size(effects))];
                cell.effect = effect.effect;
                cell.parameter = effect.parameter;
                if (random.next(4) == 0) cell.volume = static_cast<std::uint8_t>(0x10 + random.next(65));
            }
        }
        module.patterns.push_back(pattern);
    }
    return module;
}

XmModule shortLoopEdgesModule() {
    XmModule module = moduleOf("short loops", 8, 3, 150);
    module.orders = {0, 1, 2};
    module.restartPosition = 0;

    // Instrument 1 + 4 * lengthIndex + 2 * pingPong + sixteenBit. Each loop holds frame 256, where
    // the sample offset 901 starts a note, and ends three frames before the sample does.
    const std::uint32_t lengths[] = {1, 2, 3, 7, 64, 255};
    for (std::uint32_t length : lengths) {
        for (int loopType : {1, 2}) {
            for (bool sixteenBit : {false, true}) {
                const std::uint32_t loopStart = 256 - length / 2;
                XmSample sample = tone(loopStart + length + 3, 3, sixteenBit, loopType, loopStart, length);
                // A loop of one frame would otherwise hold one value of the tone; the frame after
                // the loop and the loop's first frame differ for every length.
                sample.frames[loopStart] = static_cast<std::int16_t>(sixteenBit ? 9000 : 90);
                sample.frames[loopStart + length] = static_cast<std::int16_t>(sixteenBit ? -12000 : -120);
                sample.relativeNote = static_cast<std::int8_t>(length < 8 ? 12 : -12);
                module.instruments.push_back(instrumentOf(sample));
            }
        }
    }

    FixedSequence random{21};
    // From the 100 Hz floor to steps of tens of frames per frame (at 8000 Hz).
    const std::uint8_t notes[] = {1, 10, 25, 37, 49, 61, 73, 80, 85, 90, 96};
    const Effect effects[] = {{0, 0},    {0, 0},    {9, 0x01}, {9, 0x01}, {9, 0x00}, {9, 0x02}, {10, 0x0F},
                              {10, 0xF0}, {12, 0x10}, {12, 0x40}, {8, 0x00}, {8, 0xFF}, {4, 0x8F}, {1, 0x30},
                              {2, 0x30}, {0, 0x37}, {27, 0x02}, {14, 0xD1}};
    for (int p = 0; p < 3; ++p) {
        XmPattern pattern = emptyPattern(64, module.channels);
        for (int row = 0; row < pattern.rows; ++row) {
            for (int channel = 0; channel < module.channels; ++channel) {
                XmCell& cell = cellAt(pattern, module.channels, row, channel);
                if (random.next(3) == 0) {
                    cell.note = notes[random.next(std::size(notes))];
                    cell.instrument = static_cast<std::uint8_t>(1 + random.next(24));
                }
                const Effect& effect = effects[random.next(std::size(effects))];
                cell.effect = effect.effect;
                cell.parameter = effect.parameter;
                // New volumes on rows without a note: the ramp starts inside the loop.
                if (random.next(3) == 0) cell.volume = static_cast<std::uint8_t>(0x10 + random.next(65));
            }
        }
        module.patterns.push_back(pattern);
    }
    return module;
}

std::vector<std::uint8_t> widenPatternHeaders(const std::vector<std::uint8_t>& bytes, std::uint32_t extra) {
    auto read = [&bytes](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0u);
        return value;
    };
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 60));
    std::size_t at = 60 + read(60, 4);  // the first pattern header
    out.insert(out.end(), bytes.begin() + 60, bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())));
    const std::uint32_t patterns = read(70, 2);
    for (std::uint32_t p = 0; p < patterns && at + 9 <= bytes.size(); ++p) {
        const std::uint32_t length = read(at, 4);
        const std::uint32_t packed = read(at + 7, 2);
        const std::uint32_t widened = length + extra;
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(widened >> (8 * i)));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        out.insert(out.end(), extra, std::uint8_t{0xEE});
        const std::size_t data = at + length;
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(data),
                   bytes.begin() + static_cast<std::ptrdiff_t>(std::min(data + packed, bytes.size())));
        at = data + packed;
    }
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())), bytes.end());
    return out;
}

}  // namespace duskwind
