// The module builder's tones: each frame from the same expression on every platform.
#include "tools/xm_writer/module_tones.h"

#include <cmath>

#include "tools/xm_writer/module_builder.h"

namespace duskwind {

namespace {

// The chip waves' and drums' full scale in each depth.
constexpr double amplitude16 = 14000.0;
// Values in -1..1 stay within -100..100, inside the signed byte that the writer stores for 8-bit
// frames.
constexpr double amplitude8 = 100.0;
// The cycle length that sounds at the note played: 32 frames at the 8363 Hz of C-4.
constexpr int tunedCycle = 32;

// sin(2 pi turns) from a parabola with Bhaskara's correction: within 0.1 % of the sine, from
// the basic operations and floor alone.
double sineTurn(double turns) {
    // Floor, unlike truncation, also brings negative turns into 0..1: -0.25 gives 0.75, which
    // folds to 0.25 with the sign flipped, so the result is -1.
    double u = turns - std::floor(turns);
    double sign = 1.0;
    if (u >= 0.5) {
        u -= 0.5;
        sign = -1.0;
    }
    const double x = 2.0 * u;
    // The parabola y is exact at x = 0, 0.5 and 1, where the correction below vanishes. In between
    // it is too high: a twelfth of a turn gives x = 1/6 and y = 0.556, which the correction lowers
    // to 0.5, the sine of 30 degrees.
    const double y = 4.0 * x * (1.0 - x);
    return sign * (0.225 * (y * y - y) + y);
}

// The relative note that makes a cycle of this many frames sound at the note played.
std::int8_t tuningFor(int cycleFrames) {
    int note = 0;
    // Each halving or doubling is one octave: 128 frames give +24 and 8 frames give -24. Lengths
    // that are not 32 times a power of two get only whole octaves, so 48 gives +12 just as 64
    // does. The length must be at least 1, because doubling 0 never reaches 32.
    for (int frames = cycleFrames; frames > tunedCycle; frames /= 2) note += 12;
    for (int frames = cycleFrames; frames < tunedCycle; frames *= 2) note -= 12;
    return static_cast<std::int8_t>(note);
}

std::int16_t toFrame(double value, bool sixteenBit) {
    const double scaled = value * (sixteenBit ? amplitude16 : amplitude8);
    // Halves round away from zero, so a value and its negative give mirrored frames. At 16 bits
    // the value must stay within about 2.3 either way to fit.
    return static_cast<std::int16_t>(std::lround(scaled));
}

// The drums' and the noise loop's seed: the same noise on every platform.
FixedSequence noiseSequence() { return FixedSequence{0x2545F491u}; }

}  // namespace

XmSample harmonicSample(std::uint32_t frames, const HarmonicTone& tone, bool sixteenBit) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.frames.resize(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double value = 0.0;
        // The product starts with a double, so h * i is never formed in integers and cannot wrap
        // on long samples.
        for (int h = 1; h <= tone.harmonics; ++h) value += std::sin(6.283185307179586 * h * i / tone.period) / h;
        // For one harmonic of period 32 at amplitude 14000, frame 2 is 5357.57: stored as 5357
        // when shared and as 5358 otherwise. The shared form needs at least one harmonic, or it
        // would divide zero by zero.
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
        // With a peak of 64, phases 0, 8 and 15 give 0, 32 and 60, then phases 16, 17 and 31 give
        // 0, -4 and -60, so the peak itself is not reached. Multiplying before dividing keeps
        // peaks that are not multiples of 16 from losing precision at every step.
        int value = phase < 16 ? phase * peak / 16 : (32 - phase) * peak / 16 - peak;
        sample.frames.push_back(static_cast<std::int16_t>(value));
    }
    return sample;
}

XmSample rampSample(std::uint32_t frames) {
    XmSample sample;
    sample.frames.resize(frames);
    // Past frame 32767 the value wraps to -32768, so a frame's number is unique only within 65536
    // frames.
    for (std::uint32_t i = 0; i < frames; ++i) sample.frames[i] = static_cast<std::int16_t>(i);
    return sample;
}

double waveAt(Wave wave, double turns) {
    const double p = turns - std::floor(turns);
    switch (wave) {
    case Wave::square: return p < 0.5 ? 1.0 : -1.0;
    case Wave::pulse: return p < 0.25 ? 1.0 : -0.6;
    case Wave::saw: return 2.0 * p - 1.0;
    // Starts at 0, peaks at a quarter turn and is lowest at three quarters, in step with the sine;
    // pingPongCycle relies on that lowest point.
    case Wave::triangle: return p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0;
    case Wave::sine: return sineTurn(p);
    // Dividing by the sum of the weights, 1 + 0.5 + 0.25, keeps the total within -1..1.
    case Wave::organ: return (sineTurn(p) + 0.5 * sineTurn(2.0 * p) + 0.25 * sineTurn(3.0 * p)) / 1.75;
    }
    return 0.0;
}

XmSample chipCycle(Wave wave, int cycleFrames, int attackCycles, bool sixteenBit) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.relativeNote = tuningFor(cycleFrames);
    const int attackFrames = attackCycles * cycleFrames;
    for (int i = 0; i < attackFrames + cycleFrames; ++i) {
        // Taking the remainder first makes every cycle repeat exactly the same phases, so the loop
        // begins where a further attack cycle would.
        const double phase = static_cast<double>(i % cycleFrames) / cycleFrames;
        // The attack's weights add up to 1, so it cannot exceed full scale; the sine at twice the
        // phase adds an octave that the loop drops.
        const double value = i < attackFrames ? 0.8 * waveAt(wave, phase) + 0.2 * waveAt(Wave::sine, 2.0 * phase)
                                              : 0.7 * waveAt(wave, phase);
        sample.frames.push_back(toFrame(value, sixteenBit));
    }
    sample.loopType = 1;
    // Four attack cycles of 32 frames put the loop at frame 128, with 32 frames to repeat and 160
    // in all.
    sample.loopStart = static_cast<std::uint32_t>(attackFrames);
    sample.loopLength = static_cast<std::uint32_t>(cycleFrames);
    return sample;
}

XmSample pingPongCycle(Wave wave, int cycleFrames, bool sixteenBit) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.relativeNote = tuningFor(cycleFrames);
    for (int i = 0; i < cycleFrames; ++i) {
        // The phase runs from 0.75 up to 1.75 and waveAt keeps its fraction: of 32 frames, frame 0
        // is the triangle's lowest point and frame 16 its highest.
        sample.frames.push_back(toFrame(0.7 * waveAt(wave, 0.75 + static_cast<double>(i) / cycleFrames), sixteenBit));
    }
    sample.loopType = 2;
    sample.loopStart = 0;
    sample.loopLength = static_cast<std::uint32_t>(cycleFrames);
    return sample;
}

XmSample longTone(Wave wave, int cycles, int loopType) {
    XmSample sample;
    const int frames = cycles * tunedCycle;
    for (int i = 0; i < frames; ++i) {
        const double first = waveAt(wave, static_cast<double>(i) / tunedCycle);
        // This voice fits one more cycle into the same frames, so the two drift apart by a full
        // turn: over 2048 frames, 64 cycles against 65.
        const double second = waveAt(wave, static_cast<double>(i) * (cycles + 1) / frames);
        sample.frames.push_back(toFrame(0.45 * first + 0.35 * second, true));
    }
    // The first eighth is the attack, played once.
    sample.loopType = loopType;
    // Dividing before multiplying puts the loop start on a whole cycle of the first voice: 20
    // cycles start at 2 * 32 = 64 and loop 576 frames. Fewer than 8 cycles leave no attack.
    sample.loopStart = static_cast<std::uint32_t>(cycles / 8 * tunedCycle);
    sample.loopLength = static_cast<std::uint32_t>(frames) - sample.loopStart;
    return sample;
}

XmSample noiseLoop(int frames, int loopType) {
    XmSample sample;
    sample.sixteenBit = false;
    // A new sequence for each call keeps the frames independent of which samples were built
    // before.
    FixedSequence noise = noiseSequence();
    for (int i = 0; i < frames; ++i) sample.frames.push_back(toFrame(0.7 * noise.nextSigned(), false));
    sample.loopType = loopType;
    sample.loopStart = 0;
    sample.loopLength = static_cast<std::uint32_t>(frames);
    return sample;
}

XmSample kickDrum() {
    XmSample sample;
    double phase = 0.0;
    double frequency = 0.02;  // turns per frame: about 330 Hz falling to 70 Hz at C-5
    double level = 1.0;
    for (int i = 0; i < 5000; ++i) {
        sample.frames.push_back(toFrame(level * sineTurn(phase), true));
        // The phase is summed frame by frame because the frequency changes; multiplying the
        // current frequency by i would make the phase jump.
        phase += frequency;
        // Only the distance to 0.004 shrinks, so the pitch settles there instead of falling to
        // zero.
        frequency = 0.004 + (frequency - 0.004) * 0.9992;
        level *= 0.9993;
    }
    return sample;
}

XmSample snareDrum() {
    XmSample sample;
    FixedSequence noise = noiseSequence();
    double noiseLevel = 0.6;
    double toneLevel = 0.5;
    for (int i = 0; i < 4000; ++i) {
        // Noise and tone together start at no more than 1.1, or 15400 once scaled, which still
        // fits 16 bits. The tone fades faster, leaving mostly noise at the end.
        const double tone = toneLevel * sineTurn(0.012 * i);
        sample.frames.push_back(toFrame(noiseLevel * noise.nextSigned() + tone, true));
        noiseLevel *= 0.9988;
        toneLevel *= 0.998;
    }
    return sample;
}

XmSample hiHat() {
    XmSample sample;
    FixedSequence noise = noiseSequence();
    double previous = 0.0;
    double level = 0.5;
    for (int i = 0; i < 1500; ++i) {
        const double value = noise.nextSigned();
        // The difference between neighbouring noise values weakens the low frequencies. It can
        // reach 2, which the starting level of 0.5 brings back to 1.
        sample.frames.push_back(toFrame(level * (value - previous), true));
        previous = value;
        level *= 0.996;
    }
    return sample;
}

}  // namespace duskwind
