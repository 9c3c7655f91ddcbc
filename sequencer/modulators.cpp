// Envelopes with sustain and loops, and the per-channel modulators (auto-vibrato, vibrato,
// tremolo, tone portamento, tremor). Each reads and writes only the channel and the instrument's
// read-only data and records what it changed as pending bits; none touches the voice.
#include "sequencer/modulators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sequencer/arithmetic.h"

namespace duskwind {

namespace {

// sin(phase * autoVibratoStep) runs one period over the 256 auto-vibrato phases; the constant is
// the single-precision value of 2 pi / 256, taken in double.
constexpr float autoVibratoStep = 0.0245436875f;
// 2 * phase * this runs half a period over the 64 vibrato and tremolo phases.
constexpr double phaseStep = 0.049087375;

std::int32_t levelOf(const EnvelopePoint& point) { return saturate(std::int64_t{point.value} * 65536); }

// |sin| over a vibrato or tremolo phase, scaled to 0..255.
std::int32_t halfSineOf(std::int8_t phase) {
    return static_cast<std::int32_t>(std::fabs(std::sin(2 * phase * phaseStep)) * 256);
}

std::int32_t autoVibratoSineOf(std::int32_t phase) {
    return static_cast<std::int32_t>(std::sin(phase * static_cast<double>(autoVibratoStep)) * 64);
}

// Both sine waveforms take at most 256 phases, so each result is worked out once, by the same
// libm calls, and kept in immutable tables built on first use (a thread-safe initialisation):
// bit for bit what the calls give, shared by every player without a lock.
struct SineTables {
    std::int32_t half[256];         // by the phase's byte
    std::int32_t autoVibrato[256];  // by the phase, 0..255
};

const SineTables& sineTables() {
    static const SineTables tables = [] {
        SineTables built{};
        for (int phase = -128; phase < 128; ++phase)
            built.half[phase & 0xFF] = halfSineOf(static_cast<std::int8_t>(phase));
        for (int phase = 0; phase < 256; ++phase) built.autoVibrato[phase] = autoVibratoSineOf(phase);
        return built;
    }();
    return tables;
}

std::int32_t halfSine(std::int8_t phase) { return sineTables().half[static_cast<std::uint8_t>(phase)]; }

std::int32_t autoVibratoWave(std::uint8_t type, std::int32_t phase) {
    switch (type) {
    case 0: return sineTables().autoVibrato[phase & 0xFF];
    case 1: return phase < 128 ? 64 : -64;
    case 2: return (128 - (phase + 128) % 256) >> 1;
    case 3: return (128 - (384 - phase) % 256) >> 1;
    default: return 0;  // types above 3 are not defined: a silent waveform
    }
}

// 8-bit phase advance of vibrato and tremolo: the phase runs through -32..31.
std::int8_t advancePhase(std::int8_t phase, std::uint8_t speed) {
    auto next = static_cast<std::int8_t>(static_cast<std::uint8_t>(phase + speed));
    if (next > 31) next = static_cast<std::int8_t>(next - 64);
    return next;
}

}  // namespace

// The loop test comes before the end and sustain tests, so a loop ending at the last point never
// finishes and a sustain point that is also the loop end is not held. Level and step are worked
// out in 64 bits and held to the 16.16 range, so point values a file may store beyond 64 cannot
// overflow them.
void stepEnvelope(Channel* channel, EnvelopeState* state, const EnvelopePoint* points, int pointCount,
                  std::uint8_t flags, int sustainPoint, int loopStartPoint, int loopEndPoint,
                  std::uint8_t pendingBit) {
    const int n = std::clamp(pointCount, 0, envelopeCapacity);
    int k = state->point;
    if (k >= 0 && k < n) {
        if (state->time == points[k].tick) {
            // The jump may go to a point beyond those in use: the record holds it and the one after,
            // which the new segment reads. Only a loop start whose segment would lie outside the
            // record is ignored.
            const bool loopStartFits =
                loopStartPoint >= 0 && (loopStartPoint < n || loopStartPoint + 1 < envelopeCapacity);
            if ((flags & envelopeLoopOn) && k == loopEndPoint && loopStartFits) {
                k = loopStartPoint;
                state->point = k;
                state->time = points[k].tick;
            }
            if (k == n - 1) {
                state->value = points[k].value;
                state->finished = 1;
                channel->pending |= pendingBit;
                return;
            }
            if ((flags & envelopeSustainOn) && k == sustainPoint && channel->keyOff == 0) {
                state->value = points[k].value;
                channel->pending |= pendingBit;
                return;
            }
            startEnvelopeSegment(state, points, k);
        } else {
            state->level = saturate(std::int64_t{state->level} + state->step);
        }
    }
    state->value = state->level >> 16;
    if (state->time < std::numeric_limits<std::int32_t>::max()) state->time += 1;
    channel->pending |= pendingBit;
}

void startEnvelopeSegment(EnvelopeState* state, const EnvelopePoint* points, int k) {
    const int ticks = points[k + 1].tick - points[k].tick;
    const std::int64_t rise = std::int64_t{levelOf(points[k + 1])} - levelOf(points[k]);
    state->step = ticks == 0 ? 0 : saturate(rise / ticks);
    state->level = levelOf(points[k]);
    state->point = k + 1;
}

void applyAutoVibrato(Channel* channel, const Instrument* instrument) {
    if (!instrument) instrument = &emptyInstrument;
    const std::int32_t phase = channel->autoVibratoPhase & 0xFF;
    std::int64_t amount = instrument->vibratoDepth * autoVibratoWave(instrument->vibratoType, phase);
    if (instrument->vibratoSweep != 0) amount = channel->autoVibratoRamp * amount / instrument->vibratoSweep;
    channel->periodDelta = saturate(channel->periodDelta + (amount >> 6));  // floor of amount / 64
    channel->autoVibratoRamp = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{channel->autoVibratoRamp} + 1, instrument->vibratoSweep));
    channel->autoVibratoPhase = phase + instrument->vibratoRate;
    if (channel->autoVibratoPhase > 255) channel->autoVibratoPhase -= 256;
    channel->pending |= pendFrequency;
}

void applyVibrato(Channel* channel) {
    const std::int32_t depth = ((halfSine(channel->vibratoPhase) * channel->vibratoDepth) >> 5) & ~3;
    channel->periodDelta = channel->vibratoPhase >= 0 ? -depth : depth;
    channel->pending |= pendFrequency;
}

void advanceVibratoPhase(Channel* channel) {
    channel->vibratoPhase = advancePhase(channel->vibratoPhase, channel->vibratoSpeed);
}

void applyTremolo(Channel* channel) {
    std::int64_t depth = (halfSine(channel->tremoloPhase) * channel->tremoloDepth) >> 6;
    const std::int64_t volume = channel->volume;
    if (channel->tremoloPhase >= 0) {
        channel->volumeDelta = saturate(volume + depth > 64 ? 64 - volume : depth);
    } else {
        if (volume - depth < 0) depth = volume;
        channel->volumeDelta = saturate(-depth);
    }
    channel->tremoloPhase = advancePhase(channel->tremoloPhase, channel->tremoloSpeed);
    channel->pending |= pendVolume;
}

void applyTonePortamento(Channel* channel) {
    const std::int64_t speed = 4 * std::int64_t{channel->portaSpeed};
    if (channel->period < channel->portaTarget)
        channel->period = saturate(std::min<std::int64_t>(std::int64_t{channel->period} + speed, channel->portaTarget));
    else if (channel->period > channel->portaTarget)
        channel->period = saturate(std::max<std::int64_t>(std::int64_t{channel->period} - speed, channel->portaTarget));
    channel->pending |= pendFrequency;
}

void applyTremor(Channel* channel) {
    if (channel->tremorCount >= channel->tremorOnTicks) channel->volumeDelta = saturate(-std::int64_t{channel->volume});
    channel->tremorCount = static_cast<std::uint8_t>(channel->tremorCount + 1);
    if (channel->tremorCount == channel->tremorOnTicks + channel->tremorOffTicks) channel->tremorCount = 0;
    channel->pending |= pendVolume;
}

}  // namespace duskwind
