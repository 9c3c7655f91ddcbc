// The mixer: adds a player's voices 0..31 into the float stereo block and converts a block to
// 16-bit stereo. Runs inside the render core's block rendering, on the player's thread.
#include "mixer/mixer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define DUSKWIND_MIXER_AVX2 1
#endif

namespace {

// The 32-bit float nearest to 1/255 (bits 0x3B808081): a gain byte g stands for g times this.
constexpr float gainScale = 0x1.010102p-8f;
static_assert(std::bit_cast<std::uint32_t>(gainScale) == 0x3B808081u);
// Turns the upper 31 bits of a position fraction into a value in [0, 1).
constexpr double interpolationScale = 0x1p-31;

// Frames past a sample's length that its data block holds (the guard frame and the padding).
constexpr std::int64_t dataPadding = sampleGuardFrames;
// Longest sample the mixer plays; a longer length is treated as this long, so that past every
// loop end the signed 32-bit position leaves room for a step of at least 65534 frames.
constexpr std::int64_t longestSample = 0x7FFF0000;

// Largest integer position the mixer lets a pass reach: a step is held to this minus the loop end,
// so that every position of a pass, one step past the end included, fits the signed 32-bit
// `position`. For every sample the sequencer's steps (at most 2^31 / mix rate) stay below it.
constexpr std::int64_t furthestPosition = 0x7FFFFFFE;

// The loop points of a sample as the mixer uses them. The loader keeps loops inside the data;
// should a sample's loop reach past its length anyway, it is cut at the length, and a sample
// without data counts as empty, so no pass can be sent beyond the data block.
struct LoopBounds {
    std::int64_t start;   // B
    std::int64_t end;     // E
    std::int64_t length;  // E - B
    std::int64_t lastReadable;  // highest frame index inside the data block
};

LoopBounds loopBoundsOf(const Sample& sample) {
    const std::int64_t frames =
        sample.data ? std::min<std::int64_t>(sample.length, longestSample) : 0;
    LoopBounds bounds;
    bounds.end = std::min<std::int64_t>(std::int64_t{sample.loopStart} + sample.loopLength, frames);
    bounds.start = std::min<std::int64_t>(sample.loopStart, bounds.end);
    bounds.length = bounds.end - bounds.start;
    bounds.lastReadable = frames + dataPadding - 1;
    return bounds;
}

// Play positions and distances are 64-bit two's complement values; a corrupted position far
// outside the sample then wraps instead of overflowing.
std::int64_t wrapping(std::uint64_t value) { return static_cast<std::int64_t>(value); }
std::uint64_t bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

std::int64_t playPosition(const Voice& voice) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(voice.position)) << 32) |
           voice.positionFraction;
}

void storePosition(Voice& voice, std::int64_t position) {
    voice.position = static_cast<std::int32_t>(position >> 32);
    voice.positionFraction = static_cast<std::uint32_t>(position);
}

// Frames of this pass before the loop boundary, or -1 when the boundary lies beyond what one
// pass can reach. Distance and step are each shifted right by 8 and the quotient rounded up: one
// division per pass, and no boundary test in the per-frame loop.
std::int64_t framesToBoundary(std::int64_t distance, std::uint64_t step) {
    if (distance < 0) return 0;  // already past the boundary: handle it before mixing anything
    const std::uint64_t d = static_cast<std::uint64_t>(distance);
    if ((d >> 32) < (1u << 24)) {
        const std::uint64_t d8 = d >> 8;
        if (d8 == 0) return 0;
        // The step is shifted but not cut to 32 bits: cut, a step of 256 frames per frame or
        // more would lose its upper bits and the count would run the pass past the boundary.
        const std::uint64_t s8 = step >> 8;
        if (s8 == 0) return -1;
        std::uint64_t count = d8 / s8;
        if (d8 % s8 != 0) ++count;
        return count > 0xFFFFFFFFull ? -1 : static_cast<std::int64_t>(count);
    }
    // 2^24 frames or more away: only a step of thousands of frames per output frame could get
    // there within one buffer, and then the exact count keeps the pass inside the data.
    if (step == 0) return -1;
    return static_cast<std::int64_t>((d + step - 1) / step);
}

// The position after each frame is (P & ~1) +/- S. Clearing the low bit first makes the
// sequence an arithmetic progression from P & ~1 with the even increment below; the low bit
// itself is never read by the interpolation, so frame k reads base + k * increment.
std::int64_t evenIncrement(std::uint64_t step, bool forward) {
    const std::uint64_t odd = step & 1;
    return forward ? static_cast<std::int64_t>(step - odd) : -static_cast<std::int64_t>(step + odd);
}

std::int64_t positionAfter(std::int64_t position, std::uint64_t step, bool forward, std::int64_t frames) {
    if (frames == 0) return position;
    const std::uint64_t base = static_cast<std::uint64_t>(position) & ~1ull;
    return static_cast<std::int64_t>(base + static_cast<std::uint64_t>(evenIncrement(step, forward)) *
                                                static_cast<std::uint64_t>(frames) +
                                     (step & 1));
}

// One frame: interpolate in double, add v * gain in double, store as float. The guarded form clamps both frame indices into the data block; it is used only for a
// pass that might reach outside it, which includes the frame before index 0 that a loop starting
// at frame 0 can ask for after a boundary: frame 0 stands in for it, so such a read yields s[0].
template <bool guarded>
void mixFrame(const std::int16_t* s, std::int64_t lastReadable, std::uint64_t position, float* out,
              double gainLeft, double gainRight) {
    std::int64_t i = static_cast<std::int64_t>(position) >> 32;
    std::int64_t j = i + 1;
    if constexpr (guarded) {
        i = std::clamp<std::int64_t>(i, 0, lastReadable);
        j = std::clamp<std::int64_t>(j, 0, lastReadable);
    }
    const double t = static_cast<double>(static_cast<std::uint32_t>(position) >> 1) * interpolationScale;
    const double a = s[i];
    const double v = a + t * static_cast<double>(s[j] - s[i]);
    out[0] = static_cast<float>(static_cast<double>(out[0]) + v * gainLeft);
    out[1] = static_cast<float>(static_cast<double>(out[1]) + v * gainRight);
}

template <bool guarded>
void mixRamped(const std::int16_t* s, std::int64_t lastReadable, std::uint64_t base, std::int64_t increment,
               float* out, std::int32_t frames, double& gainLeft, double& gainRight, float deltaLeft,
               float deltaRight) {
    for (std::int32_t k = 0; k < frames; ++k) {
        mixFrame<guarded>(s, lastReadable, base, out + 2 * k, gainLeft, gainRight);
        base += static_cast<std::uint64_t>(increment);
        gainLeft += deltaLeft;
        gainRight += deltaRight;
    }
}

void mixConstantScalar(const std::int16_t* s, std::uint64_t base, std::int64_t increment, float* out,
                       std::int32_t frames, double gainLeft, double gainRight) {
    std::int32_t k = 0;
    for (; k + 1 < frames; k += 2) {
        mixFrame<false>(s, 0, base, out + 2 * k, gainLeft, gainRight);
        mixFrame<false>(s, 0, base + static_cast<std::uint64_t>(increment), out + 2 * k + 2, gainLeft,
                        gainRight);
        base += 2 * static_cast<std::uint64_t>(increment);
    }
    if (k < frames) mixFrame<false>(s, 0, base, out + 2 * k, gainLeft, gainRight);
}

#if defined(__SSE2__)
// Two frames per iteration. Each product and sum is the same IEEE double operation as in
// mixFrame, only two of them side by side, so the results are bit-identical.
void mixConstantSse2(const std::int16_t* s, std::uint64_t base, std::int64_t increment, float* out,
                     std::int32_t frames, double gainLeft, double gainRight) {
    const __m128d gains = _mm_set_pd(gainRight, gainLeft);
    const __m128d scale = _mm_set1_pd(interpolationScale);
    std::int32_t k = 0;
    for (; k + 1 < frames; k += 2) {
        const std::uint64_t p0 = base;
        const std::uint64_t p1 = base + static_cast<std::uint64_t>(increment);
        base = p1 + static_cast<std::uint64_t>(increment);
        std::int32_t w0, w1;
        std::memcpy(&w0, s + static_cast<std::int32_t>(p0 >> 32), 4);
        std::memcpy(&w1, s + static_cast<std::int32_t>(p1 >> 32), 4);
        const __m128i words = _mm_unpacklo_epi32(_mm_cvtsi32_si128(w0), _mm_cvtsi32_si128(w1));
        const __m128i first = _mm_srai_epi32(_mm_slli_epi32(words, 16), 16);
        const __m128i second = _mm_srai_epi32(words, 16);
        const __m128d a = _mm_cvtepi32_pd(first);
        const __m128d d = _mm_cvtepi32_pd(_mm_sub_epi32(second, first));
        const auto half0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(p0) >> 1);
        const auto half1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(p1) >> 1);
        const __m128i fractions = _mm_unpacklo_epi32(_mm_cvtsi32_si128(half0), _mm_cvtsi32_si128(half1));
        const __m128d t = _mm_mul_pd(_mm_cvtepi32_pd(fractions), scale);
        const __m128d v = _mm_add_pd(a, _mm_mul_pd(t, d));
        const __m128 buffer = _mm_loadu_ps(out + 2 * k);
        const __m128d lo = _mm_add_pd(_mm_cvtps_pd(buffer), _mm_mul_pd(_mm_unpacklo_pd(v, v), gains));
        const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(buffer, buffer)),
                                      _mm_mul_pd(_mm_unpackhi_pd(v, v), gains));
        _mm_storeu_ps(out + 2 * k, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
    if (k < frames) mixFrame<false>(s, 0, base, out + 2 * k, gainLeft, gainRight);
}
#endif

#if defined(DUSKWIND_MIXER_AVX2)
// Four frames per iteration in 256-bit registers; the same operations as mixFrame, no fused
// multiply-add (the target enables AVX2 only), so the results stay bit-identical.
__attribute__((target("avx2"))) void mixConstantAvx2(const std::int16_t* s, std::uint64_t base,
                                                     std::int64_t increment, float* out, std::int32_t frames,
                                                     double gainLeft, double gainRight) {
    const __m256d gl = _mm256_set1_pd(gainLeft);
    const __m256d gr = _mm256_set1_pd(gainRight);
    const __m256d scale = _mm256_set1_pd(interpolationScale);
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll);
    const __m256d two52 = _mm256_set1_pd(0x1p52);
    const std::uint64_t inc = static_cast<std::uint64_t>(increment);
    // The positions of the four frames of an iteration, in lanes ordered frames 0, 2, 1, 3, so
    // that the in-lane unpacks below interleave left and right values in frame order.
    __m256i q = _mm256_set_epi64x(static_cast<long long>(base + 3 * inc), static_cast<long long>(base + inc),
                                  static_cast<long long>(base + 2 * inc), static_cast<long long>(base));
    const __m256i step4 = _mm256_set1_epi64x(static_cast<long long>(4 * inc));
    std::int32_t k = 0;
    for (; k + 3 < frames; k += 4) {
        const std::uint64_t p0 = base, p1 = base + inc, p2 = p1 + inc, p3 = p2 + inc;
        base = p3 + inc;
        std::int32_t w0, w1, w2, w3;
        std::memcpy(&w0, s + static_cast<std::int32_t>(p0 >> 32), 4);
        std::memcpy(&w1, s + static_cast<std::int32_t>(p1 >> 32), 4);
        std::memcpy(&w2, s + static_cast<std::int32_t>(p2 >> 32), 4);
        std::memcpy(&w3, s + static_cast<std::int32_t>(p3 >> 32), 4);
        const __m128i words = _mm_set_epi32(w3, w1, w2, w0);
        const __m128i first = _mm_srai_epi32(_mm_slli_epi32(words, 16), 16);
        const __m128i second = _mm_srai_epi32(words, 16);
        const __m256d a = _mm256_cvtepi32_pd(first);
        const __m256d d = _mm256_cvtepi32_pd(_mm_sub_epi32(second, first));
        // The fraction's upper 31 bits, turned into a double by placing them under the exponent of
        // 2^52 and subtracting 2^52: exact, as the conversion in mixFrame.
        const __m256i half = _mm256_srli_epi64(_mm256_slli_epi64(q, 32), 33);
        const __m256d fraction = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(half, exponent)), two52);
        const __m256d t = _mm256_mul_pd(fraction, scale);
        const __m256d v = _mm256_add_pd(a, _mm256_mul_pd(t, d));
        const __m256d pl = _mm256_mul_pd(v, gl);
        const __m256d pr = _mm256_mul_pd(v, gr);
        const __m256d lo = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 2 * k)), _mm256_unpacklo_pd(pl, pr));
        const __m256d hi = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 2 * k + 4)), _mm256_unpackhi_pd(pl, pr));
        _mm_storeu_ps(out + 2 * k, _mm256_cvtpd_ps(lo));
        _mm_storeu_ps(out + 2 * k + 4, _mm256_cvtpd_ps(hi));
        q = _mm256_add_epi64(q, step4);
    }
    if (k < frames) mixConstantSse2(s, base, increment, out + 2 * k, frames - k, gainLeft, gainRight);
}

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

bool pathAvailable(MixerPath path) {
    switch (path) {
    case MixerPath::scalar: return true;
#if defined(__SSE2__)
    case MixerPath::sse2: return true;
#endif
#if defined(DUSKWIND_MIXER_AVX2)
    case MixerPath::avx2: return hasAvx2();
#endif
    default: return false;
    }
}

MixerPath bestPath() {
    if (pathAvailable(MixerPath::avx2)) return MixerPath::avx2;
    if (pathAvailable(MixerPath::sse2)) return MixerPath::sse2;
    return MixerPath::scalar;
}

// DUSKWIND_MIXER=scalar|sse2|avx2 forces a path, so that tests and CI hold every path to the same
// output on one machine; an unknown or unavailable name leaves the best path.
MixerPath pathFromEnvironment() {
    const char* name = std::getenv("DUSKWIND_MIXER");
    if (name != nullptr) {
        for (MixerPath path : {MixerPath::scalar, MixerPath::sse2, MixerPath::avx2}) {
            if (std::strcmp(name, mixerPathName(path)) == 0 && pathAvailable(path)) return path;
        }
    }
    return bestPath();
}

std::atomic<MixerPath>& selectedPath() {
    static std::atomic<MixerPath> path{pathFromEnvironment()};
    return path;
}

void mixConstant(const std::int16_t* s, std::uint64_t base, std::int64_t increment, float* out,
                 std::int32_t frames, double gainLeft, double gainRight) {
    switch (selectedPath().load(std::memory_order_relaxed)) {
#if defined(DUSKWIND_MIXER_AVX2)
    case MixerPath::avx2: return mixConstantAvx2(s, base, increment, out, frames, gainLeft, gainRight);
#endif
#if defined(__SSE2__)
    case MixerPath::sse2: return mixConstantSse2(s, base, increment, out, frames, gainLeft, gainRight);
#endif
    default: return mixConstantScalar(s, base, increment, out, frames, gainLeft, gainRight);
    }
}

std::uint8_t gainReached(double gain) {
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(gain * 255.0), 0.0, 255.0));
}

void stopVoice(Voice& voice) {
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
}

// Forward loop: subtract the loop length at least once, then while the position is still at or
// past the end. One division gives the count of the repeated form, however long the step.
std::int64_t wrapForward(std::int64_t position, const LoopBounds& loop) {
    const std::int64_t frame = position >> 32;
    const std::int64_t times = frame >= loop.end ? (frame - loop.end) / loop.length + 1 : 1;
    const std::int64_t wrapped = frame - times * loop.length;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(wrapped) << 32) |
           static_cast<std::uint32_t>(position);
}

// Ping-pong loop: mirror at the end or the start, alternating until the position lies inside
// the loop. Each further pair of mirrors moves the position by two loop lengths, so one modulo
// reduces the overshoot to what at most two mirrors settle.
std::int64_t mirrorPingPong(std::int64_t position, const LoopBounds& loop, std::int32_t& direction) {
    const std::uint64_t e = bits(loop.end) << 32;
    const std::uint64_t b = bits(loop.start) << 32;
    // Two loop lengths in units: below 2^64 for every loop, though not always below 2^63.
    const std::uint64_t period = bits(2 * loop.length) << 32;
    if (direction != voiceBackward) {
        std::uint64_t over = bits(position) - e;
        if (wrapping(over) >= 0 && over >= period) over %= period;
        position = wrapping(e - over - 1);
        direction = voiceBackward;
        if ((position >> 32) < loop.start) {
            position = wrapping(2 * b - bits(position) - 1);
            direction = voiceForward;
        }
    } else {
        std::uint64_t under = b - bits(position);
        if (wrapping(under) > 0 && under > period) under = (under - 1) % period + 1;
        position = wrapping(b + under - 1);
        direction = voiceForward;
        if ((position >> 32) >= loop.end) {
            position = wrapping(2 * e - bits(position) - 1);
            direction = voiceBackward;
        }
    }
    return position;
}

// The ramp constants of the player's rate.
struct Ramp {
    std::int32_t length;
    float inverse;
};

// Ramp set-up of one pass: returns the ramp's frame count, or 0 for a pass at constant gains.
std::int32_t setUpRamp(Voice& voice, const Ramp& ramp, float& deltaLeft, float& deltaRight) {
    deltaLeft = 0.0f;
    deltaRight = 0.0f;
    if (voice.rampRemaining > 0 && voice.leftGain == voice.lastLeftGain && voice.rightGain == voice.lastRightGain)
        return voice.rampRemaining;  // continuation: hold the gains reached for the rest of the ramp
    voice.lastLeftGain = voice.leftGain;
    voice.lastRightGain = voice.rightGain;
    const bool leftChanges = voice.leftGain != voice.currentLeftGain;
    const bool rightChanges = voice.rightGain != voice.currentRightGain;
    if (!leftChanges && !rightChanges) return 0;
    if (ramp.length < 1) {
        // A mix rate below 345 Hz leaves no frame for a ramp: the gains jump instead of dividing
        // by zero.
        voice.currentLeftGain = voice.leftGain;
        voice.currentRightGain = voice.rightGain;
        voice.rampRemaining = 0;
        return 0;
    }
    if (leftChanges)
        deltaLeft = static_cast<float>(static_cast<double>(voice.leftGain - voice.currentLeftGain) *
                                       static_cast<double>(gainScale) * static_cast<double>(ramp.inverse));
    if (rightChanges)
        deltaRight = static_cast<float>(static_cast<double>(voice.rightGain - voice.currentRightGain) *
                                        static_cast<double>(gainScale) * static_cast<double>(ramp.inverse));
    voice.rampRemaining = ramp.length;
    return ramp.length;
}

void mixVoice(Voice& voice, const Ramp& ramp, float* out, std::int32_t frames) {
    while (frames > 0 && voice.sample) {
        const Sample& sample = *voice.sample;
        const LoopBounds loop = loopBoundsOf(sample);
        // Only a ping-pong loop runs backward; any other sample (a forward loop wins over the
        // ping-pong bit, as at the boundary) is played forward whatever the voice's direction says.
        const bool pingPong = !(sample.loopMode & loopForward) && (sample.loopMode & loopPingPong);
        const bool forward = voice.direction != voiceBackward || !pingPong;
        const std::int64_t longestStep = furthestPosition - loop.end;
        const std::uint64_t step =
            (bits(std::clamp<std::int64_t>(voice.step, 0, longestStep)) << 32) | voice.stepFraction;
        std::int64_t position = playPosition(voice);

        std::int64_t n = frames;
        bool atBoundary = false;
        const std::int64_t distance = forward ? wrapping((bits(loop.end) << 32) - bits(position))
                                              : wrapping(bits(position) - (bits(loop.start) << 32));
        // A sample without data has nothing to play from wherever the voice stands.
        const std::int64_t toBoundary = sample.data ? framesToBoundary(distance, step) : 0;
        if (toBoundary >= 0 && toBoundary <= n) {
            n = toBoundary;
            atBoundary = true;
        }
        const std::int64_t unramped = n;

        float deltaLeft, deltaRight;
        const std::int32_t rampFrames = setUpRamp(voice, ramp, deltaLeft, deltaRight);
        const bool ramped = rampFrames > 0;
        if (ramped) n = std::min<std::int64_t>(n, rampFrames);
        const std::int32_t count = static_cast<std::int32_t>(n);

        double gainLeft = static_cast<float>(static_cast<double>(voice.currentLeftGain) * static_cast<double>(gainScale));
        double gainRight = static_cast<float>(static_cast<double>(voice.currentRightGain) * static_cast<double>(gainScale));

        if (count > 0) {
            const std::int64_t increment = evenIncrement(step, forward);
            const std::uint64_t base = static_cast<std::uint64_t>(position) & ~1ull;
            // Frame indices of the first and last frame of the pass; the positions run
            // monotonically in between. The boundary count and the step limit keep the span of a
            // pass within 64 bits.
            const std::int64_t first = static_cast<std::int64_t>(base);
            const std::int64_t last =
                static_cast<std::int64_t>(base + static_cast<std::uint64_t>(increment) * static_cast<std::uint64_t>(count - 1));
            const std::int64_t low = std::min(first, last) >> 32;
            const std::int64_t high = std::max(first, last) >> 32;
            const bool inside = low >= 0 && high + 1 <= loop.lastReadable;
            if (ramped) {
                if (inside)
                    mixRamped<false>(sample.data, loop.lastReadable, base, increment, out, count, gainLeft,
                                     gainRight, deltaLeft, deltaRight);
                else
                    mixRamped<true>(sample.data, loop.lastReadable, base, increment, out, count, gainLeft,
                                    gainRight, deltaLeft, deltaRight);
            } else if (inside) {
                mixConstant(sample.data, base, increment, out, count, gainLeft, gainRight);
            } else {
                mixRamped<true>(sample.data, loop.lastReadable, base, increment, out, count, gainLeft,
                                gainRight, 0.0f, 0.0f);
            }
            position = positionAfter(position, step, forward, count);
        }

        out += 2 * n;
        frames -= count;
        if (ramped) {
            voice.currentLeftGain = gainReached(gainLeft);
            voice.currentRightGain = gainReached(gainRight);
            voice.rampRemaining -= count;
            if (voice.rampRemaining == 0 && n < unramped) {
                // The ramp ended inside the pass: the boundary, if any, is still ahead.
                storePosition(voice, position);
                continue;
            }
        }
        if (!atBoundary) {
            storePosition(voice, position);
            continue;
        }
        if ((sample.loopMode & loopForward) && loop.length > 0) {
            storePosition(voice, wrapForward(position, loop));
        } else if (pingPong && loop.length > 0) {
            storePosition(voice, mirrorPingPong(position, loop, voice.direction));
        } else {
            stopVoice(voice);
        }
    }
}

}  // namespace

const char* mixerPathName(MixerPath path) {
    switch (path) {
    case MixerPath::scalar: return "scalar";
    case MixerPath::sse2: return "sse2";
    case MixerPath::avx2: return "avx2";
    }
    return "unknown";
}

bool selectMixerPath(MixerPath path) {
    if (!pathAvailable(path)) return false;
    selectedPath().store(path, std::memory_order_relaxed);
    return true;
}

MixerPath currentMixerPath() { return selectedPath().load(std::memory_order_relaxed); }

void resetVoices(Player& player) {
    for (int i = 0; i < voiceTableSize; ++i) {
        player.voices[i] = Voice{};
        player.voices[i].index = i;
        player.voices[i].direction = voiceForward;
    }
}

void mixVoices(Player& player, float* buffer, std::int32_t frames) {
    if (frames < 1 || !buffer) return;
    const Ramp ramp{player.rampLength, player.invRampLength};
    for (int i = 0; i < mixedVoiceCount; ++i) {
        if (player.voices[i].sample) mixVoice(player.voices[i], ramp, buffer, frames);
    }
}

void clipToInt16(std::int16_t* destination, const float* source, std::int32_t frames) {
    if (frames <= 0 || !destination || !source) return;
    const std::int64_t values = std::int64_t{frames} * 2;
    std::int64_t k = 0;
#if defined(__SSE2__)
    if (selectedPath().load(std::memory_order_relaxed) != MixerPath::scalar) {
        // Clamping before the conversion keeps cvtps2dq in range; within the range its rounding
        // is the current mode's, to nearest with ties to even, and the saturating pack is exact.
        const __m128 top = _mm_set1_ps(32767.0f);
        const __m128 bottom = _mm_set1_ps(-32768.0f);
        for (; k + 8 <= values; k += 8) {
            const __m128 a = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(source + k), top), bottom);
            const __m128 b = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(source + k + 4), top), bottom);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + k),
                             _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
        }
    }
#endif
    for (; k < values; ++k) {
        float value = source[k] < 32767.0f ? source[k] : 32767.0f;  // as min/max above, NaN included
        value = value > -32768.0f ? value : -32768.0f;
        destination[k] = static_cast<std::int16_t>(std::lrint(value));
    }
}
