// Periods, frequencies, steps and the voice update. The figures are worked out by hand from the
// pitch and gain arithmetic; each pending bit must recompute its own voice fields and nothing
// else.
#include "sequencer/voice_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>
#include <limits>
#include <random>

#include <memory>

#include "core/render.h"
#include "mixer/mixer.h"

using namespace duskwind;

namespace {

constexpr std::uint16_t linearFlags = 1;

class VoiceUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        *player = Player{};
        player->mixRate = 44100;
        resetVoices(*player);
        channel = Channel{};
        channel.voice = &player->voices[5];
        channel.voiceIndex = 5;
        song = Song{};
        song.flags = linearFlags;
        song.globalVolume = 64;
        player->song = &song;
    }
    void update(const Sample* sample) { updateVoice(*player, &channel, sample); }

    std::unique_ptr<Player> player = std::make_unique<Player>();
    Channel channel{};
    Song song{};
};

TEST(AmigaPeriodTest, NotesAndFinetunes) {
    struct Case { std::int32_t note, finetune, period; };
    const Case cases[] = {{0, 0, 27392},   {12, 0, 13696},  {48, 0, 1712},  {48, 64, 1664},
                          {48, -64, 1762}, {48, 127, 1616}, {48, -128, 1813}, {60, 0, 856},
                          {95, 0, 113},    {0, -128, 28930}};
    for (const Case& c : cases) EXPECT_EQ(amigaPeriod(c.note, c.finetune), c.period) << c.note << "/" << c.finetune;

    // Far outside the note range the power neither overflows nor goes negative.
    for (std::int32_t note : {-100000, -1000, 255, 300, 100000, std::numeric_limits<std::int32_t>::min()}) {
        for (std::int32_t finetune : {-128, 0, 127}) EXPECT_GE(amigaPeriod(note, finetune), 0) << note;
    }
}

// The periods of the notes come from a table built once; on both sides of its edges, and far
// past them, each equals 13.375 * 2^(k / 12) truncated, with the interpolation by finetune.
TEST(AmigaPeriodTest, TableGivesThePowersOfEveryNote) {
    auto power = [](std::int64_t k) {
        const double p = 13.375 * std::pow(2.0, static_cast<double>(k) * static_cast<double>(1.0f / 12.0f));
        return static_cast<std::int64_t>(std::min(p, 2147483647.0));
    };
    for (std::int32_t note = -400; note <= 400; ++note) {
        for (const std::int32_t finetune : {-128, -77, -1, 0, 1, 50, 127}) {
            const std::int64_t base = power(132 - note);
            const bool upward = finetune >= 0 || note == 0;
            const std::int64_t next = upward ? power(131 - note) : power(133 - note);
            const std::int64_t want = base + ((base - next) * (upward ? finetune : -finetune)) / -128;
            ASSERT_EQ(amigaPeriod(note, finetune), want) << note << "/" << finetune;
        }
    }
}

TEST(NotePeriodTest, LinearAndAmigaScales) {
    Song linear{};
    linear.flags = linearFlags;
    Song amiga{};
    EXPECT_EQ(notePeriodOf(&linear, 48, 0), 4608);
    EXPECT_EQ(notePeriodOf(&linear, 48, -3), 4609);  // finetune / 2 truncates toward zero
    EXPECT_EQ(notePeriodOf(&linear, 0, 127), 7617);
    EXPECT_EQ(notePeriodOf(&amiga, 48, 64), 1664);
}

// Frequency and 32.32 step for the two scales, the 100 Hz floor, and periods a module can drive
// far out of range.
TEST_F(VoiceUpdateTest, FrequencyAndStep) {
    struct Case { std::uint16_t flags; std::int32_t period, delta, frequency, step; std::uint32_t fraction; };
    const Case cases[] = {
        {linearFlags, 4608, 0, 8363, 0, 814485521u},
        {linearFlags, 3840, 0, 16726, 0, 1628971042u},
        {linearFlags, 4608, 768, 16726, 0, 1628971042u},  // a positive offset raises the pitch
        {linearFlags, 1057, 0, 206174, 4, 2899735969u},   // 1/768 in single precision: not 206173
        {0, 1712, 0, 8362, 0, 814388129u},
        {0, 1700, 12, 8362, 0, 814388129u},
        {0, -5, 0, -2863411, 0, 9739154u},  // negative: stepped at 100 Hz, recorded as computed
        {0, 1, 0, 14317056, 324, 2790852218u},
        {linearFlags, -2000000000, 0, std::numeric_limits<std::int32_t>::max(), 48695, 3325629212u},
        {linearFlags, 2000000000, -100, 0, 0, 9739154u},
    };
    for (const Case& c : cases) {
        SetUp();
        song.flags = c.flags;
        channel.period = c.period;
        channel.periodDelta = c.delta;
        channel.pending = pendFrequency;
        update(nullptr);
        const Voice& v = player->voices[5];
        EXPECT_EQ(v.frequency, c.frequency) << c.period;
        EXPECT_EQ(v.step, c.step) << c.period;
        EXPECT_EQ(v.stepFraction, c.fraction) << c.period;
    }

    player->mixRate = 8363;
    channel.period = 4608;
    channel.periodDelta = 0;
    update(nullptr);
    EXPECT_EQ(player->voices[5].step, 1);
    EXPECT_EQ(player->voices[5].stepFraction, 0u);
}

// The player remembers frequencies and steps by period. Periods that come back (as vibrato and
// slides bring them back), periods that share a memo slot, both scales and a change of rate all
// give what a player that remembers nothing works out.
TEST_F(VoiceUpdateTest, RememberedFrequenciesAreTheComputedOnes) {
    auto fresh = std::make_unique<Player>();
    std::mt19937 random(12);
    const std::int32_t periods[] = {4608, 4608 - 64 * 64, 4608 + 64, 1712, 1712 + 128, -5, 7000, 1, 856};
    for (int round = 0; round < 4000; ++round) {
        if (random() % 500 == 0) player->mixRate = static_cast<std::int32_t>(8000 + random() % 40000);
        song.flags = random() % 2 ? linearFlags : 0;
        channel.period = periods[random() % std::size(periods)];
        channel.periodDelta = static_cast<std::int32_t>(random() % 5) * 64 - 128;
        if (channel.period + channel.periodDelta == 0) continue;
        channel.pending = pendFrequency;
        update(nullptr);
        *fresh = Player{};
        fresh->mixRate = player->mixRate;
        fresh->song = &song;
        Channel same = channel;
        same.voice = &fresh->voices[5];
        updateVoice(*fresh, &same, nullptr);
        const Voice& got = player->voices[5];
        const Voice& want = fresh->voices[5];
        ASSERT_EQ(got.frequency, want.frequency) << round;
        ASSERT_EQ(got.step, want.step) << round;
        ASSERT_EQ(got.stepFraction, want.stepFraction) << round;
    }
}

TEST_F(VoiceUpdateTest, ZeroPeriodSumLeavesFrequencyAndStep) {
    player->voices[5].frequency = 1234;
    player->voices[5].step = 3;
    player->voices[5].stepFraction = 99;
    song.flags = 0;
    channel.period = 300;
    channel.periodDelta = -300;
    channel.pending = pendFrequency | pendVolume;
    update(nullptr);
    EXPECT_EQ(channel.pending, pendVolume);
    EXPECT_EQ(player->voices[5].frequency, 1234);
    EXPECT_EQ(player->voices[5].step, 3);
    EXPECT_EQ(player->voices[5].stepFraction, 99u);
}

// vol = volume x envelope x fade-out x global x 255 / 2^35, truncated, and the gains from it.
// Factors beyond their ranges (effect C above 64, an envelope point above 64, a negative
// tremolo sum) are held to them, so the 8-bit gains cannot wrap.
TEST_F(VoiceUpdateTest, VolumeAndGains) {
    struct Case { std::int32_t volume, delta, envelope, fadeout, global, gainPanning, result, left, right; };
    const Case cases[] = {
        {64, 0, 64, 65536, 64, 128, 127, 63, 63}, {32, 0, 64, 65536, 64, 128, 63, 31, 31},
        {64, 0, 64, 65536, 64, 255, 127, 127, 0}, {64, 0, 64, 65536, 64, 0, 127, 0, 127},
        {40, -10, 64, 32768, 32, 128, 14, 7, 6},  {64, 0, 0, 65536, 64, 128, 0, 0, 0},
        {200, 0, 64, 65536, 64, 255, 127, 127, 0}, {64, 0, 300, 65536, 64, 255, 127, 127, 0},
        {10, -40, 64, 65536, 64, 128, 0, 0, 0},   {64, 0, 64, 70000, 100, 255, 127, 127, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        channel.volume = c.volume;
        channel.volumeDelta = c.delta;
        channel.volumeEnvelopeState.value = c.envelope;
        channel.fadeoutLevel = c.fadeout;
        song.globalVolume = c.global;
        player->voices[5].gainPanning = c.gainPanning;
        channel.pending = pendVolume;
        update(nullptr);
        const Voice& v = player->voices[5];
        EXPECT_EQ(v.volume, c.result) << c.volume;
        EXPECT_EQ(v.gainVolume, c.result);
        EXPECT_EQ(v.leftGain, c.left) << c.volume;
        EXPECT_EQ(v.rightGain, c.right) << c.volume;
    }
}

// pan = p + ((128 - |p - 128|) / 32) x (e - 32), limited to 0..255.
TEST_F(VoiceUpdateTest, PanningWithTheEnvelope) {
    struct Case { std::int32_t panning, envelope, pan, left, right; };
    const Case cases[] = {{128, 32, 128, 63, 63}, {128, 0, 0, 0, 127},   {128, 64, 255, 127, 0},
                          {0, 64, 0, 0, 127},     {255, 0, 255, 127, 0}, {100, 40, 124, 61, 65},
                          {100, 20, 64, 31, 95},  {-500, 64, 0, 0, 127}, {900, 0, 255, 127, 0}};
    for (const Case& c : cases) {
        SetUp();
        player->voices[5].gainVolume = 127;
        channel.panning = c.panning;
        channel.panningEnvelopeState.value = c.envelope;
        channel.pending = pendPanning;
        update(nullptr);
        const Voice& v = player->voices[5];
        EXPECT_EQ(v.panning, c.pan) << c.panning << "/" << c.envelope;
        EXPECT_EQ(v.gainPanning, c.pan);
        EXPECT_EQ(v.leftGain, c.left) << c.panning << "/" << c.envelope;
        EXPECT_EQ(v.rightGain, c.right) << c.panning << "/" << c.envelope;
    }
}

TEST_F(VoiceUpdateTest, NoteStartAndStop) {
    Sample s{};
    s.loopStart = 100;
    s.loopLength = 900;
    Voice& v = player->voices[5];
    v.direction = 2;
    v.positionFraction = 77;

    v.startOffset = 512;
    channel.pending = pendNoteStart;
    update(&s);
    EXPECT_EQ(v.sample, &s);
    EXPECT_EQ(v.position, 512);
    EXPECT_EQ(v.positionFraction, 0u);
    EXPECT_EQ(v.startOffset, 0u);
    EXPECT_EQ(v.direction, 1);

    v.startOffset = 1000;  // at the end of the played region: the note starts at frame 0
    update(&s);
    EXPECT_EQ(v.position, 0);

    v.startOffset = 300;
    channel.pending = pendStop;
    update(&s);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.position, 0);
    EXPECT_EQ(v.startOffset, 0u);
    channel.pending = pendNoteStart;
    update(&s);
    EXPECT_EQ(v.sample, &s);
    EXPECT_EQ(v.position, 0);

    channel.pending = pendNoteStart;
    update(nullptr);
    EXPECT_EQ(v.sample, &silentSample);
}

// Whatever the effects and a module leave in a channel, the voice gets gains the 8-bit fields
// hold (at most 127 from the volume chain), a bounded step, and no undefined arithmetic.
TEST_F(VoiceUpdateTest, ArbitraryChannelValuesGiveSafeVoices) {
    std::mt19937 random(11);
    auto any = [&](std::int64_t lo, std::int64_t hi) {
        return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(lo, hi)(random));
    };
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    Sample s{};
    s.loopLength = 100;
    for (int round = 0; round < 2000; ++round) {
        song.flags = static_cast<std::uint16_t>(any(0, 1));
        song.globalVolume = any(0, 1) ? any(lo, hi) : any(0, 64);
        channel.period = any(0, 1) ? any(lo, hi) : any(-20000, 20000);
        channel.periodDelta = any(-2000, 2000);
        channel.volume = any(0, 1) ? any(lo, hi) : any(0, 300);
        channel.volumeDelta = any(-64, 64);
        channel.volumeEnvelopeState.value = any(0, 1) ? any(-32768, 65535) : any(0, 64);
        channel.panningEnvelopeState.value = any(-32768, 65535);
        channel.fadeoutLevel = any(lo, hi);
        channel.panning = any(lo, hi);
        player->voices[5].startOffset = static_cast<std::uint32_t>(any(0, hi));
        channel.pending = pendFrequency | pendVolume | pendPanning | pendNoteStart;
        update(&s);
        const Voice& v = player->voices[5];
        ASSERT_LE(v.leftGain, 127);
        ASSERT_LE(v.rightGain, 127);
        ASSERT_GE(v.step, 0);
        ASSERT_LE(v.step, 48695);
        ASSERT_LT(v.position, 100);
    }
}

// Each pending bit recomputes only its own fields of the voice; with no bit set the voice is
// untouched, and pending itself is left for the next tick to clear.
TEST_F(VoiceUpdateTest, EachPendingBitTouchesOnlyItsFields) {
    Sample s{};
    s.loopLength = 10;
    channel.period = 4608;
    channel.volume = 64;
    channel.volumeEnvelopeState.value = 64;
    channel.fadeoutLevel = 65536;
    channel.panning = 255;
    channel.panningEnvelopeState.value = 32;

    enum Field { frequency, step, stepFraction, volume, gainVolume, panning, gainPanning, leftGain, rightGain,
                 sample, position, positionFraction, direction, startOffset, fieldCount };
    auto fields = [](const Voice& v) {
        return std::array<std::int64_t, fieldCount>{
            v.frequency, v.step, v.stepFraction, v.volume, v.gainVolume, v.panning, v.gainPanning, v.leftGain,
            v.rightGain, reinterpret_cast<std::intptr_t>(v.sample), v.position, v.positionFraction, v.direction,
            v.startOffset};
    };
    struct Case { std::uint8_t bit; std::vector<Field> changed; };
    const Case cases[] = {
        {0, {}},
        {pendFrequency, {frequency, stepFraction}},
        {pendVolume, {volume, gainVolume, leftGain, rightGain}},
        {pendPanning, {panning, gainPanning, leftGain, rightGain}},
        {pendNoteStart, {sample, position, positionFraction, direction}},
        {pendStop, {sample, position, positionFraction, startOffset}},
    };
    for (const Case& c : cases) {
        resetVoices(*player);
        Voice& v = player->voices[5];
        v.gainVolume = 100;
        v.gainPanning = 200;
        v.rightGain = 1;
        v.sample = c.bit == pendStop ? &s : nullptr;
        v.position = 7;
        v.positionFraction = 5;
        v.direction = 2;
        v.startOffset = c.bit == pendStop ? 3 : 0;
        const auto before = fields(v);
        channel.pending = c.bit;
        update(&s);
        EXPECT_EQ(channel.pending, c.bit);
        const auto after = fields(v);
        for (int f = 0; f < fieldCount; ++f) {
            const bool expected = std::find(c.changed.begin(), c.changed.end(), f) != c.changed.end();
            EXPECT_EQ(before[f] != after[f], expected) << "bit " << int(c.bit) << " field " << f;
        }
    }
}

}  // namespace
