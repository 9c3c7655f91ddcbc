// The comparison of two renders of the same music heard side by side: 10 ms frames, each judged
// by level, spectrum and pitch, and a difference that lasts 50 ms or more in one of them is a
// fault. Small differences of ramping, interpolation or a few milliseconds of timing pass; a
// note at the wrong volume, with the wrong timbre or a quarter semitone off for 50 ms does not.
// Pure functions of the samples; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duskwind::ft2judge {

constexpr std::int32_t judgeRate = 44100;
constexpr std::size_t frameHop = 441;  // 10 ms at judgeRate
// A difference must last this many frames (50 ms) in one measure to be a fault.
constexpr int faultFrames = 5;

// The thresholds. A frame where both sides lie below silenceDb (the bound the silent cases are
// held to) is not judged; levels are compared with each side floored at levelFloorDb, so that
// silence against sound is a difference of its full size. Spectrum and pitch are judged only
// where both sides reach analysisDb.
struct Thresholds {
    double silenceDb = -40.0;
    double levelFloorDb = -60.0;
    double levelDb = 6.0;          // the largest level difference that passes
    double analysisDb = -45.0;
    double spectrumDb = 6.0;       // the largest energy-weighted band-shape difference that passes
    double pitchSemitones = 0.25;  // the smallest pitch difference that fails
};

enum class Measure { none, level, spectrum, pitch, silence, order, panLaw };
const char* measureName(Measure measure);

// One side's features for one frame.
struct FrameFeatures {
    float levelDb = 0;
    std::vector<float> bands;     // each band's share of the frame's energy (empty: not analysed)
    std::vector<float> pitchAxis; // compressed magnitudes on a log-frequency axis (empty: not analysed)
};

// What is worked out once per side, so one render can be compared with several others.
struct Features {
    std::vector<FrameFeatures> frames;
};
// mono holds the side's samples at judgeRate, full scale 1.0.
Features analyse(const std::vector<float>& mono, const Thresholds& thresholds = {});

// A frame's difference in each measure (0 where the frame was not judged in it).
struct FrameDifference {
    double levelDb = 0;       // a - b
    double spectrumDb = 0;
    double pitchSemitones = 0; // how far b lies above a
    bool judged = false;
};
FrameDifference compareFrame(const FrameFeatures& a, const FrameFeatures& b, const Thresholds& thresholds = {});

struct Verdict {
    bool pass = true;
    Measure measure = Measure::none;
    double failSeconds = 0;  // where the first fault begins
    std::string reason;      // one line, without a newline
};

// The first run of faultFrames frames or more that differ in one measure. aName and bName say
// which side is which in the reason ("left", "right").
Verdict compareSignals(const Features& a, const Features& b, const char* aName, const char* bName,
                       const Thresholds& thresholds = {});
Verdict compareSignals(const std::vector<float>& a, const std::vector<float>& b, const char* aName,
                       const char* bName, const Thresholds& thresholds = {});

// One line per frame from..to (frame indices): time, both levels, the spectrum distance and the
// pitch shift, for looking into a verdict.
std::string frameTable(const Features& a, const Features& b, std::size_t from, std::size_t to,
                       const Thresholds& thresholds = {});

// Silent: fails on the first faultFrames frames in a row whose 10 ms level lies above limitDb.
Verdict judgeSilence(const std::vector<float>& left, const std::vector<float>& right, double limitDb = -40.0);

// The RMS level in dBFS of samples [begin, end) of mono (floored at -120).
double levelDb(const std::vector<float>& mono, std::size_t begin, std::size_t end);

std::string formatSeconds(double seconds);

}  // namespace duskwind::ft2judge
