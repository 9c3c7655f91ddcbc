// The per-tick effects on writer-made modules: arpeggio, portamentos, vibrato, tremolo and its
// hand-over, volume, global volume and panning slides, the volume column's later-tick actions,
// multi retrigger and tremor, and the effects that act on the first tick only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequencer/voice_update.h"
#include "sequencer/tick_steps.h"
#include "tests/sequencer/playing_song.h"

using namespace duskwind;

namespace {

// One channel, one pattern of 8 rows at the given speed; row 0 starts note 49 (period 4608 in
// the linear table) on instrument 1 with the given cell's volume byte, effect and parameter.
XmModule effectModule(int speed, std::uint8_t volume, std::uint8_t effect, std::uint8_t parameter) {
    // Volume byte 0 leaves the volume column empty, while bytes from 0x10 set a volume of the byte
    // minus 16: 0x18 gives 8 and 0x38 gives 40.
    XmModule module = gridModule(1, {8});
    module.speed = speed;
    // The second index is the row. Tests that need a following row write to row 1 themselves.
    cellAt(module, 0, 0, 0) = XmCell{49, 1, volume, effect, parameter};
    return module;
}

// Runs one row and gives a channel value after each of its ticks.
template <typename Read>
std::vector<int> perTick(PlayingSong& playing, Read read) {
    // Must start on a row boundary, with song->tick at 0. The counter is 0 both before a row's
    // first tick and after its last, so the loop has to tick before it tests. The result has one
    // entry per tick, as many as the speed; called again, it records the next row.
    std::vector<int> values;
    do {
        playing.tick();
        values.push_back(read(playing.channel(0)));
    } while (playing.song->tick != 0);
    return values;
}

TEST(Arpeggio, CyclesThroughBaseAndBothOffsets) {
    {
        PlayingSong playing(effectModule(6, 0, 0, 0x47));
        // A fatal assertion, because perTick dereferences song: a null one has to end the test
        // here.
        ASSERT_NE(playing.song, nullptr);
        // The tick number modulo 3 picks no offset, the high nibble or the low nibble. A semitone
        // is 64 period units in the linear table, so 0x47 gives 4 x 64 = 256 and 7 x 64 = 448.
        EXPECT_EQ(perTick(playing, [](const Channel& c) { return c.periodDelta; }),
                  (std::vector<int>{0, 4 * 64, 7 * 64, 0, 4 * 64, 7 * 64}));
    }
    {
        PlayingSong playing(effectModule(6, 0, 0, 0x00));
        ASSERT_NE(playing.song, nullptr);
        EXPECT_EQ(perTick(playing, [](const Channel& c) { return c.periodDelta; }),
                  (std::vector<int>{0, 0, 0, 0, 0, 0}));
    }
    {
        XmModule module = effectModule(3, 0, 0, 0x47);
        module.linearFrequencies = false;
        // Finetune enters the Amiga lookups too, so base and both shifted notes below are read
        // with the same -64. Note 49 is index 48, and the nibbles lead to 52 and 55.
        module.instruments[0].samples[0].finetune = -64;
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        const int base = amigaPeriod(48, -64);
        EXPECT_EQ(perTick(playing, [](const Channel& c) { return c.periodDelta; }),
                  (std::vector<int>{0, amigaPeriod(52, -64) - base, amigaPeriod(55, -64) - base}))
            << "in the Amiga table the offset is a difference of periods, always raising the pitch";
    }
}

TEST(Portamento, UpStopsAt56AndDownHasNoLimit) {
    PlayingSong up(effectModule(6, 0, 1, 0xFF));
    ASSERT_NE(up.song, nullptr);
    up.tick();
    // Set after the first tick, since that tick starts the note and writes its period of 4608 over
    // anything put there earlier.
    up.channel(0).period = 300;
    up.finishRow();
    EXPECT_EQ(up.channel(0).period, 56);

    PlayingSong down(effectModule(4, 0, 2, 0x10));
    ASSERT_NE(down.song, nullptr);
    // The parameter counts in steps of 4 period units: 0x10 is 16 x 4 = 64 on each later tick, and
    // nothing on the first.
    EXPECT_EQ(perTick(down, [](const Channel& c) { return c.period; }),
              (std::vector<int>{4608, 4672, 4736, 4800}));
    // Far beyond hearing the period stops moving instead of overflowing.
    PlayingSong far(effectModule(4, 0, 2, 0xFF));
    ASSERT_NE(far.song, nullptr);
    far.tick();
    // Ten units below the limit is less than one step of 255 x 4 = 1020, so the next tick has to
    // clamp and the one after it has to hold.
    far.channel(0).period = periodLimit - 10;
    far.tick();
    EXPECT_EQ(far.channel(0).period, periodLimit);
    far.tick();
    EXPECT_EQ(far.channel(0).period, periodLimit);
}

TEST(Portamento, ToneSlideStopsExactlyAtTheTarget) {
    // The distance is 4608 - 4032 = 576, nine steps of 64. Twelve ticks leave eleven later ones,
    // so the last two show that the slide rests on its target.
    XmModule module = effectModule(12, 0, 0, 0);
    cellAt(module, 0, 1, 0) = XmCell{58, 0, 0, 3, 0x10};  // realNote 57: period 4032
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    // Row 0 sounds the starting note. On row 1 the new note only becomes the target, which is why
    // the first recorded period is still 4608.
    playing.playRow();
    EXPECT_EQ(perTick(playing, [](const Channel& c) { return c.period; }),
              (std::vector<int>{4608, 4544, 4480, 4416, 4352, 4288, 4224, 4160, 4096, 4032, 4032, 4032}));
}

TEST(Vibrato, PhaseAdvancesOnLaterTicksOnly) {
    // 0x48 is speed 4 and depth 8, so the phase grows by 4 on each later tick.
    XmModule module = effectModule(6, 0, 4, 0x48);
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0xB2, 0, 0};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    EXPECT_EQ(perTick(playing, [](const Channel& c) { return c.vibratoPhase; }),
              (std::vector<int>{0, 4, 8, 12, 16, 20}));
    // The volume column's depth byte vibrates at the remembered speed on later ticks.
    EXPECT_EQ(perTick(playing, [](const Channel& c) { return c.vibratoPhase; }),
              (std::vector<int>{20, 24, 28, -32, -28, -24}));
    // The low nibble of 0xB2 replaced the depth of 8 that effect 4 had set.
    EXPECT_EQ(playing.channel(0).vibratoDepth, 2);
}

// On a row's first tick effects 4 and 6 vibrate at the phase the last tick left, and leave it.
TEST(Vibrato, RowStartAppliesTheCurrentPhase) {
    XmModule module = effectModule(6, 0, 4, 0x48);
    // Parameter 0 keeps the remembered speed 4 and depth 8, which the worked numbers below depend
    // on.
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 4, 0};
    cellAt(module, 0, 2, 0) = XmCell{0, 0, 0, 6, 0};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.playRow();
    playing.tick();
    // Phase 20, depth 8: |sin| x 256 = 236, (236 x 8) >> 5 = 59, low bits cleared 56, raising.
    EXPECT_EQ(playing.channel(0).vibratoPhase, 20);
    EXPECT_EQ(playing.channel(0).periodDelta, -56);
    // The five later ticks add 5 x 4 to phase 20, and 40 wraps to 40 - 64 = -24.
    playing.finishRow();
    playing.tick();
    // Phase -24: 181, 45, 44, lowering.
    EXPECT_EQ(playing.channel(0).vibratoPhase, -24);
    EXPECT_EQ(playing.channel(0).periodDelta, 44);
}

// The volume column's tone portamento moves the period on the later ticks of its row.
TEST(Portamento, VolumeColumnSlidesOnLaterTicks) {
    XmModule module = effectModule(4, 0, 0, 0);
    // The nibble of F1 counts as 16 in effect 3's units, so this slides 16 x 4 = 64 per tick, like
    // parameter 0x10.
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0xF1, 0, 0};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.playRow();
    playing.tick();
    // Row 1 has no note, so the target is still the period of row 0's note.
    EXPECT_EQ(playing.channel(0).portaTarget, 4608);
    // Puts the period 100 above its target so that there is something to slide. The first later
    // tick takes 64, and the second has only 36 left and must stop short of a full step.
    playing.channel(0).period = 4708;
    std::vector<int> periods;
    // The first tick has already run, so the counter is above 0 here and a plain while loop covers
    // just the later ticks.
    while (playing.song->tick != 0) {
        playing.tick();
        periods.push_back(playing.channel(0).period);
    }
    EXPECT_EQ(periods, (std::vector<int>{4644, 4608, 4608}));
}

TEST(VolumeSlides, EffectAndVolumeColumn) {
    struct Case {
        std::string name;
        int speed;
        std::uint8_t volume, effect, parameter;
        std::vector<int> volumes;  // after each tick of row 0
    };
    const std::vector<Case> cases = {
        {"A 4F raises, ignoring the low nibble", 3, 0x4E, 10, 0x4F, {62, 64, 64}},
        {"A 0F lowers", 3, 0x18, 10, 0x0F, {8, 0, 0}},
        {"A 00 on a fresh channel slides nothing", 3, 0x18, 10, 0x00, {8, 8, 8}},
        {"5 slides beside the tone portamento", 3, 0x20, 5, 0x20, {16, 18, 20}},
        {"6 slides beside the vibrato", 3, 0x20, 6, 0x02, {16, 14, 12}},
        {"column 65 on the first and every later tick", 4, 0, 12, 20, {15, 10, 5, 0}},
        {"column 72 likewise", 4, 0, 12, 20, {22, 24, 26, 28}},
        {"column 85 on the first tick only", 4, 0, 12, 20, {15, 15, 15, 15}},
        {"column 95 on the first tick only", 4, 0, 12, 20, {25, 25, 25, 25}},
    };
    // Runs parallel to cases by index, so both lists must keep the same order and length. A 0
    // marks a case that is measured on row 0 alone.
    const std::uint8_t columnOf[] = {0, 0, 0, 0, 0, 0x65, 0x72, 0x85, 0x95};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        XmModule module = effectModule(c.speed, c.volume, c.effect, c.parameter);
        if (columnOf[i] != 0) {
            // The volume is set to 20 by C on row 0; the volume column acts on row 1.
            module.speed = c.speed;
            cellAt(module, 0, 1, 0) = XmCell{0, 0, columnOf[i], 0, 0};
        }
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        if (columnOf[i] != 0) {
            // Uses up row 0, so the volumes recorded for a column case are those of row 1,
            // starting from 20. Column 65 then gives 15 on the first tick already.
            playing.playRow();
        }
        EXPECT_EQ(perTick(playing, [](const Channel& ch) { return ch.volume; }), c.volumes) << c.name;
    }
}

TEST(PanningSlides, EffectLimitsAndVolumeColumnDoesNot) {
    struct Case {
        std::string name;
        std::uint8_t volume, effect, parameter;
        int startPanning;
        // Plain ints, because the column slides leave the byte range: E4 from 250 reaches 266 and
        // D4 from 5 reaches -11.
        std::vector<int> pannings;
        bool pendsOnLaterTicks;
    };
    const std::vector<Case> cases = {
        {"P 40 raises to 255 at most", 0, 25, 0x40, 250, {250, 254, 255, 255}, true},
        {"P 03 lowers to 0 at most", 0, 25, 0x03, 5, {5, 2, 0, 0}, true},
        {"column E4 raises without limit", 0xE4, 0, 0, 250, {254, 258, 262, 266}, true},
        {"column D4 lowers without limit", 0xD4, 0, 0, 5, {1, -3, -7, -11}, true},
        {"column C3 sets on the first tick only", 0xC3, 0, 0, 5, {48, 48, 48, 48}, false},
    };
    for (const Case& c : cases) {
        XmModule module = gridModule(1, {4});
        module.speed = 4;
        // The note start loads the sample's panning into the channel, which makes this the value
        // each slide begins from.
        module.instruments[0].samples[0].panning = static_cast<std::uint8_t>(c.startPanning);
        cellAt(module, 0, 0, 0) = XmCell{49, 1, c.volume, c.effect, c.parameter};
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        EXPECT_EQ(perTick(playing, [](const Channel& ch) { return ch.panning; }), c.pannings) << c.name;
        // Read after the row's last tick. A slide resting at 255 or 0 still raises the flag there,
        // while C3 did its work on the first tick.
        EXPECT_EQ((playing.channel(0).pending & pendPanning) != 0, c.pendsOnLaterTicks) << c.name;
    }
}

TEST(GlobalVolumeSlide, LowersTheSongsVolumePerLaterTick) {
    XmModule module = effectModule(6, 0, 17, 0x01);
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    std::vector<int> levels;
    do {
        playing.tick();
        levels.push_back(playing.song->globalVolume);
    } while (playing.song->tick != 0);
    EXPECT_EQ(levels, (std::vector<int>{64, 63, 62, 61, 60, 59}));
    playing.song->globalVolume = 1;
    playing.song->globalVolumeSlide = 0x05;
    // With one channel, cells[1] is row 1. Its parameter 0 recalls the slide of 5 set above, and 1
    // - 5 must stop at 0.
    playing.song->patterns[0].cells[1] = PatternCell{0, 0, 0, 17, 0};
    playing.playRow();
    EXPECT_EQ(playing.song->globalVolume, 0);
}

TEST(Tremolo, LastOffsetStaysInTheVolumeWhenTheEffectEnds) {
    XmModule module = effectModule(3, 0x38, 7, 0x88);  // volume 40, speed 8, depth 8
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 0, 0};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.playRow();
    const int offset = playing.channel(0).volumeDelta;
    // Guards the checks below: with an offset of 0 the hand-over could not be told from doing
    // nothing.
    EXPECT_NE(offset, 0);
    EXPECT_EQ(playing.channel(0).volume, 40);
    // While the effect runs, its offset stays apart in volumeDelta. The first tick of a row
    // without tremolo adds it to the volume and clears it.
    playing.tick();
    EXPECT_EQ(playing.channel(0).volume, 40 + offset);
    EXPECT_EQ(playing.channel(0).volumeDelta, 0);
}

TEST(Retrigger, RestartsOnMultiplesOfTheInterval) {
    struct Case {
        std::uint8_t parameter;
        std::vector<int> restarts;  // 1 where the tick started the note again
    };
    for (const Case& c : {Case{0x03, {1, 0, 0, 1, 0, 0}}, Case{0x01, {1, 1, 1, 1, 1, 1}},
                         Case{0x00, {1, 0, 0, 0, 0, 0}}}) {
        PlayingSong playing(effectModule(6, 0, 27, c.parameter));
        ASSERT_NE(playing.song, nullptr);
        // The first entry is the row's own note start, never a retrigger.
        EXPECT_EQ(perTick(playing, [](const Channel& ch) { return (ch.pending & pendNoteStart) ? 1 : 0; }),
                  c.restarts)
            << int{c.parameter};
    }
}

TEST(Retrigger, VolumeModes) {
    struct Case {
        int mode, volume, expected;
    };
    // Modes 1 to 5 subtract 1, 2, 4, 8 and 16, and 9 to 13 add the same amounts. Mode 6 takes two
    // thirds, 7 half, 14 one and a half times and 15 double, rounding down: 40 x 2 / 3 gives 26.
    // Results are held within 0 to 64; modes 0 and 8 change nothing.
    const std::vector<Case> cases = {
        {0, 30, 30}, {1, 30, 29}, {2, 30, 28}, {3, 30, 26}, {4, 30, 22}, {5, 10, 0},
        {6, 40, 26}, {7, 33, 16}, {8, 30, 30}, {9, 64, 64}, {10, 30, 32}, {11, 30, 34},
        {12, 30, 38}, {13, 10, 26}, {14, 43, 64}, {14, 50, 64}, {14, 21, 31}, {15, 40, 64},
    };
    for (const Case& c : cases) {
        // The low nibble 1 is the interval, so the second of the two ticks retriggers. The high
        // nibble is the mode.
        PlayingSong playing(effectModule(2, 0, 27, static_cast<std::uint8_t>(c.mode << 4 | 1)));
        ASSERT_NE(playing.song, nullptr);
        playing.tick();
        // Set between the two ticks, so that the retrigger alone acts on it.
        playing.channel(0).volume = c.volume;
        playing.tick();
        EXPECT_EQ(playing.channel(0).volume, c.expected) << "mode " << c.mode << " at " << c.volume;
        // The flag follows the mode, not the change: mode 8 leaves 30 at 30, yet still raises it.
        EXPECT_EQ((playing.channel(0).pending & pendVolume) != 0, c.mode != 0) << "mode " << c.mode;
    }
}

TEST(Tremor, SoundsAndMutesAcrossRows) {
    XmModule module = effectModule(6, 0x38, 29, 0x21);  // volume 40, 3 ticks on, 2 off
    // Parameter 0 recalls 0x21 from row 0.
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 29, 0x00};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    std::vector<int> deltas = perTick(playing, [](const Channel& c) { return c.volumeDelta; });
    const std::vector<int> second = perTick(playing, [](const Channel& c) { return c.volumeDelta; });
    deltas.insert(deltas.end(), second.begin(), second.end());
    // Muting is a volumeDelta of minus the whole volume. The cycle of five ticks ignores the row
    // boundary: row 0 ends one tick into the second cycle, so row 1 has two sounding ticks before
    // it mutes.
    EXPECT_EQ(deltas, (std::vector<int>{0, 0, 0, -40, -40, 0, 0, 0, -40, -40, 0, 0}));
}

// A row's first-tick effects leave the later ticks alone.
TEST(FirstTickOnly, LaterTicksChangeNothing) {
    struct Case {
        std::uint8_t effect, parameter;
    };
    for (const Case c : {Case{8, 0x40}, Case{9, 0x01}, Case{12, 0x20}, Case{15, 0x03}, Case{15, 0x90},
                         Case{14, 0x12}, Case{11, 0}, Case{33, 0x13}, Case{20, 0}, Case{21, 4}}) {
        PlayingSong playing(effectModule(8, 0, c.effect, c.parameter));
        ASSERT_NE(playing.song, nullptr);
        playing.tick();
        // A copy, not a reference: the channel changes in place, and a reference would compare it
        // with itself.
        const Channel first = playing.channel(0);
        const std::int32_t speed = playing.song->speed;
        const std::int32_t bpm = playing.song->bpm;
        const std::int32_t nextRow = playing.song->nextRow;
        // Two later ticks are the most that fit every case. Effect 15 with 3 sets the speed to 3,
        // and a further tick could already belong to the next row.
        playing.tick();
        playing.tick();
        const Channel& later = playing.channel(0);
        // Names the failing case in each message below. The int conversion matters because a
        // std::uint8_t would print as a character.
        SCOPED_TRACE(testing::Message() << "effect " << int{c.effect} << " " << int{c.parameter});
        EXPECT_EQ(later.volume, first.volume);
        EXPECT_EQ(later.panning, first.panning);
        EXPECT_EQ(later.period, first.period);
        EXPECT_EQ(later.sampleOffset, first.sampleOffset);
        EXPECT_EQ(playing.song->speed, speed);
        EXPECT_EQ(playing.song->bpm, bpm);
        EXPECT_EQ(playing.song->nextRow, nextRow);
        EXPECT_FALSE(later.pending & pendNoteStart);
    }
}

}  // namespace
