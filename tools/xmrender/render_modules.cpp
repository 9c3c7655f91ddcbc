// The renderer's modules, built from a fixed pseudo-random sequence so that every build writes
// the same bytes.
#include "tools/xmrender/render_modules.h"

#include <cmath>
#include <cstdint>
#include <iterator>

namespace duskwind {

namespace {

// A small linear congruential generator: the same numbers on every platform.
struct Sequence {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

XmSample toneSample(std::uint32_t frames, int harmonics, int loopType, bool sixteenBit) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.frames.resize(frames);
    const double amplitude = sixteenBit ? 12000.0 : 90.0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        double value = 0.0;
        for (int h = 1; h <= harmonics; ++h) {
            value += std::sin(6.283185307179586 * h * i / 64.0) / h;
        }
        sample.frames[i] = static_cast<std::int16_t>(value * amplitude / harmonics);
    }
    sample.loopType = loopType;
    if (loopType != 0) {
        sample.loopStart = frames / 4;
        sample.loopLength = frames - frames / 4;
    }
    return sample;
}

XmInstrument instrumentWith(XmSample sample) {
    XmInstrument instrument;
    instrument.samples.push_back(sample);
    instrument.noteSampleMap.assign(96, 0);
    return instrument;
}

XmPattern emptyPattern(int rows, int channels) {
    XmPattern pattern;
    pattern.rows = rows;
    pattern.cells.resize(static_cast<std::size_t>(rows * channels));
    return pattern;
}

}  // namespace

XmModule stressModule() {
    XmModule module;
    module.name = "stress 32";
    module.channels = 32;
    module.speed = 4;
    module.bpm = 140;
    module.orders = {0, 1, 2, 3, 1, 2};
    module.restartPosition = 1;

    XmInstrument lead = instrumentWith(toneSample(4096, 3, 1, true));
    lead.volumeEnvelope.points = {{0, 0}, {4, 64}, {16, 40}, {40, 48}, {80, 0}};
    lead.volumeEnvelope.sustain = 2;
    lead.volumeEnvelope.loopStart = 2;
    lead.volumeEnvelope.loopEnd = 3;
    lead.volumeEnvelope.flags = 1 | 2 | 4;
    lead.panningEnvelope.points = {{0, 32}, {20, 0}, {40, 64}, {60, 32}};
    lead.panningEnvelope.flags = 1 | 4;
    lead.panningEnvelope.loopStart = 0;
    lead.panningEnvelope.loopEnd = 3;
    lead.fadeout = 0x200;
    lead.vibratoType = 0;
    lead.vibratoDepth = 6;
    lead.vibratoRate = 20;
    lead.vibratoSweep = 8;
    XmInstrument pad = instrumentWith(toneSample(3000, 5, 2, false));
    pad.volumeEnvelope.points = {{0, 64}, {30, 20}};
    pad.volumeEnvelope.flags = 1;
    pad.fadeout = 0x80;
    pad.vibratoType = 2;
    pad.vibratoDepth = 3;
    pad.vibratoRate = 9;
    XmInstrument pluck = instrumentWith(toneSample(2500, 2, 0, true));
    pluck.samples[0].relativeNote = 12;
    pluck.samples[0].finetune = -40;
    XmInstrument bass = instrumentWith(toneSample(8192, 1, 1, true));
    bass.samples[0].relativeNote = -12;
    bass.vibratoType = 3;
    bass.vibratoDepth = 2;
    bass.vibratoRate = 30;
    module.instruments = {lead, pad, pluck, bass};

    // Effects that keep acting on later ticks, with parameters that stay in musical ranges.
    struct Effect {
        std::uint8_t effect, parameter;
    };
    const Effect effects[] = {{0, 0x37}, {1, 0x02}, {2, 0x03}, {3, 0x08}, {4, 0x46}, {5, 0x02},
                              {6, 0x20}, {7, 0x64}, {10, 0x03}, {10, 0x20}, {25, 0x20}, {27, 0x93},
                              {29, 0x31}, {9, 0x04}, {8, 0x60}, {12, 0x30}, {33, 0x12}, {17, 0x01}};
    const std::uint8_t volumeBytes[] = {0, 0, 0x40, 0x30, 0x62, 0x72, 0x88, 0xA4, 0xB3, 0xC8, 0xD2, 0xE2, 0xF4};
    Sequence random{20261220};
    for (int p = 0; p < 4; ++p) {
        XmPattern pattern = emptyPattern(64, module.channels);
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < module.channels; ++channel) {
                XmCell& cell = pattern.cells[static_cast<std::size_t>(row * module.channels + channel)];
                if ((row + channel) % 4 == 0) {
                    cell.note = static_cast<std::uint8_t>(25 + random.next(48));
                    cell.instrument = static_cast<std::uint8_t>(1 + (channel + p) % 4);
                } else if (random.next(24) == 0) {
                    cell.note = 97;  // key off
                }
                cell.volume = volumeBytes[random.next(std::size(volumeBytes))];
                const Effect& effect = effects[random.next(std::size(effects))];
                cell.effect = effect.effect;
                cell.parameter = effect.parameter;
            }
        }
        // Keep the song's own tempo and global volume in hand: one tempo change, one reset.
        pattern.cells[0] = XmCell{49, 1, 0, 15, static_cast<std::uint8_t>(p == 2 ? 0x98 : 0x8C)};
        pattern.cells[1] = XmCell{0, 0, 0, 16, 0x40};
        module.patterns.push_back(pattern);
    }
    return module;
}

XmModule plainModule() {
    XmModule module;
    module.name = "plain 4";
    module.channels = 4;
    module.speed = 6;
    module.bpm = 125;
    module.orders = {0, 1, 0};
    module.instruments = {instrumentWith(toneSample(2048, 2, 1, true)),
                          instrumentWith(toneSample(1024, 4, 0, false))};
    const std::uint8_t melody[] = {49, 53, 56, 61, 56, 53};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern = emptyPattern(32, module.channels);
        for (int row = 0; row < 32; row += 2) {
            pattern.cells[static_cast<std::size_t>(row * 4)] = XmCell{melody[(row / 2) % 6], 1, 0, 0, 0};
            pattern.cells[static_cast<std::size_t>(row * 4 + 1)] =
                XmCell{static_cast<std::uint8_t>(melody[(row / 2 + 3) % 6] - 12), 2, 0x30, 10, 0x01};
        }
        pattern.cells[2] = XmCell{0, 0, 0, 15, static_cast<std::uint8_t>(p == 0 ? 0x05 : 0x90)};
        if (p == 1) {
            pattern.cells[static_cast<std::size_t>(24 * 4 + 3)] = XmCell{0, 0, 0, 13, 0x08};
        }
        module.patterns.push_back(pattern);
    }
    return module;
}

XmModule amigaModule() {
    XmModule module;
    module.name = "amiga 8";
    module.channels = 8;
    module.linearFrequencies = false;
    module.speed = 3;
    module.bpm = 150;
    module.orders = {0, 1, 2};
    XmInstrument square = instrumentWith(toneSample(512, 7, 2, true));
    square.samples[0].finetune = 25;
    module.instruments = {square, instrumentWith(toneSample(4096, 1, 1, false))};
    Sequence random{8};
    for (int p = 0; p < 3; ++p) {
        XmPattern pattern = emptyPattern(16, module.channels);
        for (int row = 0; row < 16; ++row) {
            for (int channel = 0; channel < 8; ++channel) {
                if ((row * 3 + channel) % 5 != 0) {
                    continue;
                }
                const std::uint8_t arpeggios[] = {0x47, 0x37, 0x0C, 0x00};
                pattern.cells[static_cast<std::size_t>(row * 8 + channel)] =
                    XmCell{static_cast<std::uint8_t>(37 + random.next(36)), static_cast<std::uint8_t>(1 + channel % 2),
                           0, static_cast<std::uint8_t>(channel < 4 ? 0 : 1 + channel % 3),
                           static_cast<std::uint8_t>(channel < 4 ? arpeggios[random.next(4)] : 0x04)};
            }
        }
        module.patterns.push_back(pattern);
    }
    module.patterns[2].cells[15 * 8] = XmCell{0, 0, 0, 11, 1};
    return module;
}

}  // namespace duskwind
