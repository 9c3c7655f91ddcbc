// The mixer: adds a player's voices 0..31 into the float stereo block, pass by pass between loop
// boundaries and ramp ends (many turns of a short forward loop at once, from its unrolled copy),
// keeps their positions, loops and gain ramps, and converts a block to 16-bit stereo. Runs inside the render core's block rendering, on the player's thread.
#include "mixer/mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mixer/mix_kernels.h"

namespace duskwind {

namespace {

// The 32-bit float nearest to 1/255 (bits 0x3B808081): a gain byte g stands for g times this.
constexpr float gainScale = 0x1.010102p-8f;
static_assert(std::bit_cast<std::uint32_t>(gainScale) == 0x3B808081u);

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

// The boundary count's divisor for all passes of a voice in one call: the step and the step
// shifted right by 8, with the reciprocal of the latter.
struct StepDivisor {
    std::uint64_t step;
    std::uint64_t shifted;
    double inverse;
};

StepDivisor divisorOf(std::uint64_t step) {
    const std::uint64_t shifted = step >> 8;
    return {step, shifted, shifted != 0 ? 1.0 / static_cast<double>(shifted) : 0.0};
}

// Frames of this pass before the loop boundary when there are at most limit of them, else -1.
// Distance and step are each shifted right by 8 and the quotient rounded up: one count per pass,
// and no boundary test in the per-frame loop.
std::int64_t framesToBoundary(std::int64_t distance, const StepDivisor& divisor, std::int64_t limit) {
    if (distance < 0) return 0;  // already past the boundary: handle it before mixing anything
    const std::uint64_t d = static_cast<std::uint64_t>(distance);
    if ((d >> 32) < (1u << 24)) {
        const std::uint64_t d8 = d >> 8;
        if (d8 == 0) return 0;
        // The step is shifted but not cut to 32 bits: cut, a step of 256 frames per frame or
        // more would lose its upper bits and the count would run the pass past the boundary.
        const std::uint64_t s8 = divisor.shifted;
        if (s8 == 0) return -1;
        // No 64-bit division: d8 and s8 are below 2^56, so the product with the rounded
        // reciprocal is within 2^-51 of d8 / s8, relatively. An estimate above limit + 2 means a
        // count above limit; below it the quotient is under 2^32, so the estimate is off by less
        // than 2^-19 and its integer part by at most one, which the remainder puts right.
        const double estimate = static_cast<double>(static_cast<std::int64_t>(d8)) * divisor.inverse;
        if (estimate > static_cast<double>(limit) + 2.0) return -1;
        // The estimate is now below limit + 2 < 2^32, so signed conversions hold it. Its integer
        // part plus one is the rounded-up quotient or one off it either way: the excess
        // c * s8 - d8 lies in (-s8, 2 * s8) (the product stays below d8 + 2 * s8 < 2^58), and it is
        // in [0, s8) exactly when c is the rounded-up quotient. The correction is worked out
        // without a branch: which way it goes depends on the digits of the estimate.
        const auto divisorValue = static_cast<std::int64_t>(s8);
        std::int64_t count = static_cast<std::int64_t>(estimate) + 1;
        const std::int64_t excess = count * divisorValue - static_cast<std::int64_t>(d8);
        count += (excess < 0 ? 1 : 0) - (excess >= divisorValue ? 1 : 0);
        return count <= limit ? count : -1;
    }
    // 2^24 frames or more away: only a step of thousands of frames per output frame could get
    // there within one buffer, and then the exact count keeps the pass inside the data.
    if (divisor.step == 0) return -1;
    const std::uint64_t count = (d + divisor.step - 1) / divisor.step;
    return count <= static_cast<std::uint64_t>(limit) ? static_cast<std::int64_t>(count) : -1;
}

// The position after each frame is (P & ~1) +/- S. Clearing the low bit first makes the
// sequence an arithmetic progression from P & ~1 with the even increment below; the low bit
// itself is never read by the interpolation, so frame k reads base + k * increment.
std::int64_t evenIncrement(std::uint64_t step, bool forward) {
    const std::uint64_t odd = step & 1;
    return forward ? static_cast<std::int64_t>(step - odd) : -static_cast<std::int64_t>(step + odd);
}

// The position after a span's frames; its low bit is the step's.
std::int64_t positionAfter(const MixSpan& span, std::uint64_t step) {
    return static_cast<std::int64_t>(span.base + static_cast<std::uint64_t>(span.increment) *
                                                     static_cast<std::uint64_t>(span.frames) +
                                     (step & 1));
}

// DUSKWIND_MIXER=scalar|sse2|avx2 forces a path, so that tests and CI hold every path to the same
// output on one machine; an unknown or unavailable name leaves the best path.
MixerPath pathFromEnvironment() {
    const char* name = std::getenv("DUSKWIND_MIXER");
    if (name != nullptr) {
        for (MixerPath path : {MixerPath::scalar, MixerPath::sse2, MixerPath::avx2, MixerPath::avx512}) {
            if (std::strcmp(name, mixerPathName(path)) == 0 && mixerPathAvailable(path)) return path;
        }
    }
    return bestMixerPath();
}

std::atomic<MixerPath>& selectedPath() {
    static std::atomic<MixerPath> path{pathFromEnvironment()};
    return path;
}

// The float nearest to x. GCC 12's SLP vectoriser has been seen to merge the roundings of a gain
// pair into one double multiply and drop them; the volatile keeps every rounding where it is, at
// any optimisation level. Used once per ramp, never per frame.
float nearestFloat(double x) {
    volatile float rounded = static_cast<float>(x);
    return rounded;
}

// The gain each byte stands for: g times the gain scale, rounded to float. Worked out by the
// compiler, whose constant arithmetic is IEEE's, rounding to nearest.
constexpr std::array<float, 256> byteGains = [] {
    std::array<float, 256> gains{};
    for (int g = 0; g < 256; ++g) gains[g] = static_cast<float>(static_cast<double>(g) * static_cast<double>(gainScale));
    return gains;
}();
static_assert(byteGains[255] == 1.0f && std::bit_cast<std::uint32_t>(byteGains[1]) == 0x3B808081u);

double gainOfByte(std::uint8_t g) { return byteGains[g]; }

// gain * 255 rounded to the nearest integer, ties to even, and held to 0..255, as nearbyint
// would round it without its call: the sum of a double below 2^51 in magnitude and 1.5 * 2^52
// lies where the unit in the last place is 1, so the addition rounds to an integer, ties to the
// even one (1.5 * 2^52 is even), and the subtraction is exact. Every target does this in double
// (SSE2 arithmetic on 32-bit x86 too, no fast-math).
constexpr std::uint8_t gainReached(double gain) {
    constexpr double rounder = 0x1.8p52;
    const double rounded = (gain * 255.0 + rounder) - rounder;
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 255.0));
}

// Every byte's gain gives the byte back, so a pass that leaves its gains as they were leaves the
// current gain bytes too.
static_assert([] {
    for (int g = 0; g < 256; ++g) {
        if (gainReached(byteGains[g]) != g) return false;
    }
    return true;
}());

void stopVoice(Voice& voice) {
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
}

// Forward loop: subtract the loop length at least once, then while the position is still at or
// past the end. One division gives the count of the repeated form, however long the step; a step
// that overshoots the end by less than a loop length, the common case, needs none.
std::int64_t wrapForward(std::int64_t position, const LoopBounds& loop) {
    const std::int64_t frame = position >> 32;
    const std::int64_t over = frame - loop.end;
    const std::int64_t times = over < loop.length ? 1 : over / loop.length + 1;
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

// What every voice of one mixVoices call shares: the ramp constants of the player's rate and the
// span loops of the selected path.
struct Mixing {
    std::int32_t rampLength;
    float inverseRampLength;
    // The wide kernels compute a ramp's gains as gain + k * delta; for ramps longer than those
    // proven to give the running sum's doubles the plain running sum is kept.
    SpanKernels kernels;
};

// Ramp set-up of one pass: returns the ramp's frame count, or 0 for a pass at constant gains.
// moving tells whether a delta is not 0, which is when a new ramp starts: the delta of a gain
// that changes is at least the gain scale times the float 1/rampLength (2^-31 or more) in
// magnitude, far above the smallest float.
std::int32_t setUpRamp(Voice& voice, const Mixing& mixing, float& deltaLeft, float& deltaRight, bool& moving) {
    deltaLeft = 0.0f;
    deltaRight = 0.0f;
    moving = false;
    if (voice.rampRemaining > 0 && voice.leftGain == voice.lastLeftGain && voice.rightGain == voice.lastRightGain)
        return voice.rampRemaining;  // continuation: hold the gains reached for the rest of the ramp
    voice.lastLeftGain = voice.leftGain;
    voice.lastRightGain = voice.rightGain;
    const bool leftChanges = voice.leftGain != voice.currentLeftGain;
    const bool rightChanges = voice.rightGain != voice.currentRightGain;
    if (!leftChanges && !rightChanges) return 0;
    if (mixing.rampLength < 1) {
        // A mix rate below 345 Hz leaves no frame for a ramp: the gains jump instead of dividing
        // by zero.
        voice.currentLeftGain = voice.leftGain;
        voice.currentRightGain = voice.rightGain;
        voice.rampRemaining = 0;
        return 0;
    }
    if (leftChanges)
        deltaLeft = nearestFloat(static_cast<double>(voice.leftGain - voice.currentLeftGain) *
                                 static_cast<double>(gainScale) * static_cast<double>(mixing.inverseRampLength));
    if (rightChanges)
        deltaRight = nearestFloat(static_cast<double>(voice.rightGain - voice.currentRightGain) *
                                  static_cast<double>(gainScale) * static_cast<double>(mixing.inverseRampLength));
    voice.rampRemaining = mixing.rampLength;
    moving = true;
    return mixing.rampLength;
}

// Mixes the frames of one pass, or skips the arithmetic where it cannot change a byte.
//
// A ramp continuation has zero deltas. Its gains are floats of byte gains, +0.0 or positive, and
// g + (+0.0) is g for every such g (+0.0 + +0.0 is +0.0), so the running sum holds the start gains
// on every frame: the constant-gain kernels give the same bytes.
//
// A pass whose gains are both +0.0 and do not move adds v * 0, which is +0.0 or -0.0, to each
// value. x + (+/-0.0) is x for every x except -0.0 + +0.0 = +0.0, and the buffer never holds -0.0:
// the render core clears it to +0.0, and the mixer never stores one. A stored value is the float of
// x + p, with x a float of the buffer and p = v * g; v is a multiple of 2^-31 and a gain that is
// not 0 exceeds 2^-24 (a ramp's smallest step, 1/255 over the longest ramp the render core gives,
// is 2^-23.6), so a p that is not 0 exceeds 2^-56 in magnitude and is a multiple of 2^-108. The sum
// is then 0 only when it cancels exactly, which rounds to +0.0, and otherwise exceeds 2^-108 in
// magnitude (if |x| < 2^-57 because |p| dominates, else because x and p are both multiples of
// 2^-108), which no float conversion takes to 0. So a silent pass only advances the voice.
void mixPass(const Mixing& mixing, MixSpan& span, bool moving, const Voice& voice, std::int64_t lastReadable) {
    if (!moving && voice.currentLeftGain == 0 && voice.currentRightGain == 0) return;
    // Frame indices of the first and last frame of the pass; the positions run monotonically in
    // between. The boundary count and the step limit keep the span of a pass within 64 bits.
    const std::int64_t first = static_cast<std::int64_t>(span.base);
    const std::int64_t last = static_cast<std::int64_t>(
        span.base + static_cast<std::uint64_t>(span.increment) * static_cast<std::uint64_t>(span.frames - 1));
    const std::int64_t low = std::min(first, last) >> 32;
    const std::int64_t high = std::max(first, last) >> 32;
    if (low < 0 || high + samplesReadPast > lastReadable)
        mixGuardedSpan(span, lastReadable);
    else if (moving)
        mixing.kernels.ramped(span);
    else
        mixing.kernels.constant(span);
}

// floor(a / b) and a mod b by b's reciprocal, for a below 2^53 and quotients below 2^32: the
// product is within 2^-20 of a / b, so its integer part is the quotient or one off it, which the
// remainder puts right.
struct Division {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

Division divideBy(std::uint64_t a, std::uint64_t b, double inverse) {
    auto quotient = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<double>(static_cast<std::int64_t>(a)) * inverse));
    auto remainder = static_cast<std::int64_t>(a - quotient * b);
    if (remainder < 0) {
        remainder += static_cast<std::int64_t>(b);
        --quotient;
    } else if (static_cast<std::uint64_t>(remainder) >= b) {
        remainder -= static_cast<std::int64_t>(b);
        ++quotient;
    }
    return {quotient, static_cast<std::uint64_t>(remainder)};
}

// Frames of a voice on a short forward loop read from the sample's loop-unrolled copy
// (music/unrolled_loop.h) as one span, when that gives what the pass loop gives.
//
// The pass loop ends a pass at each loop end with the boundary count k, wraps the position by
// whole loop lengths and starts the next pass there. In copy positions, the play position less B
// plus what the wraps took off, the frames of all these passes run on as one progression from
// v0 = (P & ~1) - B * 2^32 with the even increment S' (see evenIncrement), and frame j reads the
// copy at v0 + j * S': the same two frames with the same fraction as the loop at the wrapped
// position, as long as that position lies inside the loop (frame E is the guard frame, which holds
// frame B, and the copy holds frame B + m mod L at every m). It does whenever k is the exact count
// of frames below the loop end. But k divides the distance and the step each shifted right by 8,
// rounded up, and that can be one more or one less: a pass then mixes one frame at or past E or
// wraps one frame early, the next frames play from below B, and the output differs. With r = S mod
// 256 and j frames in the pass, the two counts differ only when the frame nearest the loop end lies
// within |j * (r - (S & 1)) - 256| + 1 units (2^-32 frame) of it: the shifted quotient's steps sit
// 256 * s apart, s = S >> 8, the exact count's S' = 256 * s + r - (S & 1) apart, and their j-th steps
// lie that far apart. So each loop end reached in the frames (and the first one after, which the
// last pass's count also looks at) is checked: the distance from it down to the frame below, a_c =
// (c * L * 2^32 - v0) mod S', moves by L * 2^32 mod S' from one loop end to the next, and a
// distance within the window `guard` on either side hands the frames to the pass loop. Otherwise
// the positions and counts are those of the pass loop: the voice ends at B * 2^32 plus the
// progression's end modulo the loop, plus the step's low bit, as the pass loop leaves it.
//
// Only for frames that the pass loop would mix at the current gains with no other end than their
// own (see mixVoice); the position must lie inside the loop and carry the step's low bit (true
// after the first frame of a note).
bool mixUnrolled(Voice& voice, const Mixing& mixing, const Sample& sample, const LoopBounds& loop,
                 std::uint64_t step, std::int64_t& position, float* out, std::int32_t frames) {
    const std::uint64_t odd = step & 1;
    const std::uint64_t increment = step - odd;
    const std::int64_t frame = position >> 32;
    if ((bits(position) & 1) != odd || frame < loop.start || frame >= loop.end) return false;
    // Steps below 2^-12 frame leave too many frames per pass for the window; a step of a loop or
    // more makes every frame a pass of its own, which the pass loop does as well. With at most
    // 2^20 frames the progression stays below 2^61 (the increment is below 2^40).
    const std::uint64_t loopUnits = bits(loop.length) << 32;
    if (increment < (1ull << 20) || increment >= loopUnits || frames > (1 << 20)) return false;
    const double inverse = 1.0 / static_cast<double>(static_cast<std::int64_t>(increment));
    const std::uint64_t v0 = bits(position) - odd - (bits(loop.start) << 32);
    // At most this many frames in one pass: each starts less than a loop before its boundary.
    const Division turns = divideBy(loopUnits, increment, inverse);
    const std::uint64_t passFrames = turns.quotient + 2;
    const std::uint64_t guard = (passFrames + 2) * 256 + 512;
    if (2 * guard >= increment) return false;
    const std::uint64_t end = v0 + increment * static_cast<std::uint64_t>(frames);
    // The loops the progression completes (end below 2^61, so its frame fits 32 bits) and where in
    // the loop it ends.
    const auto endFrame = static_cast<std::uint32_t>(end >> 32);
    const auto loopFrames = static_cast<std::uint32_t>(loop.length);
    const std::uint32_t completed = endFrame / loopFrames;
    const std::uint64_t endInLoop = (std::uint64_t{endFrame - completed * loopFrames} << 32) | (end & 0xFFFFFFFFull);
    // Offset distances: (a_c + guard) mod S' is at most 2 * guard exactly when a_c is within guard of
    // 0 or of S'. From one loop end to the next a_c moves by L * 2^32 mod S'.
    const std::uint64_t turn = turns.remainder;
    std::uint64_t offset = divideBy(loopUnits - v0, increment, inverse).remainder + guard;
    offset -= offset >= increment ? increment : 0;
    bool near = false;
    for (std::uint32_t c = 0; c <= completed; ++c) {
        near |= offset <= 2 * guard;
        offset += turn;
        offset -= offset >= increment ? increment : 0;
    }
    if (near) return false;

    // The call's frames in spans that each stay inside the copy (one, unless the call is long),
    // every one starting within the copy's first turn of the loop.
    if (voice.currentLeftGain != 0 || voice.currentRightGain != 0) {
        const double gainLeft = gainOfByte(voice.currentLeftGain);
        const double gainRight = gainOfByte(voice.currentRightGain);
        const std::uint64_t copyEnd = std::uint64_t{sample.unrolledFrames} << 32;
        std::uint64_t at = v0;
        for (std::int32_t done = 0; done < frames;) {
            std::int32_t count = frames - done;
            if (at + increment * static_cast<std::uint64_t>(count - 1) >= copyEnd)
                count = static_cast<std::int32_t>(divideBy(copyEnd - 1 - at, increment, inverse).quotient + 1);
            const MixSpan span{sample.unrolled, at, static_cast<std::int64_t>(increment),
                               out + 2 * static_cast<std::ptrdiff_t>(done), count, gainLeft, gainRight, 0.0, 0.0};
            mixing.kernels.constant(span);
            done += count;
            const std::uint64_t next = at + increment * static_cast<std::uint64_t>(count);
            at = (std::uint64_t{static_cast<std::uint32_t>(next >> 32) % loopFrames} << 32) | (next & 0xFFFFFFFFull);
        }
    }
    position = wrapping((bits(loop.start) << 32) + endInLoop + odd);
    return true;
}

void mixVoice(Voice& voice, const Mixing& mixing, float* out, std::int32_t frames) {
    // What the sample and the step give holds for every pass of the call: only the end of a
    // sample without a loop changes the voice's sample, and that ends the call.
    const Sample& sample = *voice.sample;
    const LoopBounds loop = loopBoundsOf(sample);
    const bool forwardLoop = (sample.loopMode & loopForward) && loop.length > 0;
    // Only a ping-pong loop runs backward; any other sample (a forward loop wins over the
    // ping-pong bit, as at the boundary) is played forward whatever the voice's direction says.
    const bool pingPong = !(sample.loopMode & loopForward) && (sample.loopMode & loopPingPong);
    const std::int64_t longestStep = furthestPosition - loop.end;
    const std::uint64_t step =
        (bits(std::clamp<std::int64_t>(voice.step, 0, longestStep)) << 32) | voice.stepFraction;
    // Worked out at the first pass that needs it: a call played from a copy needs none.
    StepDivisor divisor{};
    bool divided = false;
    const std::uint64_t loopEnd = bits(loop.end) << 32;
    const std::uint64_t loopStart = bits(loop.start) << 32;
    const std::int64_t forwardIncrement = evenIncrement(step, true);
    const std::int64_t backwardIncrement = evenIncrement(step, false);

    // A copy serves only the loop it was made from.
    const bool unrolled = forwardLoop && sample.unrolled != nullptr && loop.start == sample.loopStart &&
                          loop.length == sample.loopLength;

    // The play position lives here between the passes and goes back into the voice at the end.
    std::int64_t position = playPosition(voice);
    while (frames > 0) {
        if (unrolled) {
            // Frames that the pass loop would mix at the current gains with no other end than their
            // own: the rest of a ramp that holds its gains (continuation passes, up to the ramp's
            // end), or, with no ramp and the targets reached, the rest of the call (passes whose
            // ramp set-up only notes the targets). That end is then a pass end like the end of the
            // call, and mixUnrolled gives what those passes give, or declines.
            const bool continuation =
                voice.rampRemaining > 0 && voice.leftGain == voice.lastLeftGain && voice.rightGain == voice.lastRightGain;
            const bool settled = voice.rampRemaining <= 0 && voice.leftGain == voice.currentLeftGain &&
                                 voice.rightGain == voice.currentRightGain;
            const std::int32_t run = continuation ? std::min(voice.rampRemaining, frames) : settled ? frames : 0;
            if (run > 0 && mixUnrolled(voice, mixing, sample, loop, step, position, out, run)) {
                if (continuation) {
                    voice.rampRemaining -= run;
                } else {
                    voice.lastLeftGain = voice.leftGain;
                    voice.lastRightGain = voice.rightGain;
                }
                out += 2 * static_cast<std::ptrdiff_t>(run);
                frames -= run;
                continue;
            }
        }

        const bool forward = voice.direction != voiceBackward || !pingPong;

        std::int64_t n = frames;
        bool atBoundary = false;
        const std::int64_t distance =
            forward ? wrapping(loopEnd - bits(position)) : wrapping(bits(position) - loopStart);
        // A sample without data has nothing to play from wherever the voice stands.
        if (!divided) {
            divisor = divisorOf(step);
            divided = true;
        }
        const std::int64_t toBoundary = sample.data ? framesToBoundary(distance, divisor, n) : 0;
        if (toBoundary >= 0) {
            n = toBoundary;
            atBoundary = true;
        }
        const std::int64_t unramped = n;

        float deltaLeft, deltaRight;
        bool moving;
        const std::int32_t rampFrames = setUpRamp(voice, mixing, deltaLeft, deltaRight, moving);
        const bool ramped = rampFrames > 0;
        if (ramped) n = std::min<std::int64_t>(n, rampFrames);
        const std::int32_t count = static_cast<std::int32_t>(n);

        MixSpan span{sample.data,
                     static_cast<std::uint64_t>(position) & ~1ull,
                     forward ? forwardIncrement : backwardIncrement,
                     out,
                     count,
                     gainOfByte(voice.currentLeftGain),
                     gainOfByte(voice.currentRightGain),
                     deltaLeft,
                     deltaRight};
        if (count > 0) {
            mixPass(mixing, span, moving, voice, loop.lastReadable);
            position = positionAfter(span, step);
        }

        out += 2 * n;
        frames -= count;
        if (ramped) {
            // A continuation's zero deltas leave the span's gains as they were (see mixPass).
            if (moving) {
                voice.currentLeftGain = gainReached(span.gainLeft);
                voice.currentRightGain = gainReached(span.gainRight);
            }
            voice.rampRemaining -= count;
            // The ramp ended inside the pass: the boundary, if any, is still ahead.
            if (voice.rampRemaining == 0 && n < unramped) continue;
        }
        if (!atBoundary) continue;
        if (forwardLoop) {
            position = wrapForward(position, loop);
        } else if (pingPong && loop.length > 0) {
            position = mirrorPingPong(position, loop, voice.direction);
        } else {
            stopVoice(voice);
            return;
        }
    }
    storePosition(voice, position);
}

}  // namespace

const char* mixerPathName(MixerPath path) {
    switch (path) {
    case MixerPath::scalar: return "scalar";
    case MixerPath::sse2: return "sse2";
    case MixerPath::avx2: return "avx2";
    case MixerPath::avx512: return "avx512";
    }
    return "unknown";
}

bool selectMixerPath(MixerPath path) {
    if (!mixerPathAvailable(path)) return false;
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
    const MixerPath path = selectedPath().load(std::memory_order_relaxed);
    const Mixing mixing{player.rampLength, player.invRampLength,
                        spanKernels(path, player.rampLength <= longestExactRamp ? path : MixerPath::scalar)};
    for (int i = 0; i < mixedVoiceCount; ++i) {
        if (player.voices[i].sample) mixVoice(player.voices[i], mixing, buffer, frames);
    }
}

void clipToInt16(std::int16_t* destination, const float* source, std::int32_t frames) {
    if (frames <= 0 || !destination || !source) return;
    clipValues(selectedPath().load(std::memory_order_relaxed), destination, source, std::int64_t{frames} * 2);
}

}  // namespace duskwind
