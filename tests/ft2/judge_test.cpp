// The case judge's comparison on made signals: what it must let through (small level, timing and
// interpolation differences, short glitches) and what it must catch (50 ms of a level, spectrum
// or pitch difference), with where the fault begins.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tools/ft2judge/signal_compare.h"

using namespace duskwind::ft2judge;

namespace {

constexpr double seconds = 1.0;
constexpr std::size_t length = static_cast<std::size_t>(seconds * judgeRate);

// A tone of a few harmonics at the frequency (in Hz) given for each sample's time, at -10 dBFS
// or so; the phase follows the frequency, so a change of pitch has no jump.
std::vector<float> tone(const std::function<double(double)>& frequency, bool harmonics = true, double gain = 0.3) {
    std::vector<float> out(length);
    double phase = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / judgeRate;
        phase += 2.0 * std::numbers::pi * frequency(t) / judgeRate;
        double v = std::sin(phase);
        if (harmonics) v += 0.5 * std::sin(2 * phase) + 0.33 * std::sin(3 * phase) + 0.25 * std::sin(4 * phase);
        out[i] = static_cast<float>(gain * v);
    }
    return out;
}

// 330 Hz, then 440 Hz from half a second.
double melody(double t) { return t < 0.5 ? 330.0 : 440.0; }

double semitones(double s) { return std::exp2(s / 12.0); }

std::vector<float> scaled(std::vector<float> x, double db) {
    for (float& v : x) v = static_cast<float>(v * std::pow(10.0, db / 20.0));
    return x;
}

std::vector<float> silenced(std::vector<float> x, double from, double ms) {
    const auto begin = static_cast<std::size_t>(from * judgeRate);
    const auto end = begin + static_cast<std::size_t>(ms * judgeRate / 1000.0);
    for (std::size_t i = begin; i < end && i < x.size(); ++i) x[i] = 0;
    return x;
}

std::vector<float> delayed(const std::vector<float>& x, double ms) {
    std::vector<float> out(x.size(), 0.0f);
    const auto by = static_cast<std::size_t>(ms * judgeRate / 1000.0);
    for (std::size_t i = by; i < x.size(); ++i) out[i] = x[i - by];
    return out;
}

// Two-tap averaging: a mild low-pass, as one interpolation differs from another.
std::vector<float> smoothed(const std::vector<float>& x) {
    std::vector<float> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = 0.5f * (x[i] + (i > 0 ? x[i - 1] : 0.0f));
    return out;
}

struct Alteration {
    const char* what;
    std::function<std::vector<float>(const std::vector<float>&)> alter;
    bool passes;
    Measure measure;   // of the fault, when it fails
    double faultAt;    // seconds, when it fails
};

TEST(SignalCompare, LetsThroughSmallDifferencesAndCatchesFaults) {
    const std::vector<float> reference = tone(melody);
    const Alteration alterations[] = {
        {"the same", [](const auto& x) { return x; }, true, Measure::none, 0},
        {"4 dB quieter", [](const auto& x) { return scaled(x, -4); }, true, Measure::none, 0},
        {"8 dB quieter", [](const auto& x) { return scaled(x, -8); }, false, Measure::level, 0.0},
        {"30 ms of silence", [](const auto& x) { return silenced(x, 0.4, 30); }, true, Measure::none, 0},
        {"60 ms of silence", [](const auto& x) { return silenced(x, 0.4, 60); }, false, Measure::level, 0.4},
        {"3 ms late", [](const auto& x) { return delayed(x, 3); }, true, Measure::none, 0},
        {"smoothed", [](const auto& x) { return smoothed(x); }, true, Measure::none, 0},
        {"0.1 semitone sharp", [](const auto&) { return tone([](double t) { return melody(t) * semitones(0.1); }); },
         true, Measure::none, 0},
        {"0.3 semitone sharp", [](const auto&) { return tone([](double t) { return melody(t) * semitones(0.3); }); },
         false, Measure::pitch, 0.0},
        {"a semitone flat from 0.7 s",
         [](const auto&) { return tone([](double t) { return t < 0.7 ? melody(t) : melody(t) * semitones(-1); }); },
         false, Measure::pitch, 0.7},
        {"a fourth sharp", [](const auto&) { return tone([](double t) { return melody(t) * semitones(5); }); },
         false, Measure::spectrum, 0.0},
        {"an octave low", [](const auto&) { return tone([](double t) { return melody(t) / 2; }); }, false,
         Measure::spectrum, 0.0},
        {"a pure tone instead", [](const auto&) { return tone(melody, false, 0.43); }, false, Measure::spectrum, 0.0},
    };
    for (const Alteration& a : alterations) {
        SCOPED_TRACE(a.what);
        const Verdict v = compareSignals(reference, a.alter(reference), "left", "right");
        EXPECT_EQ(v.pass, a.passes) << v.reason;
        if (!a.passes) {
            EXPECT_EQ(v.measure, a.measure) << v.reason;
            // The fault is found where it begins, give or take the analysis window.
            EXPECT_NEAR(v.failSeconds, a.faultAt, 0.05) << v.reason;
        }
    }
}

TEST(SignalCompare, BothSidesNearSilenceAreNotJudged) {
    const std::vector<float> quiet = tone(melody, true, 0.003);  // about -50 dBFS
    EXPECT_TRUE(compareSignals(quiet, std::vector<float>(length, 0.0f), "left", "right").pass);
    const std::vector<float> louder = tone(melody, true, 0.03);  // about -30 dBFS against silence
    EXPECT_FALSE(compareSignals(louder, std::vector<float>(length, 0.0f), "left", "right").pass);
}

TEST(SignalCompare, SilenceFailsOnFiftyMillisecondsAboveTheBound) {
    const std::vector<float> none(length, 0.0f);
    EXPECT_TRUE(judgeSilence(tone(melody, true, 0.005), none).pass);  // below -40 dBFS throughout
    const std::vector<float> burst = tone(melody, true, 0.3);
    std::vector<float> shortBurst(length, 0.0f), longBurst(length, 0.0f);
    for (std::size_t i = 0; i < judgeRate * 30 / 1000; ++i) shortBurst[judgeRate / 2 + i] = burst[i];
    for (std::size_t i = 0; i < judgeRate * 70 / 1000; ++i) longBurst[judgeRate / 2 + i] = burst[i];
    EXPECT_TRUE(judgeSilence(shortBurst, none).pass);
    const Verdict v = judgeSilence(none, longBurst);
    EXPECT_FALSE(v.pass);
    EXPECT_NEAR(v.failSeconds, 0.5, 0.011);
}

}  // namespace
