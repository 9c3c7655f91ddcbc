// Writes the module the real-time tests play: 16 channels of looped waveforms that sound from
// the first frame, with panning, volume slides and three patterns in eight orders (about 30 s).
//   play_module OUT.xm
#include <cstdint>
#include <cstdio>

#include "tools/xm_writer/module_builder.h"
#include "tools/xm_writer/module_tones.h"

using namespace duskwind;

namespace {

constexpr int channelCount = 16;
constexpr int loopFrames = 128;

// One period of a waveform with a few harmonics, so that pitch and interpolation show in the
// output; the harmonic weights differ per instrument.
XmSample waveform(int harmonics, double amplitude) {
    XmSample sample = loopedSample(harmonicSample(loopFrames, HarmonicTone{loopFrames, harmonics, amplitude, false}),
                                   xm::loopForward, 0, loopFrames);
    // A 128-frame period at C-4 sounds about 65 Hz; lift it three octaves into the audible middle.
    sample.relativeNote = 36;
    return sample;
}

XmCell& cell(XmPattern& pattern, int row, int channel) { return cellAt(pattern, channelCount, row, channel); }

XmPattern chordPattern(int root, bool slides) {
    XmPattern pattern = emptyPattern(32, channelCount);
    static const int steps[channelCount] = {0, 4, 7, 12, 16, 19, 24, 28, 3, 10, 15, 22, 5, 9, 14, 17};
    for (int channel = 0; channel < channelCount; ++channel) {
        for (int row = 0; row < pattern.rows; row += 8) {
            XmCell& c = cell(pattern, row + (channel % 4), channel);
            c.note = static_cast<std::uint8_t>(root + steps[channel] + (row / 8 == 2 ? 2 : 0));
            c.instrument = static_cast<std::uint8_t>(1 + channel % 3);
            c.volume = static_cast<std::uint8_t>(0x10 + 24 + (channel * 3) % 24);  // set volume
        }
        // Panning spread across the stereo field, set on the first row.
        XmCell& first = cell(pattern, 0, channel);
        first.effect = 8;
        first.parameter = static_cast<std::uint8_t>(channel * 255 / (channelCount - 1));
        if (slides) {
            XmCell& slide = cell(pattern, 20, channel);
            slide.effect = 10;  // A: volume slide down
            slide.parameter = 0x02;
        }
    }
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: play_module OUT.xm\n");
        return 2;
    }
    XmModule module = moduleOf("realtime test", channelCount, 6, 125);
    module.patterns = {chordPattern(25, false), chordPattern(30, true), chordPattern(22, true)};
    module.orders = {0, 1, 2, 0, 1, 2, 1, 0};
    for (int i = 0; i < 3; ++i) module.instruments.push_back(instrumentOf(waveform(1 + i * 3, 5000.0)));
    if (!writeXmFile(module, argv[1])) {
        std::fprintf(stderr, "play_module: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
