// The frame measures and the run rule of the comparison.
//
// level: RMS over 20 ms centred on the frame, so a low note's period does not make it flicker.
// spectrum: a 1024-frame Hann window (23 ms) cut into third-octave bands from 100 Hz up; each
//   band's share of the energy, compared as the energy-weighted mean of the bands' dB
//   differences. The shares make it blind to level, which the level measure covers.
// pitch: a 2048-frame Hann window zero-padded to 4096, its magnitudes (square-rooted, so that
//   the harmonics count beside the strongest partial) on a log-frequency axis of 1/16 semitone
//   from 100 Hz to 8 kHz. The shift of one side along that axis that best matches the other is
//   the pitch difference; it counts only when it matches clearly better than no shift, so noise
//   and unrelated sounds are left to the spectrum measure. Works for chords as for single notes.
// The FFT is a plain radix-2 transform of our own: a few hundred frames per second of audio
// need no more.
#include "tools/ft2judge/signal_compare.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <numbers>

namespace duskwind::ft2judge {

namespace {

constexpr std::size_t levelWindow = 882;
constexpr std::size_t spectrumWindow = 1024;
constexpr std::size_t pitchWindow = 2048;
constexpr std::size_t pitchFft = 4096;
constexpr double pitchLowHz = 100.0;
constexpr double pitchHighHz = 8000.0;
constexpr int stepsPerSemitone = 16;
constexpr int largestShift = 3 * stepsPerSemitone;  // beyond three semitones the spectrum differs anyway
// A shift counts only when it matches this much better (correlation) than none, and well.
constexpr double shiftGain = 0.03;
constexpr double shiftMatch = 0.6;

// A complex FFT in place on separate real and imaginary parts, for a power-of-two size, with
// the twiddles of each size worked out once (complex multiplies written out: the library's
// carry checks for infinities that cannot occur here).
struct Fft {
    std::size_t n;
    std::vector<double> cosines, sines;  // of -2 pi k / n
    std::vector<std::size_t> reversed;

    explicit Fft(std::size_t size) : n(size), cosines(size / 2), sines(size / 2), reversed(size) {
        for (std::size_t k = 0; k < n / 2; ++k) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
            cosines[k] = std::cos(angle);
            sines[k] = std::sin(angle);
        }
        for (std::size_t i = 1, j = 0; i < n; ++i) {
            std::size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1) j ^= bit;
            j ^= bit;
            reversed[i] = j;
        }
    }

    void run(double* re, double* im) const {
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t j = reversed[i];
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
        }
        for (std::size_t length = 2; length <= n; length <<= 1) {
            const std::size_t half = length / 2;
            const std::size_t stride = n / length;
            for (std::size_t i = 0; i < n; i += length) {
                for (std::size_t k = 0; k < half; ++k) {
                    const double c = cosines[k * stride];
                    const double s = sines[k * stride];
                    const std::size_t a = i + k;
                    const std::size_t b = a + half;
                    const double vr = re[b] * c - im[b] * s;
                    const double vi = re[b] * s + im[b] * c;
                    re[b] = re[a] - vr;
                    im[b] = im[a] - vi;
                    re[a] += vr;
                    im[a] += vi;
                }
            }
        }
    }
};

std::vector<double> hann(std::size_t n) {
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    }
    return w;
}

// Magnitudes (bins 0..fftSize/2-1) of the windowed samples centred on centre, zeros outside the
// signal: the real input packed into a half-size complex transform and unpacked.
std::vector<double> magnitudes(const std::vector<float>& mono, std::size_t centre, const std::vector<double>& window,
                               std::size_t fftSize) {
    static thread_local std::vector<double> x;
    x.assign(fftSize, 0.0);
    const std::size_t n = window.size();
    const long long first = static_cast<long long>(centre) - static_cast<long long>(n / 2);
    for (std::size_t i = 0; i < n; ++i) {
        const long long at = first + static_cast<long long>(i);
        if (at >= 0 && at < static_cast<long long>(mono.size())) {
            x[i] = window[i] * static_cast<double>(mono[static_cast<std::size_t>(at)]);
        }
    }
    const std::size_t m = fftSize / 2;
    static thread_local std::unique_ptr<Fft> half;
    if (half == nullptr || half->n != m) half = std::make_unique<Fft>(m);
    static thread_local std::unique_ptr<Fft> full;
    if (full == nullptr || full->n != fftSize) full = std::make_unique<Fft>(fftSize);
    std::vector<double> re(m), im(m);
    for (std::size_t k = 0; k < m; ++k) {
        re[k] = x[2 * k];
        im[k] = x[2 * k + 1];
    }
    half->run(re.data(), im.data());
    std::vector<double> out(m);
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t j = (m - k) % m;
        // Even and odd parts of the packed input's spectrum.
        const double er = 0.5 * (re[k] + re[j]);
        const double ei = 0.5 * (im[k] - im[j]);
        const double orr = 0.5 * (im[k] + im[j]);
        const double oi = -0.5 * (re[k] - re[j]);
        const double c = full->cosines[k];
        const double s = full->sines[k];
        const double xr = er + orr * c - oi * s;
        const double xi = ei + orr * s + oi * c;
        out[k] = std::sqrt(xr * xr + xi * xi);
    }
    return out;
}

// Band edges in bins of the spectrum window: below 100 Hz, then third octaves up to the top, each
// at least one bin wide.
std::vector<std::size_t> bandEdges() {
    const double binHz = static_cast<double>(judgeRate) / static_cast<double>(pitchFft);
    std::vector<std::size_t> edges{1};
    for (double hz = 100.0; hz < 16000.0; hz *= std::cbrt(2.0)) {
        const auto bin = static_cast<std::size_t>(std::lround(hz / binHz));
        if (bin > edges.back()) edges.push_back(bin);
    }
    edges.push_back(pitchFft / 2);
    return edges;
}

struct Analyser {
    std::vector<double> spectrumHann = hann(spectrumWindow);
    std::vector<double> pitchHann = hann(pitchWindow);
    std::vector<std::size_t> edges = bandEdges();
    // For each point of the pitch axis, its place in the FFT's bins.
    std::vector<double> axisBins;

    Analyser() {
        const double binHz = static_cast<double>(judgeRate) / static_cast<double>(pitchFft);
        const int points = static_cast<int>(std::floor(12.0 * stepsPerSemitone * std::log2(pitchHighHz / pitchLowHz)));
        for (int i = 0; i < points; ++i) {
            axisBins.push_back(pitchLowHz * std::exp2(static_cast<double>(i) / (12.0 * stepsPerSemitone)) / binHz);
        }
    }
};

const Analyser& analyser() {
    static const Analyser instance;
    return instance;
}

// Pearson correlations of a[i] and b[i + shift] where both exist, for every shift within
// largestShift, the sums over each overlap taken from running sums.
std::vector<double> shiftCorrelations(const std::vector<float>& a, const std::vector<float>& b) {
    const int n = static_cast<int>(a.size());
    std::vector<double> sumA(static_cast<std::size_t>(n) + 1, 0.0), sumAA(sumA), sumB(sumA), sumBB(sumA);
    for (int i = 0; i < n; ++i) {
        const double x = a[static_cast<std::size_t>(i)];
        const double y = b[static_cast<std::size_t>(i)];
        sumA[static_cast<std::size_t>(i) + 1] = sumA[static_cast<std::size_t>(i)] + x;
        sumAA[static_cast<std::size_t>(i) + 1] = sumAA[static_cast<std::size_t>(i)] + x * x;
        sumB[static_cast<std::size_t>(i) + 1] = sumB[static_cast<std::size_t>(i)] + y;
        sumBB[static_cast<std::size_t>(i) + 1] = sumBB[static_cast<std::size_t>(i)] + y * y;
    }
    std::vector<double> c(2 * largestShift + 1, 0.0);
    for (int shift = -largestShift; shift <= largestShift; ++shift) {
        const int lo = std::max(0, -shift);
        const int hi = std::min(n, n - shift);
        if (hi - lo < 16) continue;
        float dot = 0;
        const float* pa = a.data() + lo;
        const float* pb = b.data() + lo + shift;
        for (int i = 0; i < hi - lo; ++i) dot += pa[i] * pb[i];
        const auto ulo = static_cast<std::size_t>(lo), uhi = static_cast<std::size_t>(hi);
        const auto blo = static_cast<std::size_t>(lo + shift), bhi = static_cast<std::size_t>(hi + shift);
        const double count = hi - lo;
        const double sa = sumA[uhi] - sumA[ulo], saa = sumAA[uhi] - sumAA[ulo];
        const double sb = sumB[bhi] - sumB[blo], sbb = sumBB[bhi] - sumBB[blo];
        const double va = saa - sa * sa / count;
        const double vb = sbb - sb * sb / count;
        if (va <= 0 || vb <= 0) continue;
        c[static_cast<std::size_t>(shift + largestShift)] = (static_cast<double>(dot) - sa * sb / count) / std::sqrt(va * vb);
    }
    return c;
}

std::string formatDb(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", db);
    return text;
}

}  // namespace

const char* measureName(Measure measure) {
    switch (measure) {
    case Measure::none: return "none";
    case Measure::level: return "level";
    case Measure::spectrum: return "spectrum";
    case Measure::pitch: return "pitch";
    case Measure::silence: return "silence";
    case Measure::order: return "order";
    case Measure::panLaw: return "pan law";
    }
    return "?";
}

std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

double levelDb(const std::vector<float>& mono, std::size_t begin, std::size_t end) {
    end = std::min(end, mono.size());
    if (begin >= end) return -120.0;
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(mono[i]) * static_cast<double>(mono[i]);
    const double mean = sum / static_cast<double>(end - begin);
    return std::max(-120.0, 10.0 * std::log10(mean + 1e-30));
}

Features analyse(const std::vector<float>& mono, const Thresholds& thresholds) {
    const Analyser& an = analyser();
    Features features;
    const std::size_t count = (mono.size() + frameHop - 1) / frameHop;
    features.frames.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        FrameFeatures& f = features.frames[k];
        const std::size_t centre = k * frameHop + frameHop / 2;
        const std::size_t begin = centre > levelWindow / 2 ? centre - levelWindow / 2 : 0;
        f.levelDb = static_cast<float>(levelDb(mono, begin, centre + levelWindow / 2));
        if (f.levelDb < thresholds.analysisDb) continue;

        const std::vector<double> fine = magnitudes(mono, centre, an.pitchHann, pitchFft);
        const std::vector<double>& spectrum = fine;
        double total = 0;
        std::vector<double> energy(an.edges.size() - 1, 0.0);
        for (std::size_t b = 0; b + 1 < an.edges.size(); ++b) {
            for (std::size_t i = an.edges[b]; i < an.edges[b + 1]; ++i) energy[b] += spectrum[i] * spectrum[i];
            total += energy[b];
        }
        if (total <= 0) continue;
        f.bands.resize(energy.size());
        for (std::size_t b = 0; b < energy.size(); ++b) f.bands[b] = static_cast<float>(energy[b] / total);

        f.pitchAxis.resize(an.axisBins.size());
        for (std::size_t i = 0; i < an.axisBins.size(); ++i) {
            const double at = an.axisBins[i];
            const auto lo = static_cast<std::size_t>(at);
            const double t = at - static_cast<double>(lo);
            const double m = fine[lo] * (1.0 - t) + fine[std::min(lo + 1, fine.size() - 1)] * t;
            f.pitchAxis[i] = static_cast<float>(std::sqrt(m));
        }
    }
    return features;
}

FrameDifference compareFrame(const FrameFeatures& a, const FrameFeatures& b, const Thresholds& thresholds) {
    FrameDifference d;
    if (a.levelDb < thresholds.silenceDb && b.levelDb < thresholds.silenceDb) return d;
    d.judged = true;
    d.levelDb = std::max<double>(a.levelDb, thresholds.levelFloorDb) - std::max<double>(b.levelDb, thresholds.levelFloorDb);
    if (a.bands.empty() || b.bands.empty()) return d;
    // Shares below -30 dB of the frame's energy count as -30 dB: quantisation noise and
    // interpolation images live there.
    // Each band weighs by its share of the amplitude (the square root of the energy's), so the
    // overtones that make a timbre count beside the strongest partial.
    constexpr double floor = 1e-3;
    double distance = 0;
    double weights = 0;
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const double p = a.bands[i];
        const double q = b.bands[i];
        const double w = std::sqrt(p) + std::sqrt(q);
        distance += w * std::abs(10.0 * std::log10((p + floor) / (q + floor)));
        weights += w;
    }
    d.spectrumDb = weights > 0 ? distance / weights : 0.0;

    const std::vector<double> c = shiftCorrelations(a.pitchAxis, b.pitchAxis);
    const auto best = static_cast<int>(std::max_element(c.begin(), c.end()) - c.begin());
    const double atZero = c[largestShift];
    const double atBest = c[static_cast<std::size_t>(best)];
    if (atBest >= shiftMatch && atBest - atZero >= shiftGain) {
        double shift = best - largestShift;
        if (best > 0 && best < 2 * largestShift) {
            const double l = c[static_cast<std::size_t>(best - 1)];
            const double r = c[static_cast<std::size_t>(best + 1)];
            const double denominator = l - 2 * atBest + r;
            if (denominator < 0) shift += 0.5 * (l - r) / denominator;
        }
        d.pitchSemitones = shift / stepsPerSemitone;
    }
    return d;
}

Verdict compareSignals(const Features& a, const Features& b, const char* aName, const char* bName,
                       const Thresholds& thresholds) {
    const std::size_t count = std::max(a.frames.size(), b.frames.size());
    const FrameFeatures silent{-120.0f, {}, {}};
    int runs[3] = {0, 0, 0};  // level, spectrum, pitch
    for (std::size_t k = 0; k < count; ++k) {
        const FrameFeatures& fa = k < a.frames.size() ? a.frames[k] : silent;
        const FrameFeatures& fb = k < b.frames.size() ? b.frames[k] : silent;
        const FrameDifference d = compareFrame(fa, fb, thresholds);
        const bool differs[3] = {d.judged && std::abs(d.levelDb) > thresholds.levelDb,
                                 d.judged && d.spectrumDb > thresholds.spectrumDb,
                                 d.judged && std::abs(d.pitchSemitones) >= thresholds.pitchSemitones};
        for (int m = 0; m < 3; ++m) {
            runs[m] = differs[m] ? runs[m] + 1 : 0;
            if (runs[m] < faultFrames) continue;
            const std::size_t start = k + 1 - static_cast<std::size_t>(faultFrames);
            const FrameFeatures& sa = start < a.frames.size() ? a.frames[start] : silent;
            const FrameFeatures& sb = start < b.frames.size() ? b.frames[start] : silent;
            const FrameDifference first = compareFrame(sa, sb, thresholds);
            Verdict v;
            v.pass = false;
            v.failSeconds = static_cast<double>(start * frameHop) / judgeRate;
            std::string what;
            if (m == 0) {
                v.measure = Measure::level;
                what = std::string(aName) + " " + formatDb(sa.levelDb) + "FS, " + bName + " " + formatDb(sb.levelDb) +
                       "FS";
            } else if (m == 1) {
                v.measure = Measure::spectrum;
                what = "band shapes " + formatDb(first.spectrumDb) + " apart (at most " +
                       formatDb(thresholds.spectrumDb) + ")";
            } else {
                v.measure = Measure::pitch;
                char text[96];
                std::snprintf(text, sizeof text, "%s %+.2f semitones from %s", bName, first.pitchSemitones, aName);
                what = text;
            }
            v.reason = std::string(measureName(v.measure)) + " at " + formatSeconds(v.failSeconds) + ": " + what;
            return v;
        }
    }
    return {};
}

Verdict compareSignals(const std::vector<float>& a, const std::vector<float>& b, const char* aName,
                       const char* bName, const Thresholds& thresholds) {
    return compareSignals(analyse(a, thresholds), analyse(b, thresholds), aName, bName, thresholds);
}

std::string frameTable(const Features& a, const Features& b, std::size_t from, std::size_t to,
                       const Thresholds& thresholds) {
    std::string out = "  time     level a   level b  spectrum  pitch\n";
    const FrameFeatures silent{-120.0f, {}, {}};
    for (std::size_t k = from; k <= to && k < std::max(a.frames.size(), b.frames.size()); ++k) {
        const FrameFeatures& fa = k < a.frames.size() ? a.frames[k] : silent;
        const FrameFeatures& fb = k < b.frames.size() ? b.frames[k] : silent;
        const FrameDifference d = compareFrame(fa, fb, thresholds);
        char line[128];
        std::snprintf(line, sizeof line, "  %6.2f  %8.1f  %8.1f  %8.1f  %+6.2f%s\n",
                      static_cast<double>(k * frameHop) / judgeRate, fa.levelDb, fb.levelDb, d.spectrumDb,
                      d.pitchSemitones, d.judged ? "" : "  (not judged)");
        out += line;
    }
    return out;
}

Verdict judgeSilence(const std::vector<float>& left, const std::vector<float>& right, double limitDb) {
    const std::size_t count = std::max(left.size(), right.size());
    int run = 0;
    for (std::size_t start = 0; start < count; start += frameHop) {
        const double l = levelDb(left, start, start + frameHop);
        const double r = levelDb(right, start, start + frameHop);
        run = std::max(l, r) > limitDb ? run + 1 : 0;
        if (run >= faultFrames) {
            Verdict v;
            v.pass = false;
            v.measure = Measure::silence;
            const std::size_t first = start - (faultFrames - 1) * frameHop;
            v.failSeconds = static_cast<double>(first) / judgeRate;
            v.reason = "silence at " + formatSeconds(v.failSeconds) + ": " +
                       formatDb(std::max(levelDb(left, first, first + frameHop), levelDb(right, first, first + frameHop))) +
                       "FS, above " + formatDb(limitDb) + "FS for 50 ms";
            return v;
        }
    }
    return {};
}

}  // namespace duskwind::ft2judge
