// The mixer's frame loops and the 16-bit conversion in their plain C++, SSE2, AVX2 and AVX-512
// forms (the AVX-512 path converts with the AVX2 loop). Each wide form computes, lane by lane, the
// same IEEE doubles as the plain form: by the same operations, or, where a comment below shows it,
// by another route whose every step is exact and which therefore ends in the same double. So every
// path gives the same bytes; nothing is fused (the build keeps -ffp-contract=off, and no kernel
// calls a fused multiply-add). Runs on the thread that renders the player's song.
#include "mixer/mix_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define DUSKWIND_MIXER_AVX2 1
#endif
// The AVX-512 loop only in 64-bit builds, where its registers are many.
#if defined(DUSKWIND_MIXER_AVX2) && defined(__x86_64__)
#define DUSKWIND_MIXER_AVX512 1
#endif

namespace duskwind {

namespace {

// Turns the upper 31 bits of a position fraction into a value in [0, 1).
constexpr double interpolationScale = 0x1p-31;

// One frame: interpolate in double, add v * gain in double, store as float. The guarded form
// clamps both frame indices into the data block; it serves passes that might reach outside it,
// which includes the frame before index 0 that a loop starting at frame 0 can ask for after a
// boundary: frame 0 stands in for it, so such a read yields s[0].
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

// The running sum: each frame's gains are the previous frame's plus the deltas, in double.
template <bool guarded>
void mixRunningSum(MixSpan& span, std::int64_t lastReadable) {
    std::uint64_t position = span.base;
    for (std::int32_t k = 0; k < span.frames; ++k) {
        mixFrame<guarded>(span.data, lastReadable, position, span.out + 2 * k, span.gainLeft, span.gainRight);
        position += static_cast<std::uint64_t>(span.increment);
        span.gainLeft += span.deltaLeft;
        span.gainRight += span.deltaRight;
    }
}

void mixConstantScalar(const MixSpan& span) {
    const std::uint64_t increment = static_cast<std::uint64_t>(span.increment);
    std::uint64_t position = span.base;
    std::int32_t k = 0;
    for (; k + 1 < span.frames; k += 2) {
        mixFrame<false>(span.data, 0, position, span.out + 2 * k, span.gainLeft, span.gainRight);
        mixFrame<false>(span.data, 0, position + increment, span.out + 2 * k + 2, span.gainLeft, span.gainRight);
        position += 2 * increment;
    }
    if (k < span.frames) mixFrame<false>(span.data, 0, position, span.out + 2 * k, span.gainLeft, span.gainRight);
}

// The pair of frames s[i], s[i + 1] as one 32-bit word, s[i] in the low half.
std::int32_t framePair(const std::int16_t* s, std::uint64_t position) {
    std::int32_t word;
    std::memcpy(&word, s + (static_cast<std::int64_t>(position) >> 32), sizeof word);
    return word;
}

// The wide kernels get the same interpolated value with fewer operations. With f the upper 31
// bits of the fraction as a value in [0, 1) and d = s[i + 1] - s[i], every step of
// v = s[i] + f * d is exact (f * d has at most 48 significant bits, and the sum is a multiple of
// 2^-31 below 2^16), so any exact route to the real number s[i] + f * d gives the same double.
// The kernels take (2 s[i] - s[i + 1]) + (1 + f) * d: 1 + f is the 32-bit fraction (its lowest
// bit is clear inside a span, see MixSpan) placed under the exponent of 1.0, with no arithmetic
// at all; (1 + f) * d has at most 48 significant bits; the sum is the same real number, so it
// rounds to the same double. Neither form can give -0.0. The pair word's halves go through
// pmaddwd: low * 2 + high * -1 is 2 s[i] - s[i + 1] and low * -1 + high * 1 is d, both exact
// 32-bit integers.
constexpr std::int64_t oneBits = 0x3FF0000000000000ll;
constexpr int baseOfPair = static_cast<int>(0xFFFF0002u);
constexpr int differenceOfPair = 0x0001FFFF;

#if defined(__SSE2__)
// The interpolated values of the two frames whose pair words and positions are in the low lanes.
inline __m128d interpolateTwo(__m128i words, __m128i positions) {
    const __m128d base = _mm_cvtepi32_pd(_mm_madd_epi16(words, _mm_set1_epi32(baseOfPair)));
    const __m128d d = _mm_cvtepi32_pd(_mm_madd_epi16(words, _mm_set1_epi32(differenceOfPair)));
    const __m128i bits = _mm_or_si128(_mm_srli_epi64(_mm_slli_epi64(positions, 32), 12), _mm_set1_epi64x(oneBits));
    return _mm_add_pd(base, _mm_mul_pd(_mm_castsi128_pd(bits), d));
}

// Two frames per iteration; an odd last frame runs through the same registers with 64-bit loads
// and stores. For a ramp the gains of frames k and k + 1 are kept in two registers, each advanced
// by twice the deltas: every partial sum is exact (see spanKernels), so this is gain + k * delta.
template <bool ramped>
void mixSse2(const MixSpan& span) {
    const std::int16_t* s = span.data;
    const std::uint64_t increment = static_cast<std::uint64_t>(span.increment);
    float* out = span.out;
    __m128d gainsEven = _mm_set_pd(span.gainRight, span.gainLeft);
    __m128d gainsOdd = gainsEven;
    __m128d gainStep = _mm_setzero_pd();
    if constexpr (ramped) {
        gainsOdd = _mm_set_pd(span.gainRight + span.deltaRight, span.gainLeft + span.deltaLeft);
        gainStep = _mm_set_pd(2.0 * span.deltaRight, 2.0 * span.deltaLeft);
    }
    std::uint64_t position = span.base;
    // The two frames' positions also in one register, for the interpolation factors.
    __m128i positions = _mm_set_epi64x(static_cast<long long>(position + increment), static_cast<long long>(position));
    const __m128i positionStep = _mm_set1_epi64x(static_cast<long long>(2 * increment));
    std::int32_t k = 0;
    for (; k + 2 <= span.frames; k += 2) {
        const std::uint64_t next = position + increment;
        const __m128i words = _mm_unpacklo_epi32(_mm_cvtsi32_si128(framePair(s, position)),
                                                 _mm_cvtsi32_si128(framePair(s, next)));
        const __m128d v = interpolateTwo(words, positions);
        positions = _mm_add_epi64(positions, positionStep);
        const __m128 buffer = _mm_loadu_ps(out + 2 * k);
        const __m128d even = _mm_add_pd(_mm_cvtps_pd(buffer), _mm_mul_pd(_mm_unpacklo_pd(v, v), gainsEven));
        const __m128d odd = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(buffer, buffer)), _mm_mul_pd(_mm_unpackhi_pd(v, v), gainsOdd));
        _mm_storeu_ps(out + 2 * k, _mm_movelh_ps(_mm_cvtpd_ps(even), _mm_cvtpd_ps(odd)));
        position = next + increment;
        if constexpr (ramped) {
            gainsEven = _mm_add_pd(gainsEven, gainStep);
            gainsOdd = _mm_add_pd(gainsOdd, gainStep);
        }
    }
    if (k < span.frames) {
        const __m128i words = _mm_cvtsi32_si128(framePair(s, position));
        const __m128d v = interpolateTwo(words, positions);
        const __m128 buffer = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(out + 2 * k));
        const __m128d sum = _mm_add_pd(_mm_cvtps_pd(buffer), _mm_mul_pd(_mm_unpacklo_pd(v, v), gainsEven));
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * k), _mm_cvtpd_ps(sum));
    }
}
#endif

#if defined(DUSKWIND_MIXER_AVX2)
// The AVX2 functions also take BMI2's shifts, which leave their source intact: the frame
// indices of a group come from one position each without copies. Every CPU with AVX2 has BMI2,
// but a virtual machine may show one without the other.
bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return supported;
}

// The AVX2 kernel interpolates in 64-bit integers instead. With F the 32-bit fraction (lowest
// bit clear), f31 = F / 2 and d = s[i + 1] - s[i], the exact value v = s[i] + f31 * 2^-31 * d
// times 2^32 is the integer X = s[i] * 2^32 + f31 * 2d, below 2^49 in magnitude: vpmuldq forms
// f31 * 2d exactly (both factors fit signed 32 bits), and the bit pattern of 1.5 * 2^52 plus X,
// minus 1.5 * 2^52, is X as a double, exactly (|X| < 2^51). So the lanes hold v * 2^32 exactly;
// the gains come in times 2^-32, also exact, and each product (v * 2^32) * (g * 2^-32) is the
// real number v * g rounded once, as in the plain form: no product comes near the subnormals.
// 0 stays +0.0 in both forms. Each 64-bit lane holds the pair word twice, and one pmaddwd gives
// 2d in the lane's low half and s[i] in its high half, which is s[i] * 2^32 once the low half is
// cleared.
constexpr long long pairTerms = 0x000000010002FFFEll;  // low: s[i] * -2 + s[i + 1] * 2; high: s[i]
constexpr long long magicBits = 0x4338000000000000ll;  // 1.5 * 2^52
constexpr double magic = 0x1.8p52;
// Scales the gains to the 2^32 times larger interpolated values.
constexpr double gainUnit = 0x1p-32;

// Four frames in 256-bit registers, lanes ordered frames 0, 2, 1, 3, so that the in-lane
// unpacks of the interpolated values line up with the buffer's frame order: the low result holds
// frames 0 and 1 (left, right, left, right), the high one frames 2 and 3. The gains are scaled by
// gainUnit.
__attribute__((target("avx2,bmi2"), always_inline)) inline void addFourFrames(__m256i words, __m256i positions,
                                                                         __m256d gainsLow, __m256d gainsHigh,
                                                                         __m128 bufferLow, __m128 bufferHigh,
                                                                         __m128& low, __m128& high) {
    const __m256i terms = _mm256_madd_epi16(words, _mm256_set1_epi64x(pairTerms));
    const __m256i product = _mm256_mul_epi32(_mm256_srli_epi32(positions, 1), terms);
    const __m256i first = _mm256_blend_epi32(terms, _mm256_setzero_si256(), 0x55);
    const __m256i x = _mm256_add_epi64(_mm256_add_epi64(first, product), _mm256_set1_epi64x(magicBits));
    const __m256d v = _mm256_sub_pd(_mm256_castsi256_pd(x), _mm256_set1_pd(magic));
    const __m256d sumLow = _mm256_add_pd(_mm256_cvtps_pd(bufferLow), _mm256_mul_pd(_mm256_unpacklo_pd(v, v), gainsLow));
    const __m256d sumHigh =
        _mm256_add_pd(_mm256_cvtps_pd(bufferHigh), _mm256_mul_pd(_mm256_unpackhi_pd(v, v), gainsHigh));
    low = _mm256_cvtpd_ps(sumLow);
    high = _mm256_cvtpd_ps(sumHigh);
}

// The pair words of four frames, each twice in a 64-bit lane, in the lanes' order 0, 2, 1, 3:
// broadcast loads, merged by blends, which any of the vector pipes runs.
// The pair word at a position, its frame index taken by a shift whose count the compiler cannot
// see, so that it emits BMI2's sarx, which keeps the position for the next frame's add.
__attribute__((target("avx2,bmi2"), always_inline)) inline std::int32_t pairAt(const std::int16_t* s,
                                                                              std::uint64_t position, int shift) {
    std::int32_t word;
    std::memcpy(&word, s + (static_cast<std::int64_t>(position) >> shift), sizeof word);
    return word;
}

__attribute__((target("avx2,bmi2"), always_inline)) inline __m256i pairsOfFour(const std::int16_t* s, std::uint64_t p0,
                                                                          std::uint64_t p1, std::uint64_t p2,
                                                                          std::uint64_t p3) {
    int shift = 32;
    __asm__("" : "+r"(shift));
    const __m256i low =
        _mm256_blend_epi32(_mm256_set1_epi32(pairAt(s, p0, shift)), _mm256_set1_epi32(pairAt(s, p2, shift)), 0xCC);
    const __m256i high =
        _mm256_blend_epi32(_mm256_set1_epi32(pairAt(s, p1, shift)), _mm256_set1_epi32(pairAt(s, p3, shift)), 0xCC);
    return _mm256_blend_epi32(low, high, 0xF0);
}

// For spans of at least four frames: the span's last four frames first, then eight frames per
// iteration, as two groups of four, and one group of four, up to those last four, which are stored
// last. The last group is worked out before anything is stored: each frame's result depends only on
// that frame's buffer value and the voice, so the frames that it shares with the loop's groups get
// the very values the loop stored, and it is stored with plain stores, touching nothing past the
// span, with no branch on the span's length. Each frame's position is the group's first plus a
// multiple of the increment, so the integer work has no chain longer than one add per group. A ramp
// keeps each lane's gains, advanced by four times the deltas per group: every partial sum is exact
// (see spanKernels), and so is the last group's gain + k * delta.
template <bool ramped>
__attribute__((target("avx2,bmi2"), always_inline)) inline void mixAvx2(const MixSpan& span) {
    const std::int16_t* s = span.data;
    const std::uint64_t increment = static_cast<std::uint64_t>(span.increment);
    const std::uint64_t twice = 2 * increment, thrice = 3 * increment, fourTimes = 4 * increment;
    float* out = span.out;
    const std::int32_t frames = span.frames;
    // Frame k's gains are gain + k * delta, scaled: the lanes' k are 0, 0, 1, 1 in the low
    // register and 2, 2, 3, 3 in the high one (left, right, left, right), and the last group's
    // are the same plus frames - 4.
    const __m128d pair = _mm_mul_pd(_mm_set_pd(span.gainRight, span.gainLeft), _mm_set1_pd(gainUnit));
    const __m256d gains = _mm256_set_m128d(pair, pair);
    __m256d gainsLow = gains, gainsHigh = gains, gainStep = _mm256_setzero_pd();
    __m256d lastGainsLow = gains, lastGainsHigh = gains;
    if constexpr (ramped) {
        const __m128d deltaPair = _mm_mul_pd(_mm_set_pd(span.deltaRight, span.deltaLeft), _mm_set1_pd(gainUnit));
        const __m256d deltas = _mm256_set_m128d(deltaPair, deltaPair);
        const __m256d lowK = _mm256_set_pd(1.0, 1.0, 0.0, 0.0), highK = _mm256_set_pd(3.0, 3.0, 2.0, 2.0);
        const __m256d lastK = _mm256_set1_pd(static_cast<double>(frames - 4));
        gainsLow = _mm256_add_pd(gains, _mm256_mul_pd(lowK, deltas));
        gainsHigh = _mm256_add_pd(gains, _mm256_mul_pd(highK, deltas));
        gainStep = _mm256_mul_pd(_mm256_set1_pd(4.0), deltas);
        lastGainsLow = _mm256_add_pd(gains, _mm256_mul_pd(_mm256_add_pd(lastK, lowK), deltas));
        lastGainsHigh = _mm256_add_pd(gains, _mm256_mul_pd(_mm256_add_pd(lastK, highK), deltas));
    }
    std::uint64_t position = span.base;
    __m256i positions = _mm256_set_epi64x(static_cast<long long>(position + thrice),
                                          static_cast<long long>(position + increment),
                                          static_cast<long long>(position + twice), static_cast<long long>(position));
    const __m256i positionStep = _mm256_set1_epi64x(static_cast<long long>(fourTimes));
    // The span's last four frames, worked out first from the buffer as it is and stored after
    // the loop (see the comment above); when the span's length is a multiple of four they are the
    // loop's last group, stored twice with the same values.
    __m128 low, high, lastLow, lastHigh;
    {
        const std::uint64_t offset = static_cast<std::uint64_t>(frames - 4) * increment;
        const std::uint64_t p = position + offset;
        addFourFrames(pairsOfFour(s, p, p + increment, p + twice, p + thrice),
                      _mm256_add_epi64(positions, _mm256_set1_epi64x(static_cast<long long>(offset))), lastGainsLow,
                      lastGainsHigh, _mm_loadu_ps(out + 2 * (frames - 4)), _mm_loadu_ps(out + 2 * frames - 4), lastLow,
                      lastHigh);
    }
    // Pairs of groups, with both groups' sample reads ahead of the stores they cannot depend on,
    // then the group that is left, if any, before the last one.
    std::int32_t k = 4;
    for (; k + 4 < frames; k += 8) {
        const std::uint64_t second = position + fourTimes;
        const __m256i secondPositions = _mm256_add_epi64(positions, positionStep);
        __m256d secondLow = gainsLow, secondHigh = gainsHigh;
        if constexpr (ramped) {
            secondLow = _mm256_add_pd(gainsLow, gainStep);
            secondHigh = _mm256_add_pd(gainsHigh, gainStep);
        }
        const __m256i words = pairsOfFour(s, position, position + increment, position + twice, position + thrice);
        const __m256i secondWords = pairsOfFour(s, second, second + increment, second + twice, second + thrice);
        addFourFrames(words, positions, gainsLow, gainsHigh, _mm_loadu_ps(out), _mm_loadu_ps(out + 4), low, high);
        _mm_storeu_ps(out, low);
        _mm_storeu_ps(out + 4, high);
        addFourFrames(secondWords, secondPositions, secondLow, secondHigh, _mm_loadu_ps(out + 8),
                      _mm_loadu_ps(out + 12), low, high);
        _mm_storeu_ps(out + 8, low);
        _mm_storeu_ps(out + 12, high);
        out += 16;
        position = second + fourTimes;
        positions = _mm256_add_epi64(secondPositions, positionStep);
        if constexpr (ramped) {
            gainsLow = _mm256_add_pd(secondLow, gainStep);
            gainsHigh = _mm256_add_pd(secondHigh, gainStep);
        }
    }
    if (k < frames) {
        addFourFrames(pairsOfFour(s, position, position + increment, position + twice, position + thrice), positions,
                      gainsLow, gainsHigh, _mm_loadu_ps(out), _mm_loadu_ps(out + 4), low, high);
        _mm_storeu_ps(out, low);
        _mm_storeu_ps(out + 4, high);
    }
    _mm_storeu_ps(span.out + 2 * frames - 8, lastLow);
    _mm_storeu_ps(span.out + 2 * frames - 4, lastHigh);
}

// Sixteen values per iteration; the in-lane pack is put back in order by one permute.
__attribute__((target("avx2,bmi2"))) std::int64_t clipAvx2(std::int16_t* destination, const float* source,
                                                       std::int64_t values) {
    const __m256 top = _mm256_set1_ps(32767.0f);
    const __m256 bottom = _mm256_set1_ps(-32768.0f);
    std::int64_t k = 0;
    for (; k + 16 <= values; k += 16) {
        const __m256 a = _mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(source + k), top), bottom);
        const __m256 b = _mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(source + k + 8), top), bottom);
        const __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(a), _mm256_cvtps_epi32(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return k;
}
#endif

#if defined(DUSKWIND_MIXER_AVX512)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 warns about the undefined source register its own AVX-512 intrinsics pass along.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#define DUSKWIND_AVX512_TARGET "avx512f,avx512dq,avx512bw,avx512vl,avx2,bmi2"
// The AVX-512 path: the AVX2 loop's arithmetic eight frames at a time. The AVX-512 CPUs this
// path is picked on are counted as such only with the F, DQ, BW and VL parts.
bool hasAvx512() {
    static const bool supported = hasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                  __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return supported;
}

// The pair word at a position, merged into the two 32-bit halves of one 64-bit lane.
__attribute__((target(DUSKWIND_AVX512_TARGET), always_inline)) inline __m512i pairInto(__m512i words, __mmask16 lane,
                                                                                      const std::int16_t* s,
                                                                                      std::uint64_t position, int shift) {
    return _mm512_mask_broadcastd_epi32(words, lane, _mm_loadu_si32(s + (static_cast<std::int64_t>(position) >> shift)));
}

// The pair words of eight frames k = 0..7 from p + k * increment, each twice in a 64-bit lane, in
// the lanes' order 0, 4, 1, 5, 2, 6, 3, 7: the in-lane unpacks of the interpolated values then give
// frames 0..3 and 4..7 in the buffer's order, as in the AVX2 loop. Frames past `last` read frame
// `last`'s pair instead, so that a group that runs past the span reads nothing outside it.
__attribute__((target(DUSKWIND_AVX512_TARGET), always_inline)) inline __m512i pairsOfEight(const std::int16_t* s,
                                                                                          std::uint64_t p,
                                                                                          std::uint64_t increment,
                                                                                          std::uint64_t last) {
    int shift = 32;
    __asm__("" : "+r"(shift));
    auto at = [&](std::uint64_t k) { return p + std::min(k, last) * increment; };
    __m512i words = _mm512_set1_epi32(pairAt(s, p, shift));
    words = pairInto(words, 0x0030, s, at(1), shift);
    words = pairInto(words, 0x0300, s, at(2), shift);
    words = pairInto(words, 0x3000, s, at(3), shift);
    words = pairInto(words, 0x000C, s, at(4), shift);
    words = pairInto(words, 0x00C0, s, at(5), shift);
    words = pairInto(words, 0x0C00, s, at(6), shift);
    return pairInto(words, 0xC000, s, at(7), shift);
}

// Eight frames: the AVX2 loop's integer interpolation (see addFourFrames), whose exact 64-bit
// value X = v * 2^32 DQ's conversion turns into the same double as the 1.5 * 2^52 bit trick does
// (|X| < 2^49 converts exactly), then v * g added to the buffer value in double and rounded to
// float. gainsLow holds frames 0..3's gains (left, right, ...), gainsHigh frames 4..7's; the
// buffer values come in and the results go out in two halves, frames 0..3 and 4..7.
__attribute__((target(DUSKWIND_AVX512_TARGET), always_inline)) inline void addEightFrames(
    __m512i words, __m512i positions, __m512d gainsLow, __m512d gainsHigh, __m256& low, __m256& high) {
    const __m512i terms = _mm512_madd_epi16(words, _mm512_set1_epi64(pairTerms));
    const __m512i product = _mm512_mul_epi32(_mm512_srli_epi32(positions, 1), terms);
    const __m512i first = _mm512_maskz_mov_epi32(0xAAAA, terms);
    const __m512d v = _mm512_cvtepi64_pd(_mm512_add_epi64(first, product));
    const __m512d sumLow = _mm512_add_pd(_mm512_cvtps_pd(low), _mm512_mul_pd(_mm512_unpacklo_pd(v, v), gainsLow));
    const __m512d sumHigh = _mm512_add_pd(_mm512_cvtps_pd(high), _mm512_mul_pd(_mm512_unpackhi_pd(v, v), gainsHigh));
    low = _mm512_cvtpd_ps(sumLow);
    high = _mm512_cvtpd_ps(sumHigh);
}

// Groups of eight frames, and the frames left after them as one group whose lanes past the span
// read the span's last sample pair, no buffer value, and store nothing. A ramp's frame k has the
// gains gain + k * delta, each lane's advanced by eight times the deltas per group: exact for the
// same reasons as the AVX2 loop's (see spanKernels).
template <bool ramped>
__attribute__((target(DUSKWIND_AVX512_TARGET), always_inline)) inline void mixAvx512(const MixSpan& span) {
    const std::int16_t* s = span.data;
    const std::uint64_t increment = static_cast<std::uint64_t>(span.increment);
    const std::int32_t frames = span.frames;
    const __m128d pair = _mm_mul_pd(_mm_set_pd(span.gainRight, span.gainLeft), _mm_set1_pd(gainUnit));
    const __m512d gains = _mm512_broadcast_f64x2(pair);
    __m512d gainsLow = gains, gainsHigh = gains, gainStep = _mm512_setzero_pd();
    if constexpr (ramped) {
        const __m128d deltaPair = _mm_mul_pd(_mm_set_pd(span.deltaRight, span.deltaLeft), _mm_set1_pd(gainUnit));
        const __m512d deltas = _mm512_broadcast_f64x2(deltaPair);
        gainsLow = _mm512_add_pd(gains, _mm512_mul_pd(_mm512_set_pd(3.0, 3.0, 2.0, 2.0, 1.0, 1.0, 0.0, 0.0), deltas));
        gainsHigh = _mm512_add_pd(gains, _mm512_mul_pd(_mm512_set_pd(7.0, 7.0, 6.0, 6.0, 5.0, 5.0, 4.0, 4.0), deltas));
        gainStep = _mm512_mul_pd(_mm512_set1_pd(8.0), deltas);
    }
    const __m512i order = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
    std::uint64_t position = span.base;
    __m512i positions = _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(position)),
                                         _mm512_mullo_epi64(order, _mm512_set1_epi64(static_cast<long long>(increment))));
    const __m512i positionStep = _mm512_set1_epi64(static_cast<long long>(8 * increment));
    float* out = span.out;
    std::int32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        __m256 low = _mm256_loadu_ps(out), high = _mm256_loadu_ps(out + 8);
        addEightFrames(pairsOfEight(s, position, increment, 7), positions, gainsLow, gainsHigh, low, high);
        _mm256_storeu_ps(out, low);
        _mm256_storeu_ps(out + 8, high);
        out += 16;
        position += 8 * increment;
        positions = _mm512_add_epi64(positions, positionStep);
        if constexpr (ramped) {
            gainsLow = _mm512_add_pd(gainsLow, gainStep);
            gainsHigh = _mm512_add_pd(gainsHigh, gainStep);
        }
    }
    if (k < frames) {
        // 1..7 frames: frame f takes floats 2f and 2f + 1 of the sixteen; the masked loads and
        // stores touch no others.
        const std::int32_t left = frames - k;
        const __mmask16 values = static_cast<__mmask16>((1u << (2 * left)) - 1);
        const __mmask8 lowValues = static_cast<__mmask8>(values), highValues = static_cast<__mmask8>(values >> 8);
        __m256 low = _mm256_maskz_loadu_ps(lowValues, out), high = _mm256_maskz_loadu_ps(highValues, out + 8);
        addEightFrames(pairsOfEight(s, position, increment, static_cast<std::uint64_t>(left - 1)), positions, gainsLow,
                       gainsHigh, low, high);
        _mm256_mask_storeu_ps(out, lowValues, low);
        _mm256_mask_storeu_ps(out + 8, highValues, high);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

bool mixerPathAvailable(MixerPath path) {
    switch (path) {
    case MixerPath::scalar: return true;
#if defined(__SSE2__)
    case MixerPath::sse2: return true;
#endif
#if defined(DUSKWIND_MIXER_AVX2)
    case MixerPath::avx2: return hasAvx2();
#endif
#if defined(DUSKWIND_MIXER_AVX512)
    case MixerPath::avx512: return hasAvx512();
#endif
    default: return false;
    }
}

MixerPath bestMixerPath() {
    if (mixerPathAvailable(MixerPath::avx512)) return MixerPath::avx512;
    if (mixerPathAvailable(MixerPath::avx2)) return MixerPath::avx2;
    if (mixerPathAvailable(MixerPath::sse2)) return MixerPath::sse2;
    return MixerPath::scalar;
}

namespace {

void constantScalar(const MixSpan& span) { mixConstantScalar(span); }
void rampedScalar(MixSpan& span) { mixRunningSum<false>(span, 0); }

// The gains after a wide ramp kernel's span, as the running sum reaches them.
void advanceGains(MixSpan& span) {
    span.gainLeft += static_cast<double>(span.frames) * span.deltaLeft;
    span.gainRight += static_cast<double>(span.frames) * span.deltaRight;
}

#if defined(__SSE2__)
void constantSse2(const MixSpan& span) { mixSse2<false>(span); }
void rampedSse2(MixSpan& span) {
    mixSse2<true>(span);
    advanceGains(span);
}
#endif

#if defined(DUSKWIND_MIXER_AVX2)
// The span loops inlined, so that a pass costs one call.
__attribute__((target("avx2,bmi2"))) void constantAvx2(const MixSpan& span) {
    if (span.frames < 4) return mixConstantScalar(span);
    mixAvx2<false>(span);
}
__attribute__((target("avx2,bmi2"))) void rampedAvx2(MixSpan& span) {
    if (span.frames < 4) return mixRunningSum<false>(span, 0);
    mixAvx2<true>(span);
    advanceGains(span);
}
#endif

#if defined(DUSKWIND_MIXER_AVX512)
// The span loops inlined, so that a pass costs one call.
__attribute__((target(DUSKWIND_AVX512_TARGET))) void constantAvx512(const MixSpan& span) { mixAvx512<false>(span); }
__attribute__((target(DUSKWIND_AVX512_TARGET))) void rampedAvx512(MixSpan& span) {
    mixAvx512<true>(span);
    advanceGains(span);
}
#endif

}  // namespace

// Exactness of the wide forms. The running sum g, g + d, (g + d) + d, ... equals g + k * d in
// double whenever every exact value g + k * d up to the last k is itself a double: then no
// addition rounds, in whatever order the partial sums are formed, and k * d (k below 2^16, d a
// float of 24 significant bits) is exact too. A ramp's start gain is 0 or a float of at least
// 2^-8, so a multiple of 2^-31; its delta is a float above 2^-24 in magnitude for every ramp of at
// most longestExactRamp frames, so a multiple of 2^-47; and every g + k * d with k up to the
// ramp's length lies close to the segment from the start to the target gain, within (-2, 2). A
// multiple of 2^-52 below 2 in magnitude has at most 53 significant bits, so it is a double. The
// mixer test checks these facts for every ramp length, every gain pair and every k. A pass mixes
// at most the ramp's length of frames; lanes past its last frame may run further but are never
// stored.
SpanKernels spanKernels(MixerPath path, MixerPath rampPath) {
    SpanKernels kernels{constantScalar, rampedScalar};
    switch (path) {
#if defined(DUSKWIND_MIXER_AVX512)
    case MixerPath::avx512: kernels.constant = constantAvx512; break;
#endif
#if defined(DUSKWIND_MIXER_AVX2)
    case MixerPath::avx2: kernels.constant = constantAvx2; break;
#endif
#if defined(__SSE2__)
    case MixerPath::sse2: kernels.constant = constantSse2; break;
#endif
    default: break;
    }
    switch (rampPath) {
#if defined(DUSKWIND_MIXER_AVX512)
    case MixerPath::avx512: kernels.ramped = rampedAvx512; break;
#endif
#if defined(DUSKWIND_MIXER_AVX2)
    case MixerPath::avx2: kernels.ramped = rampedAvx2; break;
#endif
#if defined(__SSE2__)
    case MixerPath::sse2: kernels.ramped = rampedSse2; break;
#endif
    default: break;
    }
    return kernels;
}

void mixGuardedSpan(MixSpan& span, std::int64_t lastReadable) { mixRunningSum<true>(span, lastReadable); }

void clipValues([[maybe_unused]] MixerPath path, std::int16_t* destination, const float* source, std::int64_t values) {
    std::int64_t k = 0;
#if defined(DUSKWIND_MIXER_AVX2)
    if (path == MixerPath::avx2 || path == MixerPath::avx512) k = clipAvx2(destination, source, values);
#endif
#if defined(__SSE2__)
    if (path != MixerPath::scalar) {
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

}  // namespace duskwind
