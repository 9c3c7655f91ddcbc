// Synthesises the song's instruments: drums from noise and swept sines, pitched voices as
// additive single- and multi-cycle waves, with their envelopes, fade-outs and auto-vibrato.
//
// Tuning: a cell's C-4 plays a sample at 8363 Hz times 2^(relativeNote / 12). A wave whose cycle
// is 32 frames (relativeNote 0), 64 (+12) or 128 (+24) then sounds at 8363 / 32 Hz for C-4, the
// same pitch for every instrument; one-shot pitched samples are made at the rate they are played
// at for C-4, with that fundamental.
#include "tools/gen_song/intro_song.h"

#include "tools/gen_song/portable_math.h"

namespace duskwind {

namespace {

constexpr double twoPi = 2.0 * portablePi;
constexpr double cFrequency = 8363.0 / 32.0;

double playbackRate(int relativeNote) { return 8363.0 * portablePow2(relativeNote / 12.0); }

double absOf(double v) { return v < 0 ? -v : v; }

// Scales the values so that the largest magnitude becomes `peak`, rounded to the nearest integer.
std::vector<std::int16_t> normalised(const std::vector<double>& values, double peak) {
    double largest = 0.0;
    for (double v : values) largest = absOf(v) > largest ? absOf(v) : largest;
    double scale = largest > 0.0 ? peak / largest : 0.0;
    std::vector<std::int16_t> frames;
    frames.reserve(values.size());
    for (double v : values) {
        double scaled = v * scale;
        double rounded = scaled < 0 ? -static_cast<double>(static_cast<std::int64_t>(-scaled + 0.5))
                                    : static_cast<double>(static_cast<std::int64_t>(scaled + 0.5));
        frames.push_back(static_cast<std::int16_t>(rounded));
    }
    return frames;
}

// One-pole low-pass coefficient for a corner frequency at a sample rate.
double lowPassCoefficient(double corner, double rate) { return 1.0 - portableExp(-twoPi * corner / rate); }

// A soft saturation that keeps small values and rounds off peaks.
double saturate(double v) { return v / (1.0 + 0.35 * absOf(v)); }

XmInstrument oneSampleInstrument(const char* name, XmSample sample) {
    XmInstrument instrument;
    instrument.name = name;
    sample.name = name;
    instrument.samples.push_back(sample);
    instrument.noteSampleMap.assign(96, 0);
    return instrument;
}

XmEnvelope envelope(std::vector<XmEnvelopePoint> points, std::uint8_t flags, std::uint8_t sustain = 0,
                    std::uint8_t loopStart = 0, std::uint8_t loopEnd = 0) {
    XmEnvelope result;
    result.points = points;
    result.flags = flags;
    result.sustain = sustain;
    result.loopStart = loopStart;
    result.loopEnd = loopEnd;
    return result;
}

constexpr std::uint8_t envelopeOn = 1;
constexpr std::uint8_t envelopeSustain = 2;
constexpr std::uint8_t envelopeLoop = 4;

// Kick: a sine falling from about 155 Hz to 45 Hz with a short click, gently saturated.
XmInstrument makeKick() {
    const int relative = 17;
    double rate = playbackRate(relative);
    int length = static_cast<int>(rate * 0.34);
    NoiseState noise{0x4B1C0001u};
    std::vector<double> values;
    double phase = 0.0;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double frequency = 45.0 + 110.0 * portableExp(-t / 0.03);
        phase += twoPi * frequency / rate;
        double body = portableSin(phase) * portableExp(-t / 0.13) * (t < 0.001 ? t / 0.001 : 1.0);
        double click = noiseValue(&noise) * portableExp(-t / 0.0015) * 0.4;
        values.push_back(saturate(2.2 * body + click));
    }
    XmSample sample;
    sample.frames = normalised(values, 30000.0);
    sample.relativeNote = relative;
    sample.volume = 64;
    return oneSampleInstrument("kick", sample);
}

// Snare: two damped tones under band-limited noise with a longer tail.
XmInstrument makeSnare() {
    const int relative = 17;
    double rate = playbackRate(relative);
    int length = static_cast<int>(rate * 0.3);
    NoiseState noise{0x5A4E0002u};
    double low = 0.0;
    double high = 0.0;
    double aLow = lowPassCoefficient(7000.0, rate);
    double aHigh = lowPassCoefficient(900.0, rate);
    std::vector<double> values;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double n = noiseValue(&noise);
        low += aLow * (n - low);
        high += aHigh * (low - high);
        double band = low - high;
        double tone = 0.55 * portableSin(twoPi * 185.0 * t) * portableExp(-t / 0.045) +
                      0.3 * portableSin(twoPi * 330.0 * t) * portableExp(-t / 0.03);
        double attack = t < 0.0015 ? t / 0.0015 : 1.0;
        values.push_back(attack * (tone + 1.4 * band * portableExp(-t / 0.075)));
    }
    XmSample sample;
    sample.frames = normalised(values, 29000.0);
    sample.relativeNote = relative;
    sample.volume = 64;
    return oneSampleInstrument("snare", sample);
}

// High metallic noise shared by the hat and the cymbal: noise plus six square waves at
// inharmonic frequencies, high-passed twice.
std::vector<double> metalNoise(int length, double rate, std::uint32_t seed) {
    static const double partials[] = {317.0, 465.0, 541.0, 753.0, 812.0, 1209.0};
    NoiseState noise{seed};
    std::vector<double> values;
    double lowA = 0.0;
    double lowB = 0.0;
    double a = lowPassCoefficient(6000.0, rate);
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double metal = 0.0;
        for (double f : partials) {
            double cycles = f * 2.0 * t;
            double within = cycles - static_cast<double>(static_cast<std::int64_t>(cycles));
            metal += within < 0.5 ? 1.0 : -1.0;
        }
        double x = 0.5 * noiseValue(&noise) + 0.08 * metal;
        lowA += a * (x - lowA);
        double first = x - lowA;
        lowB += a * (first - lowB);
        values.push_back(first - lowB);
    }
    return values;
}

// Closed hat: 8-bit, a short burst of the metallic noise.
XmInstrument makeHat() {
    const int relative = 24;
    double rate = playbackRate(relative);
    int length = static_cast<int>(rate * 0.09);
    std::vector<double> values = metalNoise(length, rate, 0x4A740003u);
    for (int i = 0; i < length; ++i) values[static_cast<std::size_t>(i)] *= portableExp(-(i / rate) / 0.02);
    XmSample sample;
    sample.sixteenBit = false;
    sample.frames = normalised(values, 120.0);
    sample.relativeNote = relative;
    sample.volume = 48;
    sample.panning = 150;
    return oneSampleInstrument("hat", sample);
}

// An 8-bit sample that loops forward over the first `loop` of `blend` + `loop` raw values. The
// last frames of the loop lead into its first ones: the start is blended with what follows the
// end, so the jump back is seamless.
XmSample seamlessEightBitLoop(const std::vector<double>& raw, int loop, int blend, double peak, int relative,
                              std::uint8_t volume) {
    std::vector<double> values(raw.begin(), raw.begin() + loop);
    for (int i = 0; i < blend; ++i) {
        double w = static_cast<double>(i) / blend;
        values[static_cast<std::size_t>(i)] =
            raw[static_cast<std::size_t>(i)] * w + raw[static_cast<std::size_t>(loop + i)] * (1.0 - w);
    }
    XmSample sample;
    sample.sixteenBit = false;
    sample.frames = normalised(values, peak);
    sample.loopType = 1;
    sample.loopStart = 0;
    sample.loopLength = static_cast<std::uint32_t>(loop);
    sample.relativeNote = static_cast<std::int8_t>(relative);
    sample.volume = volume;
    return sample;
}

// Cymbal: 8-bit, the metallic noise as one forward loop; the volume envelope shapes the crash
// and the fade-out ends it after a key off. Played high and short it is the open hat.
XmInstrument makeCymbal() {
    const int relative = 24;
    double rate = playbackRate(relative);
    const int loop = 16384;
    const int blend = 1024;
    std::vector<double> raw = metalNoise(loop + blend, rate, 0xC7A50004u);
    XmInstrument instrument =
        oneSampleInstrument("cymbal", seamlessEightBitLoop(raw, loop, blend, 110.0, relative, 44));
    instrument.volumeEnvelope = envelope({{0, 64}, {3, 44}, {20, 24}, {70, 8}, {150, 0}}, envelopeOn);
    instrument.fadeout = 1200;
    return instrument;
}

// Bass: a saw of 128-frame cycles whose upper harmonics die away over the first 24 cycles (a
// plucked, closing filter); the last cycle loops forward. A sine an octave down adds weight.
XmInstrument makeBass() {
    const int cycle = 128;
    const int cycles = 25;
    const int harmonics = 40;
    std::vector<double> values;
    for (int i = 0; i < cycle * cycles; ++i) {
        int held = i < cycle * (cycles - 1) ? i : cycle * (cycles - 1) + (i % cycle);
        double closing = static_cast<double>(held) / (cycle * (cycles - 1));
        double damping = 0.04 + 0.32 * closing;
        double phase = twoPi * (i % cycle) / cycle;
        double v = 0.0;
        for (int n = 1; n <= harmonics; ++n) v += portableSin(phase * n) * portableExp(-(n - 1) * damping) / n;
        v += 0.6 * portableSin(phase);
        values.push_back(v);
    }
    XmSample sample;
    sample.frames = normalised(values, 30000.0);
    sample.loopType = 1;
    sample.loopStart = static_cast<std::uint32_t>(cycle * (cycles - 1));
    sample.loopLength = cycle;
    sample.relativeNote = 24;
    sample.volume = 36;
    XmInstrument instrument = oneSampleInstrument("bass", sample);
    instrument.volumeEnvelope = envelope({{0, 64}, {6, 54}, {30, 44}}, envelopeOn | envelopeSustain, 2);
    instrument.fadeout = 2400;
    return instrument;
}

// Pad: three detuned saw-like voices of 95, 96 and 97 cycles in 6144 frames (64-frame cycle),
// made of cosines only. Every partial is then symmetric about both ends of the sample, so the
// ping-pong loop over the whole sample turns round without a seam; the signs of the partials are
// drawn at random to keep the peaks low.
XmInstrument makePad() {
    const int length = 6144;
    const int copies[] = {95, 96, 97};
    const int harmonics = 14;
    NoiseState noise{0x9AD00006u};
    double signs[3][harmonics + 1];
    for (auto& copy : signs) {
        for (double& sign : copy) sign = (nextNoise(&noise) & 0x100u) ? 1.0 : -1.0;
    }
    std::vector<double> values;
    for (int i = 0; i < length; ++i) {
        double v = 0.0;
        for (int c = 0; c < 3; ++c) {
            for (int n = 1; n <= harmonics; ++n) {
                double cyclesDone = static_cast<double>(copies[c]) * n * i / length;
                double within = cyclesDone - static_cast<double>(static_cast<std::int64_t>(cyclesDone));
                double weight = portableExp(-(n - 1) * 0.22) / n;
                v += signs[c][n] * weight * portableCos(twoPi * within);
            }
        }
        values.push_back(v);
    }
    XmSample sample;
    sample.frames = normalised(values, 28000.0);
    sample.loopType = 2;
    sample.loopStart = 0;
    sample.loopLength = length;
    sample.relativeNote = 12;
    sample.volume = 30;
    XmInstrument instrument = oneSampleInstrument("pad", sample);
    instrument.volumeEnvelope = envelope({{0, 0}, {14, 64}, {50, 50}}, envelopeOn | envelopeSustain, 2);
    instrument.panningEnvelope = envelope({{0, 32}, {60, 44}, {180, 20}, {240, 32}}, envelopeOn | envelopeLoop, 0, 0, 3);
    instrument.fadeout = 700;
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 60;
    instrument.vibratoDepth = 2;
    instrument.vibratoRate = 5;
    return instrument;
}

// Lead: a band-limited pulse whose width sways over 32 cycles of 64 frames, looped forward; a
// delayed auto-vibrato sings on held notes.
XmInstrument makeLead() {
    const int cycle = 64;
    const int length = cycle * 32;
    const int harmonics = 24;
    std::vector<double> values;
    for (int i = 0; i < length; ++i) {
        double width = 0.5 + 0.2 * portableSin(twoPi * i / length);
        double phase = twoPi * (i % cycle) / cycle;
        double v = 0.0;
        for (int n = 1; n <= harmonics; ++n) {
            double amplitude = portableSin(n * portablePi * width) / n * portableExp(-(n - 1) * 0.09);
            v += amplitude * portableCos(phase * n);
        }
        v += 0.25 * portableSin(phase);
        values.push_back(v);
    }
    XmSample sample;
    sample.frames = normalised(values, 28000.0);
    sample.loopType = 1;
    sample.loopStart = 0;
    sample.loopLength = length;
    sample.relativeNote = 12;
    sample.volume = 40;
    XmInstrument instrument = oneSampleInstrument("lead", sample);
    instrument.volumeEnvelope = envelope({{0, 24}, {2, 64}, {14, 48}}, envelopeOn | envelopeSustain, 2);
    instrument.fadeout = 1400;
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 36;
    instrument.vibratoDepth = 5;
    instrument.vibratoRate = 12;
    return instrument;
}

// Chip: an 8-bit square of 32 frames, looped forward, with a plucked envelope; the arpeggio
// effect turns single notes into chords.
XmInstrument makeChip() {
    std::vector<double> values;
    for (int i = 0; i < 32; ++i) values.push_back(i < 16 ? 1.0 : -1.0);
    XmSample sample;
    sample.sixteenBit = false;
    sample.frames = normalised(values, 80.0);
    sample.loopType = 1;
    sample.loopStart = 0;
    sample.loopLength = 32;
    sample.relativeNote = 0;
    sample.volume = 32;
    XmInstrument instrument = oneSampleInstrument("chip", sample);
    instrument.volumeEnvelope = envelope({{0, 64}, {3, 44}, {14, 22}, {40, 0}}, envelopeOn);
    instrument.fadeout = 4000;
    return instrument;
}

// Bell: two-operator FM with a ratio of 3.5 and a fading index, one shot.
XmInstrument makeBell() {
    const int relative = 12;
    double rate = playbackRate(relative);
    int length = static_cast<int>(rate * 0.9);
    std::vector<double> values;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double index = 2.4 * portableExp(-t / 0.25);
        double modulator = portableSin(twoPi * cFrequency * 3.5 * t);
        double attack = t < 0.002 ? t / 0.002 : 1.0;
        values.push_back(attack * portableSin(twoPi * cFrequency * t + index * modulator) * portableExp(-t / 0.35));
    }
    XmSample sample;
    sample.frames = normalised(values, 28000.0);
    sample.relativeNote = relative;
    sample.volume = 36;
    return oneSampleInstrument("bell", sample);
}

// Tom: a sine that drops a little in pitch, with a soft noise attack.
XmInstrument makeTom() {
    const int relative = 12;
    double rate = playbackRate(relative);
    int length = static_cast<int>(rate * 0.42);
    NoiseState noise{0x70A00010u};
    std::vector<double> values;
    double phase = 0.0;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        double frequency = cFrequency / 2.0 * (1.0 + 0.5 * portableExp(-t / 0.04));
        phase += twoPi * frequency / rate;
        double body = portableSin(phase) * portableExp(-t / 0.16);
        values.push_back(saturate(1.6 * body + 0.25 * noiseValue(&noise) * portableExp(-t / 0.004)));
    }
    XmSample sample;
    sample.frames = normalised(values, 29000.0);
    sample.relativeNote = relative;
    sample.volume = 48;
    return oneSampleInstrument("tom", sample);
}

// Wind: 8-bit band-passed noise as a seamless forward loop; its volume envelope loops in gusts
// and its panning envelope drifts from side to side.
XmInstrument makeWind() {
    const int relative = 12;
    double rate = playbackRate(relative);
    const int loop = 8192;
    const int blend = 1024;
    NoiseState noise{0x3141D011u};
    double low = 0.0;
    double lower = 0.0;
    double high = 0.0;
    double aLow = lowPassCoefficient(1400.0, rate);
    double aHigh = lowPassCoefficient(300.0, rate);
    std::vector<double> raw;
    for (int i = 0; i < loop + blend; ++i) {
        double n = noiseValue(&noise);
        low += aLow * (n - low);
        lower += aLow * (low - lower);
        high += aHigh * (lower - high);
        raw.push_back(lower - high);
    }
    XmInstrument instrument =
        oneSampleInstrument("wind", seamlessEightBitLoop(raw, loop, blend, 118.0, relative, 40));
    instrument.volumeEnvelope =
        envelope({{0, 0}, {40, 44}, {80, 22}, {120, 56}, {170, 30}}, envelopeOn | envelopeLoop, 0, 1, 4);
    instrument.panningEnvelope = envelope({{0, 14}, {90, 50}, {180, 14}}, envelopeOn | envelopeLoop, 0, 0, 2);
    instrument.fadeout = 500;
    return instrument;
}

}  // namespace

std::vector<XmInstrument> synthesiseIntroInstruments() {
    return {makeKick(), makeSnare(), makeHat(),  makeCymbal(), makeBass(), makePad(),
            makeLead(), makeChip(),  makeBell(), makeTom(),    makeWind()};
}

}  // namespace duskwind
