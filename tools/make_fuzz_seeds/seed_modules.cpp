// The seed modules: small, each a different shape of valid XM.
#include "tools/make_fuzz_seeds/seed_modules.h"

#include <utility>

#include "tools/xm_writer/module_builder.h"
#include "tools/xm_writer/module_tones.h"

namespace duskwind {

namespace {

// Builds the seeds in layers: samples go into instruments with envelopes, instruments and patterns
// into modules, and seedModules pairs each module with its file name. Everything is computed from
// sizes and indices, with no random input. The unpacked seed starts as a copy of the full one, so
// a change to fullModule alters both.
XmSample sineLikeSample(std::size_t frames, bool sixteenBit, int loopType) {
    XmSample sample = zigzagSample(static_cast<std::uint32_t>(frames), sixteenBit ? 20000 : 100, sixteenBit);
    if (loopType == xm::loopNone) return sample;
    return loopedSample(sample, loopType, static_cast<std::uint32_t>(frames / 4), static_cast<std::uint32_t>(frames / 2));
}

XmInstrument enveloped(std::vector<XmSample> samples) {
    XmInstrument instrument = instrumentOf(std::move(samples));
    // Notes from 48 up go to the last sample: index 1 of two, 0 of one. The list must not be
    // empty, or size() - 1 wraps and the cast stores 255.
    for (std::size_t n = 48; n < 96; ++n) instrument.noteSampleMap[n] = static_cast<std::uint8_t>(instrument.samples.size() - 1);
    instrument.volumeEnvelope = envelopeOf({{0, 64}, {10, 32}, {30, 48}, {60, 0}},
                                           xm::envelopeOn | xm::envelopeSustain | xm::envelopeLoop, 1, 1, 2);
    instrument.panningEnvelope = envelopeOf({{0, 32}, {20, 0}}, xm::envelopeOn);
    setAutoVibrato(instrument, 1, 8, 4, 10);
    instrument.fadeout = 300;
    return instrument;
}

XmPattern patternOf(int rows, int channels, int seed) {
    XmPattern pattern = emptyPattern(rows, channels);
    for (int r = 0; r < rows; r += 2) {
        for (int c = 0; c < channels; ++c) {
            XmCell& cell = cellAt(pattern, channels, r, c);
            // One number picks every field, so neighbouring cells differ. With seed 0, row 2 and
            // channel 2 give k = 4: a key-off, instrument 1, effect 4, parameter 28 and the volume
            // left as it was.
            int k = r + c + seed;
            cell.note = static_cast<std::uint8_t>(k % 5 == 4 ? xm::keyOff : 40 + k % 24);
            cell.instrument = static_cast<std::uint8_t>(1 + k % 2);
            if (k % 3 == 0) cell.volume = 0x30;
            cell.effect = static_cast<std::uint8_t>(k % 16);
            cell.parameter = static_cast<std::uint8_t>(k * 7);
        }
    }
    return pattern;
}

XmModule fullModule() {
    XmModule module = moduleOf("full", 4);
    module.orders = {0, 1, 0, 3};  // pattern 3 is named but not stored
    module.restartPosition = 1;
    // The last pattern has an empty cell list, and no order names it.
    module.patterns = {patternOf(16, 4, 0), patternOf(8, 4, 3), XmPattern{4, {}}};
    module.instruments.push_back(enveloped({sineLikeSample(256, false, 1), sineLikeSample(128, true, 2)}));
    // Instrument 2, which cells with an odd k name, has no samples; enveloped needs at least one.
    module.instruments.push_back(XmInstrument{});
    module.instruments.push_back(enveloped({sineLikeSample(100, true, 0)}));
    return module;
}

XmModule unpackedModule() {
    XmModule module = fullModule();
    module.name = "unpacked";
    module.packCells = false;
    module.linearFrequencies = false;
    return module;
}

XmModule wideModule() {
    XmModule module = moduleOf("wide", 32);
    module.orders = {0};
    module.patterns = {patternOf(4, 32, 1)};
    module.instruments.push_back(enveloped({sineLikeSample(64, false, 2)}));
    return module;
}

XmModule manySamplesModule() {
    XmModule module = moduleOf("many_samples", 1);
    module.orders = {0};
    module.patterns = {patternOf(2, 1, 0)};
    std::vector<XmSample> samples;
    // Width alternates by 2 and loop type by 3, so the first six samples cover each pairing;
    // lengths run from 8 to 23 frames.
    for (int j = 0; j < 16; ++j) samples.push_back(sineLikeSample(static_cast<std::size_t>(8 + j), j % 2 == 0, j % 3));
    module.instruments.push_back(enveloped(samples));
    return module;
}

XmModule emptyModule() {
    return moduleOf("empty", 2);
}

}  // namespace

std::vector<SeedModule> seedModules() {
    return {
        {"full", fullModule()},
        {"unpacked", unpackedModule()},
        {"wide", wideModule()},
        {"many_samples", manySamplesModule()},
        {"empty", emptyModule()},
    };
}

}  // namespace duskwind
