// The module builder's tones: each frame from the same expression on every platform.
#include "tools/xm_writer/module_tones.h"

#include <cmath>

namespace duskwind {

XmSample harmonicSample(std::uint32_t frames, const HarmonicTone& tone, bool sixteenBit) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.frames.resize(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double value = 0.0;
        for (int h = 1; h <= tone.harmonics; ++h) value += std::sin(6.283185307179586 * h * i / tone.period) / h;
        sample.frames[i] = tone.shared ? static_cast<std::int16_t>(value * tone.amplitude / tone.harmonics)
                                       : static_cast<std::int16_t>(std::lround(value * tone.amplitude));
    }
    return sample;
}

XmSample zigzagSample(std::uint32_t frames, int peak, bool sixteenBit) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    for (std::uint32_t k = 0; k < frames; ++k) {
        int phase = static_cast<int>(k % 32);
        int value = phase < 16 ? phase * peak / 16 : (32 - phase) * peak / 16 - peak;
        sample.frames.push_back(static_cast<std::int16_t>(value));
    }
    return sample;
}

XmSample rampSample(std::uint32_t frames) {
    XmSample sample;
    sample.frames.resize(frames);
    for (std::uint32_t i = 0; i < frames; ++i) sample.frames[i] = static_cast<std::int16_t>(i);
    return sample;
}

}  // namespace duskwind
