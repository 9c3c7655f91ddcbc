// The seed modules: small, each a different shape of valid XM.
#include "tools/make_fuzz_seeds/seed_modules.h"

namespace duskwind {

namespace {

XmSample sineLikeSample(std::size_t frames, bool sixteenBit, int loopType) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.loopType = loopType;
    int peak = sixteenBit ? 20000 : 100;
    for (std::size_t k = 0; k < frames; ++k) {
        int phase = static_cast<int>(k % 32);
        int value = phase < 16 ? phase * peak / 16 : (32 - phase) * peak / 16 - peak;
        sample.frames.push_back(static_cast<std::int16_t>(value));
    }
    if (loopType != 0) {
        sample.loopStart = static_cast<std::uint32_t>(frames / 4);
        sample.loopLength = static_cast<std::uint32_t>(frames / 2);
    }
    return sample;
}

XmInstrument enveloped(std::vector<XmSample> samples) {
    XmInstrument instrument;
    instrument.samples = std::move(samples);
    instrument.noteSampleMap.assign(96, 0);
    for (std::size_t n = 48; n < 96; ++n) instrument.noteSampleMap[n] = static_cast<std::uint8_t>(instrument.samples.size() - 1);
    instrument.volumeEnvelope.points = {{0, 64}, {10, 32}, {30, 48}, {60, 0}};
    instrument.volumeEnvelope.sustain = 1;
    instrument.volumeEnvelope.loopStart = 1;
    instrument.volumeEnvelope.loopEnd = 2;
    instrument.volumeEnvelope.flags = 7;
    instrument.panningEnvelope.points = {{0, 32}, {20, 0}};
    instrument.panningEnvelope.flags = 1;
    instrument.vibratoType = 1;
    instrument.vibratoSweep = 8;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 10;
    instrument.fadeout = 300;
    return instrument;
}

XmPattern patternOf(int rows, int channels, int seed) {
    XmPattern pattern;
    pattern.rows = rows;
    pattern.cells.resize(static_cast<std::size_t>(rows * channels));
    for (int r = 0; r < rows; r += 2) {
        for (int c = 0; c < channels; ++c) {
            XmCell& cell = pattern.cells[static_cast<std::size_t>(r * channels + c)];
            int k = r + c + seed;
            cell.note = static_cast<std::uint8_t>(k % 5 == 4 ? 97 : 40 + k % 24);
            cell.instrument = static_cast<std::uint8_t>(1 + k % 2);
            if (k % 3 == 0) cell.volume = 0x30;
            cell.effect = static_cast<std::uint8_t>(k % 16);
            cell.parameter = static_cast<std::uint8_t>(k * 7);
        }
    }
    return pattern;
}

XmModule fullModule() {
    XmModule module;
    module.name = "full";
    module.channels = 4;
    module.orders = {0, 1, 0, 3};  // pattern 3 is named but not stored
    module.restartPosition = 1;
    module.patterns = {patternOf(16, 4, 0), patternOf(8, 4, 3), XmPattern{4, {}}};
    module.instruments.push_back(enveloped({sineLikeSample(256, false, 1), sineLikeSample(128, true, 2)}));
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
    XmModule module;
    module.name = "wide";
    module.channels = 32;
    module.orders = {0};
    module.patterns = {patternOf(4, 32, 1)};
    module.instruments.push_back(enveloped({sineLikeSample(64, false, 2)}));
    return module;
}

XmModule manySamplesModule() {
    XmModule module;
    module.name = "many_samples";
    module.channels = 1;
    module.orders = {0};
    module.patterns = {patternOf(2, 1, 0)};
    std::vector<XmSample> samples;
    for (int j = 0; j < 16; ++j) samples.push_back(sineLikeSample(static_cast<std::size_t>(8 + j), j % 2 == 0, j % 3));
    module.instruments.push_back(enveloped(samples));
    return module;
}

XmModule emptyModule() {
    XmModule module;
    module.name = "empty";
    module.channels = 2;
    return module;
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
