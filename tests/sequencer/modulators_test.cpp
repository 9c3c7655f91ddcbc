// Envelopes and the channel modulators, tick by tick. The value sequences are worked out by hand in
// 16.16 fixed point: truncated slopes, the loop test before the end and sustain tests, and the
// ramp of the auto-vibrato read before it grows.
#include "sequencer/modulators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace duskwind;

namespace {

struct Envelope {
    std::vector<EnvelopePoint> points;
    std::uint8_t flags = 1;
    int sustain = 0, loopStart = 0, loopEnd = 0;
};

// Triggered state, then one step per tick; returns the value after each.
std::vector<std::int32_t> run(Channel& c, const Envelope& e, int ticks, int keyOffAt = -1) {
    std::vector<std::int32_t> values;
    for (int t = 0; t < ticks && !c.volumeEnvelopeState.finished; ++t) {
        if (t == keyOffAt) c.keyOff = 1;
        c.pending = 0;
        stepEnvelope(&c, &c.volumeEnvelopeState, e.points.data(), static_cast<int>(e.points.size()), e.flags,
                     e.sustain, e.loopStart, e.loopEnd, pendVolume);
        EXPECT_EQ(c.pending, pendVolume);
        values.push_back(c.volumeEnvelopeState.value);
    }
    return values;
}

Channel triggered() {
    Channel c{};
    Sample s{};
    triggerInstrument(&c, &s);
    return c;
}

TEST(EnvelopeTest, FallsAlongTheTruncatedSlopeAndFinishes) {
    Channel c = triggered();
    const Envelope e{{{0, 64}, {10, 0}}};
    EXPECT_EQ(run(c, e, 20), (std::vector<std::int32_t>{64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0}));
    EXPECT_EQ(c.volumeEnvelopeState.step, -419430);
    EXPECT_EQ(c.volumeEnvelopeState.finished, 1);
}

TEST(EnvelopeTest, SustainHoldsUntilKeyOff) {
    Channel c = triggered();
    const Envelope e{{{0, 64}, {10, 0}}, 3, 0};
    EXPECT_EQ(run(c, e, 16, 4),
              (std::vector<std::int32_t>{64, 64, 64, 64, 64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0}));
}

TEST(EnvelopeTest, LoopRepeatsWithoutReachingTheLoopEndValue) {
    Channel c = triggered();
    const Envelope e{{{0, 64}, {4, 32}, {8, 48}}, 5, 0, 1, 2};
    EXPECT_EQ(run(c, e, 16),
              (std::vector<std::int32_t>{64, 56, 48, 40, 32, 36, 40, 44, 32, 36, 40, 44, 32, 36, 40, 44}));
    EXPECT_EQ(c.volumeEnvelopeState.finished, 0);

    // A sustain point that is also the loop end is not held: the loop jump moves away first.
    Channel held = triggered();
    const Envelope both{{{0, 64}, {4, 32}, {8, 48}}, 7, 2, 1, 2};
    EXPECT_EQ(run(held, both, 12), (std::vector<std::int32_t>{64, 56, 48, 40, 32, 36, 40, 44, 32, 36, 40, 44}));
}

// A loop start beyond the points in use still jumps: the segment from that point to the next is
// read from the instrument's record, and the envelope then holds the level it set.
TEST(EnvelopeTest, LoopStartBeyondThePointsInUseJumpsInsideTheRecord) {
    Instrument instrument{};
    instrument.volumeEnvelope[0] = {0, 64};
    instrument.volumeEnvelope[1] = {4, 32};
    instrument.volumeEnvelope[2] = {8, 48};
    instrument.volumeEnvelope[5] = {2, 20};
    instrument.volumeEnvelope[6] = {6, 40};
    Channel c = triggered();
    std::vector<std::int32_t> values;
    for (int t = 0; t < 8; ++t) {
        stepEnvelope(&c, &c.volumeEnvelopeState, instrument.volumeEnvelope, 3, 5, 0, 5, 1, pendVolume);
        values.push_back(c.volumeEnvelopeState.value);
    }
    EXPECT_EQ(values, (std::vector<std::int32_t>{64, 56, 48, 40, 20, 20, 20, 20}));
    EXPECT_EQ(c.volumeEnvelopeState.finished, 0);
}

// Point counts, loop points and values a file can carry beyond the records: no read outside the
// twenty points, and no overflow of the 16.16 level.
TEST(EnvelopeTest, MalformedEnvelopesStayInsideTheirRecords) {
    Instrument instrument{};
    instrument.volumeEnvelope[0] = {0, 64};
    instrument.volumeEnvelope[1] = {5, 65535};
    instrument.volumeEnvelope[2] = {2, 0};  // ticks going backwards: the envelope never reaches point 2
    Channel c = triggered();
    for (int t = 0; t < 5000; ++t)
        stepEnvelope(&c, &c.volumeEnvelopeState, instrument.volumeEnvelope, 255, 5, 0, 200, 1, pendVolume);
    EXPECT_LE(c.volumeEnvelopeState.value, 32767);

    Channel looped = triggered();
    for (int t = 0; t < 50; ++t)
        stepEnvelope(&looped, &looped.volumeEnvelopeState, instrument.volumeEnvelope, 3, 5, 0, 250, 0, pendVolume);
    looped.volumeEnvelopeState.point = -3;
    stepEnvelope(&looped, &looped.volumeEnvelopeState, instrument.volumeEnvelope, 3, 1, 0, 0, 0, pendVolume);
}

// Phase sequence 0, 16, 32, 48, 64 with depth 8: offsets by floor(8 x w / 64), w truncated.
TEST(AutoVibratoTest, SineWithoutSweep) {
    Instrument instrument{};
    instrument.vibratoDepth = 8;
    instrument.vibratoRate = 16;
    Channel c{};
    std::vector<std::int32_t> offsets;
    for (int t = 0; t < 5; ++t) {
        c.periodDelta = 0;
        c.pending = 0;
        applyAutoVibrato(&c, &instrument);
        EXPECT_EQ(c.pending, pendFrequency);
        offsets.push_back(c.periodDelta);
    }
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 3, 5, 7, 7}));
    EXPECT_EQ(c.autoVibratoPhase, 80);
    c.autoVibratoPhase = 192;  // sin = -1: w -63, and the shift floors -504 / 64 to -8
    c.periodDelta = 10;        // the offset adds to what the tick already set
    applyAutoVibrato(&c, &instrument);
    EXPECT_EQ(c.periodDelta, 2);
    c.autoVibratoPhase = 250;
    applyAutoVibrato(&c, &instrument);
    EXPECT_EQ(c.autoVibratoPhase, 10);
}

// With depth 64 the offset is the waveform value itself.
TEST(AutoVibratoTest, Waveforms) {
    struct Case { std::uint8_t type; std::int32_t phase, w; };
    const Case cases[] = {{1, 0, 64},    {1, 127, 64},   {1, 128, -64}, {1, 255, -64},  {2, 0, 0},
                          {2, 127, -64}, {2, 128, 64},   {2, 255, 0},   {3, 0, 0},      {3, 127, 63},
                          {3, 128, 64},  {3, 129, -64},  {3, 255, -1},  {0, 64, 63},    {0, 128, 0},
                          {4, 64, 0},    {255, 100, 0}};
    for (const Case& c : cases) {
        Instrument instrument{};
        instrument.vibratoType = c.type;
        instrument.vibratoDepth = 64;
        Channel channel{};
        channel.autoVibratoPhase = c.phase;
        applyAutoVibrato(&channel, &instrument);
        EXPECT_EQ(channel.periodDelta, c.w) << "type " << int(c.type) << " phase " << c.phase;
    }
}

// Sweep 4: nothing on the trigger tick, then 1/4, 2/4, 3/4 of the product, then all of it.
TEST(AutoVibratoTest, SweepRampsTheDepth) {
    Instrument instrument{};
    instrument.vibratoType = 1;
    instrument.vibratoDepth = 4;
    instrument.vibratoSweep = 4;
    Channel c = triggered();
    std::vector<std::int32_t> offsets;
    for (int t = 0; t < 7; ++t) {
        c.periodDelta = 0;
        applyAutoVibrato(&c, &instrument);
        offsets.push_back(c.periodDelta);
    }
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(c.autoVibratoRamp, 4);
}

TEST(VibratoTest, OffsetsAndPhase) {
    struct Case { std::int8_t phase; std::uint8_t depth; std::int32_t delta; };
    const Case cases[] = {{16, 8, -60}, {-16, 8, 60}, {-16, 15, 116}, {0, 15, 0}, {-32, 15, 0}, {8, 4, -20}};
    for (const Case& c : cases) {
        Channel channel{};
        channel.vibratoPhase = c.phase;
        channel.vibratoDepth = c.depth;
        channel.periodDelta = 1000;  // replaced, not added to
        applyVibrato(&channel);
        EXPECT_EQ(channel.periodDelta, c.delta) << int(c.phase);
        EXPECT_EQ(channel.vibratoPhase, c.phase);
        EXPECT_EQ(channel.pending, pendFrequency);
    }
    Channel c{};
    c.vibratoPhase = 28;
    c.vibratoSpeed = 6;
    advanceVibratoPhase(&c);
    EXPECT_EQ(c.vibratoPhase, -30);
    c.vibratoSpeed = 15;
    advanceVibratoPhase(&c);
    EXPECT_EQ(c.vibratoPhase, -15);
}

TEST(TremoloTest, OffsetsStayInsideTheVolumeRange) {
    struct Case { std::int8_t phase; std::int32_t volume, delta; std::int8_t next; };
    const Case cases[] = {{16, 40, 24, 20}, {16, 20, 31, 20}, {-16, 40, -31, -12}, {-16, 10, -10, -12}, {30, 0, 6, -30}};
    for (const Case& c : cases) {
        Channel channel{};
        channel.tremoloPhase = c.phase;
        channel.tremoloDepth = 8;
        channel.tremoloSpeed = 4;
        channel.volume = c.volume;
        applyTremolo(&channel);
        EXPECT_EQ(channel.volumeDelta, c.delta) << int(c.phase) << "/" << c.volume;
        EXPECT_EQ(channel.tremoloPhase, c.next);
        EXPECT_EQ(channel.pending, pendVolume);
    }
}

// T 0x21 (on 3, off 2): three ticks sound, two are muted, and the cycle repeats. A channel that
// never had a tremor parameter (both times 0) is muted on every tick.
TEST(TremorTest, CycleOfOnAndOffTicks) {
    auto mutedTicks = [](std::uint8_t on, std::uint8_t off, int ticks) {
        Channel c = triggered();
        c.volume = 50;
        c.tremorOnTicks = on;
        c.tremorOffTicks = off;
        std::string pattern;
        for (int t = 0; t < ticks; ++t) {
            c.volumeDelta = 0;
            applyTremor(&c);
            pattern += c.volumeDelta == -50 ? 'M' : 'S';
        }
        return pattern;
    };
    EXPECT_EQ(mutedTicks(3, 2, 12), "SSSMMSSSMMSS");
    EXPECT_EQ(mutedTicks(1, 1, 4), "SMSM");
    EXPECT_EQ(mutedTicks(0, 0, 300), std::string(300, 'M'));
}

TEST(TonePortamentoTest, SlidesByFourTimesTheSpeedAndStopsAtTheTarget) {
    Channel c{};
    c.period = 4608;
    c.portaTarget = 4000;
    c.portaSpeed = 0x10;
    std::vector<std::int32_t> periods;
    for (int t = 0; t < 12; ++t) {
        c.pending = 0;
        applyTonePortamento(&c);
        EXPECT_EQ(c.pending, pendFrequency);
        periods.push_back(c.period);
    }
    EXPECT_EQ(periods, (std::vector<std::int32_t>{4544, 4480, 4416, 4352, 4288, 4224, 4160, 4096, 4032, 4000,
                                                  4000, 4000}));
    c.portaTarget = 4010;
    c.portaSpeed = 1;
    applyTonePortamento(&c);
    applyTonePortamento(&c);
    applyTonePortamento(&c);
    EXPECT_EQ(c.period, 4010);
    c.period = 2147483000;
    c.portaTarget = 2147483647;
    c.portaSpeed = 255;
    applyTonePortamento(&c);
    EXPECT_EQ(c.period, 2147483647);
}

}  // namespace
