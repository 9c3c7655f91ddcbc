// The renderer's modules, built from a fixed pseudo-random sequence so that every build writes
// the same bytes.
#include "tools/xmrender/render_modules.h"

#include <cstdint>
#include <iterator>

#include "tools/xm_writer/module_builder.h"
#include "tools/xm_writer/module_tones.h"

namespace duskwind {

namespace {

// Passes a quarter of the length and the rest of it to the loop, so the two numbers add up to
// frames even when it does not divide by four: 4096 gives 1024 and 3072. With xm::loopNone the
// tone is returned before any loop is set.
XmSample toneSample(std::uint32_t frames, int harmonics, int loopType, bool sixteenBit) {
    XmSample sample = harmonicSample(frames, HarmonicTone{64.0, harmonics, sixteenBit ? 12000.0 : 90.0, true}, sixteenBit);
    if (loopType == xm::loopNone) return sample;
    return loopedSample(sample, loopType, frames / 4, frames - frames / 4);
}

}  // namespace

// Fills the patterns from one seeded sequence, then overwrites two cells in each. The orders name
// patterns 0 to 3, so the loop has to push exactly four. Restart position 1 means that order 0 is
// heard only on the first pass.
XmModule stressModule() {
    XmModule module = moduleOf("stress 32", 32, 4, 140);
    module.orders = {0, 1, 2, 3, 1, 2};
    module.restartPosition = 1;

    XmInstrument lead = instrumentOf(toneSample(4096, 3, 1, true));
    lead.volumeEnvelope = envelopeOf({{0, 0}, {4, 64}, {16, 40}, {40, 48}, {80, 0}},
                                     xm::envelopeOn | xm::envelopeSustain | xm::envelopeLoop, 2, 2, 3);
    // Without the sustain flag the panning is not held at a point while a note is down, so its
    // loop keeps it moving.
    lead.panningEnvelope = envelopeOf({{0, 32}, {20, 0}, {40, 64}, {60, 32}}, xm::envelopeOn | xm::envelopeLoop, 0, 0, 3);
    lead.fadeout = 0x200;
    setAutoVibrato(lead, 0, 8, 6, 20);
    XmInstrument pad = instrumentOf(toneSample(3000, 5, 2, false));
    pad.volumeEnvelope = envelopeOf({{0, 64}, {30, 20}}, xm::envelopeOn);
    pad.fadeout = 0x80;
    setAutoVibrato(pad, 2, 0, 3, 9);
    XmInstrument pluck = instrumentOf(toneSample(2500, 2, 0, true));
    pluck.samples[0].relativeNote = 12;
    pluck.samples[0].finetune = -40;
    XmInstrument bass = instrumentOf(toneSample(8192, 1, 1, true));
    bass.samples[0].relativeNote = -12;
    setAutoVibrato(bass, 3, 0, 2, 30);
    module.instruments = {lead, pad, pluck, bass};

    // Effects that keep acting on later ticks, with parameters that stay in musical ranges.
    struct Effect {
        std::uint8_t effect, parameter;
    };
    // Each effect is drawn together with its parameter, so a draw cannot pair an effect with
    // another's value. Position jump (11) and pattern break (13) are left out, which lets all 64
    // rows play. Adding or removing an entry changes the picks and so the bytes written.
    const Effect effects[] = {{0, 0x37}, {1, 0x02}, {2, 0x03}, {3, 0x08}, {4, 0x46}, {5, 0x02},
                              {6, 0x20}, {7, 0x64}, {10, 0x03}, {10, 0x20}, {25, 0x20}, {27, 0x93},
                              {29, 0x31}, {9, 0x04}, {8, 0x60}, {12, 0x30}, {33, 0x12}, {17, 0x01}};
    const std::uint8_t volumeBytes[] = {0, 0, 0x40, 0x30, 0x62, 0x72, 0x88, 0xA4, 0xB3, 0xC8, 0xD2, 0xE2, 0xF4};
    FixedSequence random{20261220};
    for (int p = 0; p < 4; ++p) {
        XmPattern pattern = emptyPattern(64, module.channels);
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < module.channels; ++channel) {
                XmCell& cell = pattern.cells[static_cast<std::size_t>(row * module.channels + channel)];
                if ((row + channel) % 4 == 0) {
                    cell.note = static_cast<std::uint8_t>(25 + random.next(48));
                    // Notes fall where row + channel divides by 4, and the instrument depends on
                    // channel and pattern alone: channel 0 plays instrument 1 in pattern 0 and 2
                    // in pattern 1. The remainder keeps the number within the four instruments.
                    cell.instrument = static_cast<std::uint8_t>(1 + (channel + p) % 4);
                } else if (random.next(24) == 0) {
                    cell.note = xm::keyOff;
                }
                cell.volume = volumeBytes[random.next(std::size(volumeBytes))];
                const Effect& effect = effects[random.next(std::size(effects))];
                cell.effect = effect.effect;
                cell.parameter = effect.parameter;
            }
        }
        // Keep the song's own tempo and global volume in hand: one tempo change, one reset.
        pattern.cells[0] = XmCell{49, 1, 0, 15, static_cast<std::uint8_t>(p == 2 ? 0x98 : 0x8C)};
        // Both cells are replaced after the random fill, so they take no draws and leave the
        // sequence as it was.
        pattern.cells[1] = XmCell{0, 0, 0, 16, 0x40};
        module.patterns.push_back(pattern);
    }
    return module;
}

XmModule plainModule() {
    XmModule module = moduleOf("plain 4", 4, 6, 125);
    module.orders = {0, 1, 0};
    module.instruments = {instrumentOf(toneSample(2048, 2, 1, true)),
                          instrumentOf(toneSample(1024, 4, 0, false))};
    const std::uint8_t melody[] = {49, 53, 56, 61, 56, 53};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern = emptyPattern(32, module.channels);
        for (int row = 0; row < 32; row += 2) {
            pattern.cells[static_cast<std::size_t>(row * 4)] = XmCell{melody[(row / 2) % 6], 1, 0, 0, 0};
            // The second voice runs three steps ahead and an octave lower: row 2 has 53 against 56
            // - 12 = 44.
            pattern.cells[static_cast<std::size_t>(row * 4 + 1)] =
                XmCell{static_cast<std::uint8_t>(melody[(row / 2 + 3) % 6] - 12), 2, 0x30, 10, 0x01};
        }
        // A parameter below 0x20 sets the speed, a higher one the tempo: pattern 0 asks for 5
        // ticks a row, pattern 1 for 144 beats per minute.
        pattern.cells[2] = XmCell{0, 0, 0, 15, static_cast<std::uint8_t>(p == 0 ? 0x05 : 0x90)};
        if (p == 1) {
            // Breaks to row 8 of the next order, so pattern 1 ends after row 24 and the last order
            // enters pattern 0 past its speed cell, still at 144.
            pattern.cells[static_cast<std::size_t>(24 * 4 + 3)] = XmCell{0, 0, 0, 13, 0x08};
        }
        module.patterns.push_back(pattern);
    }
    return module;
}

XmModule amigaModule() {
    XmModule module = moduleOf("amiga 8", 8, 3, 150);
    module.linearFrequencies = false;
    module.orders = {0, 1, 2};
    XmInstrument square = instrumentOf(toneSample(512, 7, 2, true));
    square.samples[0].finetune = 25;
    module.instruments = {square, instrumentOf(toneSample(4096, 1, 1, false))};
    FixedSequence random{8};
    for (int p = 0; p < 3; ++p) {
        XmPattern pattern = emptyPattern(16, module.channels);
        for (int row = 0; row < 16; ++row) {
            for (int channel = 0; channel < 8; ++channel) {
                // Spreads the notes diagonally: row 0 fills channels 0 and 5, row 1 channels 2 and
                // 7, and the layout repeats every five rows.
                if ((row * 3 + channel) % 5 != 0) {
                    continue;
                }
                const std::uint8_t arpeggios[] = {0x47, 0x37, 0x0C, 0x00};
                // Braces evaluate from left to right, so the note is drawn before the arpeggio.
                // Channels 4 to 7 draw only the note; their slides follow from the channel, 4
                // giving effect 2 and 5 giving 3.
                pattern.cells[static_cast<std::size_t>(row * 8 + channel)] =
                    XmCell{static_cast<std::uint8_t>(37 + random.next(36)), static_cast<std::uint8_t>(1 + channel % 2),
                           0, static_cast<std::uint8_t>(channel < 4 ? 0 : 1 + channel % 3),
                           static_cast<std::uint8_t>(channel < 4 ? arpeggios[random.next(4)] : 0x04)};
            }
        }
        module.patterns.push_back(pattern);
    }
    // The last row jumps to order 1, so order 0 is not played again. It replaces a generated note,
    // as 15 * 3 divides by 5, and must follow the loop that creates pattern 2.
    module.patterns[2].cells[15 * 8] = XmCell{0, 0, 0, 11, 1};
    return module;
}

}  // namespace duskwind
