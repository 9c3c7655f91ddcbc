// The instrument trigger: what it resets for a newly given instrument and, as important, what it
// leaves alone (note, period, effect memories, the voice).
#include "sequencer/channel.h"

#include <gtest/gtest.h>

using namespace duskwind;

namespace {

TEST(ChannelTest, TriggerResetsTheInstrumentStateAndKeepsTheMemories) {
    Channel c{};
    c.note = 40;
    c.instrument = 3;
    c.period = 4000;
    c.notePeriod = 4100;
    c.vibratoSpeed = 5;
    c.vibratoDepth = 7;
    c.portaSpeed = 9;
    c.sampleOffset = 12;
    c.vibratoPhase = 20;
    c.tremoloPhase = -10;
    c.tremorCount = 4;
    c.keyOff = 1;
    c.fadeoutLevel = 1000;
    c.autoVibratoPhase = 77;
    c.autoVibratoRamp = 3;
    c.volumeEnvelopeState = {30, 4, 0x123456, 17, -5, 1};
    c.panningEnvelopeState = {31, 5, 0x654321, 9, 8, 1};
    c.pending = pendFrequency;
    Sample s{};
    s.volume = 48;
    s.panning = 200;

    triggerInstrument(&c, &s);

    EXPECT_EQ(c.volume, 48);
    EXPECT_EQ(c.panning, 200);
    const EnvelopeState volume = c.volumeEnvelopeState, panning = c.panningEnvelopeState;
    EXPECT_EQ(volume.value, 64);
    EXPECT_EQ(panning.value, 32);
    for (const EnvelopeState& e : {volume, panning}) {
        EXPECT_EQ(e.point, 0);
        EXPECT_EQ(e.time, 0);
        EXPECT_EQ(e.step, 0);
        EXPECT_EQ(e.finished, 0);
    }
    EXPECT_EQ(volume.level, 0x123456);  // the first envelope step sets the level
    EXPECT_EQ(panning.level, 0x654321);
    EXPECT_EQ(c.keyOff, 0);
    EXPECT_EQ(c.fadeoutLevel, 65536);
    EXPECT_EQ(c.autoVibratoPhase, 0);
    EXPECT_EQ(c.autoVibratoRamp, 0);
    EXPECT_EQ(c.vibratoPhase, 0);
    EXPECT_EQ(c.tremoloPhase, 0);
    EXPECT_EQ(c.tremorCount, 0);
    EXPECT_EQ(c.pending, pendFrequency | pendVolume | pendPanning);

    EXPECT_EQ(c.note, 40);
    EXPECT_EQ(c.instrument, 3);
    EXPECT_EQ(c.period, 4000);
    EXPECT_EQ(c.notePeriod, 4100);
    EXPECT_EQ(c.vibratoSpeed, 5);
    EXPECT_EQ(c.vibratoDepth, 7);
    EXPECT_EQ(c.portaSpeed, 9);
    EXPECT_EQ(c.sampleOffset, 12);
    EXPECT_EQ(c.voice, nullptr);
}

// A sample's stored default volume can exceed 64; the channel takes at most 64, so the voice's
// 8-bit gains cannot wrap. A missing sample reads as the silent one.
TEST(ChannelTest, TriggerHoldsTheVolumeToItsRange) {
    Channel c{};
    Sample loud{};
    loud.volume = 200;
    triggerInstrument(&c, &loud);
    EXPECT_EQ(c.volume, 64);
    c.volume = 30;
    triggerInstrument(&c, nullptr);
    EXPECT_EQ(c.volume, 0);
    EXPECT_EQ(c.panning, 0);
}

}  // namespace
