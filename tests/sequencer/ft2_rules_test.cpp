// FT2's rules (PlayMode::ft2) on writer-made modules, tick by tick: every E sub-command, K with a
// tick, key off and fade-out, tone portamento and its memory, multi retrigger, tremor, vibrato and
// tremolo waveforms, the pan law and panning slides, the playable note range, period limits,
// envelopes, global volume, and the row flow of pattern loops and pattern delays, dry runs
// included.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sequencer/voice_update.h"
#include "tests/sequencer/playing_song.h"

using namespace duskwind;

namespace {

constexpr std::uint8_t keyOffCell = 97;  // the file's key off, as the writer takes it
constexpr std::uint8_t c4 = 49;          // period 4608 in the linear table

// channels channels, one pattern of rows rows at the given speed, one instrument playing
// rampSample(1000) (volume 64, panning 128, no loop), the cells set by the caller.
XmModule ft2Module(int speed, int rows, int channels = 1) {
    XmModule module = gridModule(channels, {rows});
    module.speed = speed;
    return module;
}

// A playing song under FT2's rules.
struct Ft2Song : PlayingSong {
    explicit Ft2Song(const XmModule& module) : PlayingSong(module) { player->mode = PlayMode::ft2; }
    const Ft2ChannelState& state(int i = 0) const { return channel(i).ft2; }
};

// Plays count ticks and gives a value read after each.
template <typename Read>
std::vector<int> perTick(Ft2Song& song, int count, Read read) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        song.tick();
        values.push_back(read(song));
    }
    return values;
}

XmEnvelope envelope(std::vector<XmEnvelopePoint> points, int sustain, int loopStart, int loopEnd, int flags) {
    XmEnvelope e;
    e.points = std::move(points);
    e.sustain = static_cast<std::uint8_t>(sustain);
    e.loopStart = static_cast<std::uint8_t>(loopStart);
    e.loopEnd = static_cast<std::uint8_t>(loopEnd);
    e.flags = static_cast<std::uint8_t>(flags);
    return e;
}

int realPeriod(const Ft2Song& s) { return s.state().realPeriod; }
int outPeriod(const Ft2Song& s) { return s.state().outPeriod; }
int outVolume(const Ft2Song& s) { return s.state().outVolume; }
int realVolume(const Ft2Song& s) { return s.state().realVolume; }

// The position the song is at after each row of a walk, as (order, row).
std::vector<std::pair<int, int>> rowWalk(Ft2Song& song, int rows) {
    std::vector<std::pair<int, int>> walk;
    for (int i = 0; i < rows; ++i) {
        song.playRow();
        walk.emplace_back(song.song->currentOrder, song.song->currentRow);
    }
    return walk;
}

TEST(Ft2FinePortamento, EachKindHasItsOwnMemoryAndActsOnTheFirstTickOnly) {
    // Each row's cell and the period after the row: E1x/E2x move 4x, X1x/X2x move x.
    const std::vector<std::pair<XmCell, int>> rows = {
        {{c4, 1, 0, 14, 0x12}, 4600},  // E12
        {{0, 0, 0, 14, 0x10}, 4592},   // E10 repeats E1's 2
        {{0, 0, 0, 14, 0x23}, 4604},   // E23
        {{0, 0, 0, 33, 0x13}, 4601},   // X13
        {{0, 0, 0, 33, 0x22}, 4603},   // X22
        {{0, 0, 0, 33, 0x10}, 4600},   // X10 repeats X1's 3, not E1's or X2's
        {{0, 0, 0, 14, 0x20}, 4612},   // E20 repeats E2's 3
        {{0, 0, 0, 1, 0x00}, 4612},    // 100 with no 1xx before: no move
    };
    XmModule module = ft2Module(3, static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) cellAt(module, 0, static_cast<int>(r), 0) = rows[r].first;
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<int> periods = perTick(song, 3, realPeriod);
        EXPECT_EQ(periods, std::vector<int>(3, rows[r].second)) << "row " << r;
    }
}

TEST(Ft2Portamento, SlidesStopAtFT2sLimitsAndWrap) {
    struct Case {
        std::string name;
        std::uint16_t start;
        std::uint8_t effect, parameter;
        int after;  // the period after one later tick
    };
    const std::vector<Case> cases = {
        {"up stops at 1", 20, 1, 0x08, 1},
        {"up from a wrapped period snaps to 1", 40000, 1, 0x01, 1},
        {"down stops at 31999", 31990, 2, 0x08, 31999},
        {"a step past 32767 escapes the limit", 31999, 2, 0xFF, 33019},
        {"and then wraps at 65536", 65000, 2, 0xFF, 484},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(6, 2);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
        cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, c.effect, c.parameter};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        song.tick();
        song.channel(0).ft2.realPeriod = c.start;
        song.tick();
        EXPECT_EQ(song.state().realPeriod, c.after) << c.name;
    }
}

TEST(Ft2Frequency, LinearPeriodsWrapAboveTheTable) {
    EXPECT_EQ(std::lround(ft2Frequency(true, 4608)), 8363);
    EXPECT_EQ(std::lround(ft2Frequency(true, 3840)), 16726);
    EXPECT_EQ(std::lround(ft2Frequency(true, 9216)), 131);  // six octaves down
    EXPECT_LT(ft2Frequency(true, 9984), 1.0) << "past 9216 the octave count wraps to sub-hertz";
    EXPECT_GT(ft2Frequency(true, 14100), 1e6) << "further on it wraps to megahertz";
    EXPECT_EQ(ft2Frequency(true, 0), 0.0);
    EXPECT_EQ(std::lround(ft2Frequency(false, 1712)), 8363);
    // The table's finetune steps are 1/16 semitone; a note's own period interpolates.
    EXPECT_EQ(ft2NotePeriod(true, 49, 0), 4608);
    EXPECT_EQ(ft2NotePeriod(true, 49, -28), 4622);
    EXPECT_EQ(ft2NotePeriod(true, 49, -32), 4624);
    EXPECT_EQ(ft2NotePeriod(false, 49, 0), 1712);
}

TEST(Ft2Glissando, TonePortamentoIsHeardInSemitones) {
    XmModule module = ft2Module(6, 2);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 14, 0x31};
    cellAt(module, 0, 1, 0) = XmCell{c4 + 2, 0, 0, 3, 0x05};  // 20 units a tick towards 4480
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    EXPECT_EQ(perTick(song, 6, realPeriod), (std::vector<int>{4608, 4588, 4568, 4548, 4528, 4508}));
    // The heard period is the nearest semitone of the sliding one.
    EXPECT_EQ(song.state().outPeriod, 4480);
}

TEST(Ft2Vibrato, WaveformsAndTheirRetriggerFlag) {
    struct Case {
        std::string name;
        std::uint8_t control;      // E4x on row 0
        std::vector<int> periods;  // outPeriod on the six ticks of row 1 (vibrato 484)
    };
    const std::vector<Case> cases = {
        {"sine", 0x40, {4608, 4608, 4630, 4639, 4630, 4608}},
        {"ramp", 0x41, {4608, 4608, 4616, 4624, 4632, 4577}},
        {"square", 0x42, {4608, 4639, 4639, 4639, 4639, 4577}},
        {"3 is a square too", 0x43, {4608, 4639, 4639, 4639, 4639, 4577}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(6, 3);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 14, c.control};
        cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 4, 0x84};
        cellAt(module, 0, 2, 0) = XmCell{c4, 1, 0, 0, 0};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        EXPECT_EQ(perTick(song, 6, outPeriod), c.periods) << c.name;
        song.tick();
        EXPECT_EQ(song.state().vibratoPosition, 0) << c.name << ": a new instrument restarts the wave";
    }
    // Bit 2 keeps the position over a new instrument.
    XmModule module = ft2Module(6, 3);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 14, 0x44};
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 4, 0x84};
    cellAt(module, 0, 2, 0) = XmCell{c4, 1, 0, 0, 0};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    song.playRow();
    song.tick();
    EXPECT_EQ(song.state().vibratoPosition, 160);
}

TEST(Ft2Vibrato, EffectDetuneEndsWithTheRowButTheVolumeColumnsStays) {
    for (const bool column : {false, true}) {
        XmModule module = ft2Module(3, 3);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0xA8, 0, 0};  // vibrato speed 32
        cellAt(module, 0, 1, 0) = column ? XmCell{0, 0, 0xB8, 0, 0} : XmCell{0, 0, 0, 4, 0x08};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        song.playRow();
        EXPECT_NE(song.state().outPeriod, 4608);
        song.tick();
        EXPECT_EQ(song.state().outPeriod != 4608, column) << (column ? "volume column" : "4xy");
    }
}

TEST(Ft2Tremolo, WaveformsOnTheHeardVolumeWhichOutlastsTheRow) {
    struct Case {
        std::string name;
        std::uint8_t control;      // E7x on row 0
        std::vector<int> volumes;  // outVolume on the six ticks of row 1 (tremolo 888, volume 32)
    };
    const std::vector<Case> cases = {
        {"sine", 0x70, {32, 32, 54, 63, 54, 32}},
        {"square", 0x72, {32, 63, 63, 63, 63, 1}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(6, 3);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0x30, 14, c.control};
        cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 7, 0x88};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        EXPECT_EQ(perTick(song, 6, outVolume), c.volumes) << c.name;
        EXPECT_EQ(perTick(song, 1, outVolume).back(), c.volumes.back()) << c.name << ": kept after the row";
        EXPECT_EQ(song.state().realVolume, 32);
    }
}

TEST(Ft2Finetune, E5xTunesTheNoteItsCellStarts) {
    struct Case {
        std::uint8_t parameter;
        int period;
    };
    for (const Case& c : std::vector<Case>{{0x5F, 4552}, {0x58, 4608}, {0x50, 4672}}) {
        XmModule module = ft2Module(3, 2);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 14, c.parameter};
        cellAt(module, 0, 1, 0) = XmCell{c4, 0, 0, 0, 0};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        EXPECT_EQ(song.state().realPeriod, c.period) << std::hex << int(c.parameter);
        song.playRow();
        EXPECT_EQ(song.state().realPeriod, 4608) << "the next note takes the sample's finetune again";
    }
    // A tone portamento cell ignores it.
    XmModule module = ft2Module(3, 2);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{c4, 0, 0xF0, 14, 0x5F};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    song.playRow();
    EXPECT_EQ(song.state().portaTarget, 4608);
}

TEST(Ft2PatternLoop, LoopsBreaksAndTheRowLeftBehind) {
    struct Case {
        std::string name;
        std::vector<std::pair<int, XmCell>> cells;  // (row of pattern 0, cell of channel 0)
        std::vector<std::pair<int, int>> walk;
    };
    const std::vector<Case> cases = {
        {"E62 plays its rows three times",
         {{1, {0, 0, 0, 14, 0x60}}, {2, {0, 0, 0, 14, 0x62}}},
         {{0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 1}}},
        {"a loop without E60 jumps to row 0; the next pattern starts at the loop row",
         {{2, {0, 0, 0, 14, 0x61}}},
         {{0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}},
        {"E60 bug: after the loop the next pattern starts at its row",
         {{1, {0, 0, 0, 14, 0x60}}, {2, {0, 0, 0, 14, 0x61}}},
         {{0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}}},
        {"a break after the loop overrides the row",
         {{1, {0, 0, 0, 14, 0x60}}, {2, {0, 0, 0, 14, 0x61}}, {3, {0, 0, 0, 13, 0x02}}},
         {{0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {0, 0}}},
    };
    for (const bool dry : {false, true}) {
        for (const Case& c : cases) {
            XmModule module = gridModule(1, {4, 4});
            module.speed = 2;
            for (const auto& [row, cell] : c.cells) cellAt(module, 0, row, 0) = cell;
            Ft2Song song(module);
            ASSERT_NE(song.song, nullptr);
            song.player->dryRun = dry;
            song.playRow();
            EXPECT_EQ(rowWalk(song, static_cast<int>(c.walk.size())), c.walk) << c.name << (dry ? " (dry run)" : "");
        }
    }
    // Two loops sharing one channel's counter never end.
    XmModule module = gridModule(1, {4});
    module.speed = 1;
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 14, 0x60};
    cellAt(module, 0, 2, 0) = XmCell{0, 0, 0, 14, 0x61};
    cellAt(module, 0, 3, 0) = XmCell{0, 0, 0, 14, 0x61};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    for (int i = 0; i < 200; ++i) {
        song.playRow();
        ASSERT_NE(song.song->currentRow, 0) << "row " << i << " left the loop";
    }
}

TEST(Ft2PatternDelay, RepeatsPlayLaterTickEffectsOnly) {
    // EE2 at speed 3: the row lasts 9 ticks; 1xx slides on all but the first, E1x once.
    XmModule module = ft2Module(3, 2, 2);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 1, 0x01};
    cellAt(module, 0, 0, 1) = XmCell{c4, 1, 0, 14, 0xE2};
    cellAt(module, 0, 1, 1) = XmCell{0, 0, 0, 14, 0x11};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    EXPECT_EQ(perTick(song, 9, realPeriod), (std::vector<int>{4608, 4604, 4600, 4596, 4592, 4588, 4584, 4580, 4576}));
    EXPECT_EQ(song.song->tick, 0) << "the row lasted 9 ticks";
    EXPECT_EQ(song.song->currentRow, 0);
    song.tick();
    EXPECT_EQ(song.song->currentRow, 1);

    // Running dry, the row's length is there after its first tick, as the duration reads it.
    Ft2Song dry(module);
    ASSERT_NE(dry.song, nullptr);
    dry.player->dryRun = true;
    dry.tick();
    EXPECT_EQ(rowTickCount(*dry.song), 9);
}

TEST(Ft2FineVolume, EAxAndEBxHaveSeparateMemories) {
    const std::vector<std::pair<XmCell, int>> rows = {
        {{c4, 1, 0x30, 14, 0xA4}, 36}, {{0, 0, 0, 14, 0xB3}, 33}, {{0, 0, 0, 14, 0xA0}, 37},
        {{0, 0, 0, 14, 0xB0}, 34},     {{0, 0, 0, 14, 0xAF}, 49}, {{0, 0, 0, 14, 0xAF}, 64},
    };
    XmModule module = ft2Module(2, static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) cellAt(module, 0, static_cast<int>(r), 0) = rows[r].first;
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(perTick(song, 2, realVolume), std::vector<int>(2, rows[r].second)) << "row " << r;
    }
}

TEST(Ft2NoteCut, VolumeFallsToZeroAtItsTick) {
    struct Case {
        std::uint8_t parameter;
        std::vector<int> volumes;
    };
    for (const Case& c : std::vector<Case>{{0xC0, {0, 0, 0, 0}}, {0xC2, {64, 64, 0, 0}}, {0xC4, {64, 64, 64, 64}}}) {
        XmModule module = ft2Module(4, 2);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 14, c.parameter};
        cellAt(module, 0, 1, 0) = XmCell{0, 0, 0x20, 0, 0};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        EXPECT_EQ(perTick(song, 4, realVolume), c.volumes) << std::hex << int(c.parameter);
        EXPECT_NE(song.voice(0).sample, nullptr) << "the sample keeps running";
        song.tick();
        EXPECT_EQ(song.state().realVolume, 16) << "a later volume brings it back";
    }
}

TEST(Ft2NoteDelay, TheCellStartsAtItsTickWithFT2sInstrumentRules) {
    struct Case {
        std::string name;
        XmCell first, delayed;   // row 0, row 1
        int startTick;           // tick of row 1 at which the voice starts again; -1 never
        int volumeAfter, period;
    };
    const std::vector<Case> cases = {
        {"ED2 starts the note on tick 2", {c4, 1, 0x20, 0, 0}, {c4 + 12, 0, 0, 14, 0xD2}, 2, 16, 3840},
        {"an instrument resets the volume", {c4, 1, 0x20, 0, 0}, {c4 + 12, 1, 0, 14, 0xD2}, 2, 64, 3840},
        {"the volume column's volume applies at the delay", {c4, 1, 0, 0, 0}, {c4 + 12, 0, 0x30, 14, 0xD2}, 2, 32, 3840},
        {"a delay without a note restarts the last one", {c4, 1, 0x20, 0, 0}, {0, 0, 0, 14, 0xD3}, 3, 16, 4608},
        {"a delay past the row never fires", {c4, 1, 0x20, 0, 0}, {c4 + 12, 0, 0, 14, 0xD6}, -1, 16, 4608},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(6, 2);
        cellAt(module, 0, 0, 0) = c.first;
        cellAt(module, 0, 1, 0) = c.delayed;
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        int started = -1;
        for (int t = 0; t < 6; ++t) {
            song.voice(0).position = 500;
            song.tick();
            if (song.voice(0).position == 0 && started < 0) started = t;
            if (t == 0) {
                EXPECT_EQ(song.state().realPeriod, 4608) << c.name << ": nothing on the row's first tick";
            }
        }
        EXPECT_EQ(started, c.startTick) << c.name;
        EXPECT_EQ(song.state().realVolume, c.volumeAfter) << c.name;
        EXPECT_EQ(song.state().realPeriod, c.period) << c.name;
    }
}

TEST(Ft2Retrigger, E9xRestartsOnMultiplesAndE90OnTheFirstTick) {
    struct Case {
        std::string name;
        XmCell second;                // row 1 (row 0: C-4, volume 32)
        std::vector<int> starts;      // ticks of row 1 at which the voice starts
    };
    const std::vector<Case> cases = {
        {"E92", {0, 0, 0, 14, 0x92}, {2, 4}},
        {"E93", {0, 0, 0, 14, 0x93}, {3}},
        {"E90 restarts the last note without one", {0, 0, 0, 14, 0x90}, {0}},
        {"R03 every third tick", {0, 0, 0, 27, 0x03}, {2, 5}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(6, 2);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0x30, 0, 0};
        cellAt(module, 0, 1, 0) = c.second;
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        std::vector<int> starts;
        for (int t = 0; t < 6; ++t) {
            song.voice(0).position = 500;
            song.tick();
            if (song.voice(0).position == 0) starts.push_back(t);
        }
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(song.state().realVolume, 32) << c.name << ": the volume is kept";
    }
}

TEST(Ft2MultiRetrigger, VolumeStepsAndTheFirstTick) {
    struct Case {
        std::string name;
        XmCell cell;
        std::vector<int> volumes;  // after each tick of the row
    };
    const std::vector<Case> cases = {
        {"R21 lowers by 2 every tick from the first", {c4, 1, 0, 27, 0x21}, {62, 60, 58, 56}},
        {"with a volume column the count waits a tick", {c4, 1, 0xC8, 27, 0x21}, {64, 62, 60, 58}},
        {"R72 halves every second tick", {c4, 1, 0, 27, 0x72}, {64, 32, 32, 16}},
        {"the volume column's volume replaces the step", {c4, 1, 0x30, 27, 0x31}, {32, 32, 32, 32}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(4, 1);
        cellAt(module, 0, 0, 0) = c.cell;
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        EXPECT_EQ(perTick(song, 4, realVolume), c.volumes) << c.name;
    }
}

TEST(Ft2Tremor, OnAndOffTicksCountLaterTicksAcrossRows) {
    // T12 from a fresh instrument: two ticks on, three off; first ticks are not counted.
    XmModule module = ft2Module(3, 4);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 29, 0x12};
    for (int r = 1; r < 4; ++r) cellAt(module, 0, r, 0) = XmCell{0, 0, 0, 29, 0x00};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    EXPECT_EQ(perTick(song, 12, outVolume), (std::vector<int>{64, 64, 64, 64, 0, 0, 0, 0, 64, 64, 64, 0}));
    // A new instrument restarts the cycle.
    EXPECT_EQ(song.state().realVolume, 64);
}

TEST(Ft2KeyOff, KeyOffNoteK00AndKxx) {
    struct Case {
        std::string name;
        XmCell cell;               // row 1, after C-4 with volume 48 on row 0
        bool envelope;             // the instrument has a volume envelope (held at sustain)
        std::vector<int> volumes;  // realVolume on the row's ticks
        int period;                // after the row
    };
    const std::vector<Case> cases = {
        {"key off without an envelope silences", {keyOffCell, 0, 0, 0, 0}, false, {0, 0, 0, 0}, 4608},
        {"key off with an instrument resets the volume", {keyOffCell, 1, 0, 0, 0}, false, {64, 64, 64, 64}, 4608},
        {"K00 drops the cell's note", {c4 + 12, 0, 0, 20, 0x00}, false, {0, 0, 0, 0}, 4608},
        {"K02 keys off on tick 2 and plays the note", {c4 + 12, 0, 0, 20, 0x02}, false, {48, 48, 0, 0}, 3840},
        {"K04 is past the row", {c4 + 12, 0, 0, 20, 0x04}, false, {48, 48, 48, 48}, 3840},
        {"with an envelope the volume stays", {keyOffCell, 0, 0, 0, 0}, true, {48, 48, 48, 48}, 4608},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(4, 2);
        if (c.envelope) {
            module.instruments[0].volumeEnvelope = envelope({{0, 64}, {2, 64}, {4, 0}}, 1, 0, 0, 3);
        }
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0x40, 0, 0};
        cellAt(module, 0, 1, 0) = c.cell;
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.playRow();
        EXPECT_EQ(perTick(song, 4, realVolume), c.volumes) << c.name;
        EXPECT_EQ(song.state().realPeriod, c.period) << c.name;
    }
}

TEST(Ft2KeyOff, SustainReleasesAndTheFadeIsHeardFromTheNextTick) {
    XmModule module = ft2Module(4, 3);
    module.instruments[0].volumeEnvelope = envelope({{0, 64}, {2, 32}, {4, 0}}, 1, 0, 0, 3);  // sustain at point 1
    module.instruments[0].fadeout = 0x1000;  // an eighth of the fade each tick
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{keyOffCell, 0, 0, 0, 0};
    cellAt(module, 0, 2, 0) = XmCell{0, 1, 0, 0, 0};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    auto envelope = [](const Ft2Song& s) { return s.state().volumeEnvelope.value / 256; };
    EXPECT_EQ(perTick(song, 4, envelope), (std::vector<int>{64, 48, 32, 32})) << "held at the sustain point";
    EXPECT_EQ(perTick(song, 4, envelope), (std::vector<int>{32, 16, 0, 0})) << "released by the key off";
    Ft2Song fading(module);
    ASSERT_NE(fading.song, nullptr);
    fading.playRow();
    auto gain = [](const Ft2Song& s) { return int(s.voice(0).leftGain); };
    const std::vector<int> gains = perTick(fading, 4, gain);
    EXPECT_EQ(fading.state().fade, 65536 - 4 * 8192);
    // The key off's tick still sounds at the full fade level (the envelope at 32), the next at
    // seven eighths of it (the envelope at 16).
    EXPECT_EQ(gains[0], 45);
    EXPECT_EQ(gains[1], std::lround(127.5 * 0.7071 * 0.25 * 0.875));
    // An instrument alone re-initialises: key off cleared, fade and envelope restarted.
    fading.tick();
    EXPECT_EQ(fading.state().keyOff, 0);
    EXPECT_EQ(fading.state().fade, 65536);
    EXPECT_EQ(fading.state().volumeEnvelope.value, 64 * 256);
}

TEST(Ft2Envelope, LoopsAndALoopEndOnTheSustainPoint) {
    struct Case {
        std::string name;
        XmEnvelope envelope;
        std::vector<int> values;  // per tick; key off on tick 6
    };
    const std::vector<Case> cases = {
        {"a loop repeats its points", envelope({{0, 64}, {2, 32}, {4, 48}}, 0, 1, 2, 1 | 4), {64, 48, 32, 40, 32, 40, 32, 40}},
        {"a loop end on the sustain point escapes after key off",
         envelope({{0, 64}, {2, 32}, {4, 48}, {6, 0}}, 2, 1, 2, 1 | 2 | 4),
         {64, 48, 32, 40, 32, 40, 48, 24}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(6, 2);
        module.instruments[0].volumeEnvelope = c.envelope;
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
        cellAt(module, 0, 1, 0) = XmCell{keyOffCell, 0, 0, 0, 0};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        EXPECT_EQ(perTick(song, 8, [](const Ft2Song& s) { return s.state().volumeEnvelope.value / 256; }), c.values)
            << c.name;
    }
}

TEST(Ft2Envelope, TheVolumeHearsWholeStepsOnly) {
    // From 0 up to 3 over 12 ticks: the slope is 64/256 a tick, heard as 0, 0, 0, 0, 1, ...
    XmModule module = ft2Module(6, 2);
    module.instruments[0].volumeEnvelope = envelope({{0, 0}, {12, 3}}, 0, 0, 0, 1);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 8, 0x00};  // hard left: the left gain is the volume
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    EXPECT_EQ(perTick(song, 6, [](const Ft2Song& s) { return int(s.voice(0).leftGain); }),
              (std::vector<int>{0, 0, 0, 0, 2, 2}));
}

TEST(Ft2Panning, APanningStoredWithoutItsChangeIsNotHeard) {
    // A delayed key off with the volume column's panning and no instrument stores the panning;
    // the envelope's volume changes on every tick do not carry it to the voice.
    XmModule module = ft2Module(3, 2);
    module.instruments[0].volumeEnvelope = envelope({{0, 64}, {2, 64}}, 0, 0, 0, 1);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{keyOffCell, 0, 0xC0, 14, 0xD1};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    song.playRow();
    EXPECT_EQ(song.state().outPanning, 0);
    EXPECT_EQ(song.voice(0).panning, 128);
    EXPECT_EQ(song.voice(0).leftGain, song.voice(0).rightGain);
}

TEST(Ft2TonePortamento, TargetDirectionMemoryAndNoRestart) {
    XmModule module = ft2Module(3, 6);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0x20, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{c4 + 1, 1, 0, 3, 0x08};  // 32 units a tick up to 4544
    cellAt(module, 0, 2, 0) = XmCell{0, 0, 0, 3, 0x00};       // memory; no note keeps the target
    cellAt(module, 0, 3, 0) = XmCell{c4, 0, 0xF1, 3, 0x40};   // M1 rules the row: 16 + 64 per tick
    cellAt(module, 0, 4, 0) = XmCell{c4, 0, 0, 3, 0x00};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    song.voice(0).position = 500;
    EXPECT_EQ(perTick(song, 3, realPeriod), (std::vector<int>{4608, 4576, 4544}));
    EXPECT_EQ(song.voice(0).position, 500) << "a portamento never restarts the sample";
    EXPECT_EQ(song.state().realVolume, 64) << "its instrument resets the playing sample's volume";
    EXPECT_EQ(perTick(song, 3, realPeriod), (std::vector<int>{4544, 4544, 4544}));
    EXPECT_EQ(song.state().portaDirection, Ft2PortaDirection::down) << "after arrival";
    EXPECT_EQ(perTick(song, 3, realPeriod), (std::vector<int>{4544, 4608, 4608})) << "both columns slide";
    EXPECT_EQ(song.state().portaSpeed, 16);
    EXPECT_EQ(perTick(song, 3, realPeriod), (std::vector<int>{4608, 4608, 4608})) << "target reached: no direction";
}

TEST(Ft2TonePortamento, ItNeverStartsAStoppedVoice) {
    XmModule module = ft2Module(3, 2);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{c4 + 1, 1, 0, 3, 0x08};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    song.voice(0).sample = nullptr;  // the sample has ended
    song.playRow();
    EXPECT_EQ(song.voice(0).sample, nullptr);
}

TEST(Ft2Panning, FT2sPanLawIsNotMirrored) {
    struct Case {
        std::uint8_t panning;
        int left, right;  // voice gains at volume 64
    };
    for (const Case& c : std::vector<Case>{{0, 128, 0}, {128, 90, 90}, {255, 8, 127}, {64, 110, 64}}) {
        XmModule module = ft2Module(2, 1);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 8, c.panning};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        song.tick();
        EXPECT_EQ(song.voice(0).leftGain, c.left) << int(c.panning);
        EXPECT_EQ(song.voice(0).rightGain, c.right) << int(c.panning);
    }
}

TEST(Ft2Panning, FilesOfLinearTrackersKeepTheirLawAtFT2sCentreLevel) {
    // Voice gains at volume 64 by the file's tracker name: files written in trackers that pan
    // linearly are mixed so, meeting FT2's square-root law at the centre; FT2's own files, files
    // saved for its playback under another name, and unknown writers take FT2's law.
    struct Case {
        std::string tracker;
        std::vector<std::pair<int, int>> gains;  // (left, right) at pannings 0, 64, 128, 255
    };
    const std::vector<std::pair<int, int>> ft2Law = {{128, 0}, {110, 64}, {90, 90}, {8, 127}};
    const std::vector<std::pair<int, int>> linearLaw = {{180, 0}, {135, 45}, {90, 90}, {1, 180}};
    const std::vector<Case> cases = {
        {"FastTracker v2.00   ", ft2Law}, {"OpenMPT 1.23.01.00  ", ft2Law},  {"", ft2Law},
        {"Duskwind xm writer", ft2Law},   {"MilkyTracker        ", linearLaw}, {"rst's SoundTracker  ", linearLaw},
        {"Sk@le Tracker", linearLaw},     {"MadTracker 2.0", linearLaw},
    };
    const std::uint8_t pannings[] = {0, 64, 128, 255};
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < 4; ++i) {
            XmModule module = ft2Module(2, 1);
            module.tracker = c.tracker;
            cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 8, pannings[i]};
            Ft2Song song(module);
            ASSERT_NE(song.song, nullptr);
            song.tick();
            EXPECT_EQ(std::make_pair(int(song.voice(0).leftGain), int(song.voice(0).rightGain)), c.gains[i])
                << c.tracker << " at panning " << int(pannings[i]);
        }
    }
}

TEST(Ft2Panning, FT2sNameWithAnInstrumentHeaderFT2NeverWritesPansLinearly) {
    // FT2 stores an instrument without samples in 33 bytes; a file giving FT2's name whose empty
    // instrument holds the full 263-byte header came from another writer, and pans linearly.
    struct Case {
        std::string tracker;
        bool fullEmptyHeader;
        std::pair<int, int> gains;  // at panning 64
    };
    const std::vector<Case> cases = {
        {"FastTracker v2.00   ", false, {110, 64}},
        {"FastTracker v2.00   ", true, {135, 45}},
        {"OpenMPT 1.23.01.00  ", true, {110, 64}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(2, 1);
        module.tracker = c.tracker;
        module.instruments.push_back(XmInstrument{});  // instrument 2, empty: the file's last bytes
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 8, 64};
        std::vector<std::uint8_t> bytes = writeXm(module);
        if (c.fullEmptyHeader) {
            const std::size_t at = bytes.size() - 33;
            ASSERT_EQ(bytes[at], 33);
            bytes[at] = 263 & 0xFF;
            bytes[at + 1] = 263 >> 8;
            bytes.resize(bytes.size() + 263 - 33, 0);
        }
        Song* song = loadSongFromBytes(bytes);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->longEmptyInstrumentHeader != 0, c.fullEmptyHeader);
        auto player = std::make_unique<Player>();
        ASSERT_TRUE(openPlayer(*player, 44100));
        player->mode = PlayMode::ft2;
        startPlayback(*player, song);
        tickSong(*player);
        EXPECT_EQ(std::make_pair(int(player->voices[0].leftGain), int(player->voices[0].rightGain)), c.gains)
            << c.tracker << (c.fullEmptyHeader ? " with a full empty header" : "");
        closePlayer(*player);
        freeSong(song);
    }
}

TEST(Ft2Panning, FT2sNotesRampInFromSilenceThoseOfLinearTrackersStartAtOnce) {
    // A voice that sounds at full gain takes a new note: under FT2's mixing the mixer's next ramp
    // starts from silence; under a linear tracker's from the gains it sounded with. A tick
    // without a note start leaves the gains alone in both.
    for (const bool linear : {false, true}) {
        XmModule module = ft2Module(2, 2);
        if (linear) module.tracker = "MilkyTracker";
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
        cellAt(module, 0, 1, 0) = XmCell{c4 + 12, 1, 0, 0, 0};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        Voice& voice = song.voice(0);
        const auto sounding = [&voice] {
            voice.currentLeftGain = voice.lastLeftGain = voice.leftGain;
            voice.currentRightGain = voice.lastRightGain = voice.rightGain;
            voice.rampRemaining = 0;
        };
        song.tick();
        sounding();
        song.tick();
        EXPECT_EQ(voice.currentLeftGain, 90) << "no note start, linear " << linear;
        song.tick();  // the second row's note
        EXPECT_EQ(voice.currentLeftGain, linear ? 90 : 0) << "linear " << linear;
        EXPECT_EQ(voice.currentRightGain, linear ? 90 : 0) << "linear " << linear;
        EXPECT_EQ(voice.leftGain, 90) << "the target is the note's, linear " << linear;
    }
}

TEST(Ft2Panning, TheEnvelopeMovesAnOffCentrePanningWithinItsReach) {
    // A real module's panning envelope (32 at 0, 40 at 10, 24 at 30) on samples panned 176 and
    // 96: the heard panning per tick is pan + ((e * 256 - 8192) * (128 - |pan - 128|) * 8 >> 16),
    // the envelope's 1/256 steps truncated per tick (8 * 256 / 10 = 204 a tick up, -204 down).
    struct Case {
        int panning;
        std::vector<int> pans;  // finalPanning on ticks 0..12, 29, 30
    };
    const std::vector<Case> cases = {
        {176, {176, 177, 179, 181, 183, 185, 187, 189, 191, 193, 196, 194, 192, 158, 156}},
        {96, {96, 98, 100, 103, 105, 107, 110, 112, 115, 117, 120, 117, 115, 74, 72}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(31, 1);
        module.instruments[0].samples[0].panning = static_cast<std::uint8_t>(c.panning);
        module.instruments[0].panningEnvelope = envelope({{0, 32}, {10, 40}, {30, 24}}, 0, 0, 0, 1);
        cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        std::vector<int> pans = perTick(song, 13, [](const Ft2Song& s) { return s.state().finalPanning; });
        for (int t = 13; t < 29; ++t) song.tick();
        for (int t = 29; t <= 30; ++t) {
            song.tick();
            pans.push_back(song.state().finalPanning);
        }
        EXPECT_EQ(pans, c.pans) << "sample panning " << c.panning;
        EXPECT_EQ(song.voice(0).panning, c.pans.back()) << "the voice hears each tick's panning";
    }
}

TEST(Ft2Panning, SlidesAndTheVolumeColumnsD0) {
    struct Case {
        std::string name;
        XmCell cell;
        std::vector<int> pans;
    };
    const std::vector<Case> cases = {
        {"P40 slides right on later ticks", {c4, 1, 0, 25, 0x40}, {128, 132, 136, 140}},
        {"P04 slides left", {c4, 1, 0, 25, 0x04}, {128, 124, 120, 116}},
        {"D0 sets the panning to 0 on later ticks", {c4, 1, 0xD0, 0, 0}, {128, 0, 0, 0}},
        {"E0 does nothing", {c4, 1, 0xE0, 0, 0}, {128, 128, 128, 128}},
        {"Ex slides right", {c4, 1, 0xE3, 0, 0}, {128, 131, 134, 137}},
    };
    for (const Case& c : cases) {
        XmModule module = ft2Module(4, 1);
        cellAt(module, 0, 0, 0) = c.cell;
        Ft2Song song(module);
        ASSERT_NE(song.song, nullptr);
        EXPECT_EQ(perTick(song, 4, [](const Ft2Song& s) { return s.state().outPanning; }), c.pans) << c.name;
    }
    // The panning envelope moves the panning by up to (e - 32) * 4 at the centre.
    XmModule module = ft2Module(4, 1);
    module.instruments[0].panningEnvelope = envelope({{0, 64}, {4, 64}}, 0, 0, 0, 1);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.tick();
    EXPECT_EQ(song.state().finalPanning, 255 & (128 + 128));
    EXPECT_EQ(song.voice(0).panning, 0) << "FT2 keeps the panning in 8 bits";
}

TEST(Ft2NoteRange, NotesOutsideThePlayableRangeAreIgnored) {
    XmModule module = ft2Module(2, 3);
    module.instruments[0].samples[0].relativeNote = 30;
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0x20, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{90, 0, 0, 0, 0};  // real note 120
    cellAt(module, 0, 2, 0) = XmCell{89, 0, 0, 0, 0};  // real note 119
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    const int period = song.state().realPeriod;
    song.voice(0).position = 500;
    song.playRow();
    EXPECT_EQ(song.state().realPeriod, period);
    EXPECT_EQ(song.voice(0).position, 500) << "no trigger";
    song.playRow();
    EXPECT_EQ(song.voice(0).position, 0);
    EXPECT_EQ(song.state().realPeriod, ft2NotePeriod(true, 119, 0));
}

TEST(Ft2Arpeggio, StepsFollowTheCountdownAndClampUnderC8) {
    XmModule module = ft2Module(6, 3);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0x47};
    cellAt(module, 0, 2, 0) = XmCell{96, 1, 0, 0, 0xF0};  // B-7 up 15 semitones
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    EXPECT_EQ(perTick(song, 6, outPeriod), (std::vector<int>{4608, 4608 - 7 * 64, 4608 - 4 * 64, 4608,
                                                             4608 - 7 * 64, 4608 - 4 * 64}));
    song.tick();
    EXPECT_EQ(song.state().outPeriod, 4608) << "the arpeggio's detune ends with its row";
    song.finishRow();
    EXPECT_EQ(perTick(song, 3, outPeriod), (std::vector<int>{1600, 1600, ft2TablePeriod(true, 1551)}));
}

TEST(Ft2GlobalVolume, HeardByChannelsAfterTheCommandsTurn) {
    XmModule module = ft2Module(3, 1, 3);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
    cellAt(module, 0, 0, 1) = XmCell{c4, 1, 0, 16, 0x00};  // G00
    cellAt(module, 0, 0, 2) = XmCell{c4, 1, 0, 0, 0};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.tick();
    EXPECT_EQ(song.voice(0).leftGain, 90);
    EXPECT_EQ(song.voice(1).leftGain, 90) << "G's own channel took its volume before the command";
    EXPECT_EQ(song.voice(2).leftGain, 0);
    song.tick();
    EXPECT_EQ(song.voice(0).leftGain, 90) << "no volume change: the voice keeps its gain";
}

TEST(Ft2Instrument, AnInstrumentAloneKeepsThePlayingSampleUntilTheNextNote) {
    XmModule module = ft2Module(2, 3);
    XmInstrument second = module.instruments[0];
    second.samples[0].volume = 20;
    second.samples[0].relativeNote = 12;
    module.instruments.push_back(second);
    cellAt(module, 0, 0, 0) = XmCell{c4, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{0, 2, 0, 0, 0};
    cellAt(module, 0, 2, 0) = XmCell{c4, 0, 0, 0, 0};
    Ft2Song song(module);
    ASSERT_NE(song.song, nullptr);
    song.playRow();
    song.playRow();
    EXPECT_EQ(song.state().realVolume, 64) << "the playing sample's volume";
    EXPECT_EQ(song.state().realPeriod, 4608);
    song.playRow();
    EXPECT_EQ(song.state().realPeriod, 3840) << "the note takes the new instrument's sample";
    EXPECT_EQ(song.state().realVolume, 64) << "a note without an instrument keeps the volume";
}

}  // namespace
