// The tools' test modules: looping tones on four channels so that every frame sounds, and the
// order list and effects that give each its known length.
#include "tests/tools/tool_modules.h"

#include <cstdint>
#include <utility>

#include "tools/xm_writer/module_builder.h"
#include "tools/xm_writer/module_tones.h"

namespace duskwind {

namespace {

// Builds small XM modules in memory, one function for each playing situation. baseModule makes the
// common part: two looping instruments from toneInstrument and a run of patterns from
// chordPattern, each rooted three semitones above the one before. The public functions then set
// the restart position, the tempo or single cells through cell(), and toolModules pairs each
// result with the file name it is written under.
constexpr int channels = 4;

XmInstrument toneInstrument(int harmonics) {
    XmSample sample = loopedSample(harmonicSample(256, HarmonicTone{256.0, harmonics, 6000.0, false}), xm::loopForward, 0, 256);
    sample.relativeNote = 24;
    return instrumentOf(sample);
}

XmCell& cell(XmPattern& pattern, int row, int channel) { return cellAt(pattern, channels, row, channel); }

// A pattern of held notes: a chord on `root` struck on row 0 and again every 8 rows.
XmPattern chordPattern(int root, int rows = 16) {
    XmPattern pattern = emptyPattern(rows, channels);
    static const int steps[channels] = {0, 4, 7, 12};
    for (int row = 0; row < rows; row += 8) {
        for (int c = 0; c < channels; ++c) {
            cell(pattern, row, c) = XmCell{static_cast<std::uint8_t>(root + steps[c]), static_cast<std::uint8_t>(1 + c % 2),
                                           xm::volumeSet(40), 0, 0};
        }
    }
    return pattern;
}

XmModule baseModule(std::vector<std::uint8_t> orders, int patterns, int rows = 16) {
    XmModule module = moduleOf("tool test", channels, 6, 125);
    module.orders = std::move(orders);
    module.instruments = {toneInstrument(3), toneInstrument(5)};
    for (int p = 0; p < patterns; ++p) module.patterns.push_back(chordPattern(37 + 3 * p, rows));
    return module;
}

}  // namespace

XmModule restartModule() {
    XmModule module = baseModule({0, 1, 2}, 3);
    module.restartPosition = 1;
    return module;
}

XmModule backwardJumpModule() {
    XmModule module = baseModule({0, 1, 2, 3}, 4);
    cell(module.patterns[2], 7, 3).effect = xm::positionJump;  // B01
    cell(module.patterns[2], 7, 3).parameter = 0x01;
    return module;
}

XmModule endingModule() { return baseModule({0, 1}, 2); }

XmModule endlessModule() {
    // A tick lasts 2.5 / 32 s, so a row takes 31 * 0.078125 = 2.42 s and the 256 * 256 rows about
    // 44 hours.
    XmModule module = baseModule(std::vector<std::uint8_t>(256, 0), 1, 256);
    module.speed = 31;
    module.bpm = 32;
    return module;
}

XmModule effectsModule() {
    XmModule module = baseModule({0, 1}, 2);
    // Whole cells are replaced, which loses no note because none of these rows is a multiple of 8.
    cell(module.patterns[0], 3, 1) = XmCell{0, 0, 0, 14, 0xC2};  // EC2 at order 0 row 3
    cell(module.patterns[1], 5, 2) = XmCell{0, 0, 0, 14, 0xC2};
    cell(module.patterns[1], 9, 0) = XmCell{0, 0, 0, 14, 0x61};  // E61 at order 1 row 9
    cell(module.patterns[0], 6, 3) = XmCell{0, 0, 0, 20, 0x03};  // K03 at order 0 row 6
    cell(module.patterns[1], 2, 3) = XmCell{0, 0, 0, 34, 0x20};  // Y at order 1 row 2
    return module;
}

XmModule seekModule() {
    XmModule module = baseModule({0, 1, 2, 3, 4, 5, 6, 7}, 8, 32);
    return module;
}

std::vector<NamedModule> toolModules() {
    return {{"restart.xm", restartModule()}, {"backjump.xm", backwardJumpModule()}, {"ending.xm", endingModule()},
            {"endless.xm", endlessModule()}, {"effects.xm", effectsModule()},       {"seek.xm", seekModule()}};
}

}  // namespace duskwind
