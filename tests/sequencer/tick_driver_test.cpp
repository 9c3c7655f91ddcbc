// The tick driver and row-start processing on writer-made modules: the row/tick schedule and
// tempo, jumps, breaks and restarts in both channel orders, positions outside the song, note,
// instrument and tone-portamento cells, the volume column, the row-start effects with their
// memories, key off and the envelope position.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sequencer/tick_steps.h"
#include "sequencer/voice_update.h"
#include "tests/sequencer/playing_song.h"

using namespace duskwind;

namespace {

using Position = std::pair<int, int>;  // order, row

// The expected frames are 44100 * 2.5 / bpm with the fraction dropped. 110250 / 125 is exactly
// 882, 110250 / 32 is 3445.3 and gives 3445, and 110250 / 255 is 432.4 and gives 432.
TEST(SongTempo, TickLengthFollowsTheBpm) {
    XmModule module = gridModule(1, {1});
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    // A BPM below 1 cannot be divided by and is taken as 125.
    for (const auto& [bpm, frames] : std::vector<std::pair<int, int>>{
             {125, 882}, {32, 3445}, {100, 1102}, {255, 432}, {0, 882}, {-5, 882}}) {
        setSongTempo(*playing.player, bpm);
        EXPECT_EQ(playing.song->samplesPerTick, frames) << bpm;
        // The replacement value is stored as well, so song->bpm reads 125 after a call with 0 or
        // -5 and stays in step with samplesPerTick.
        EXPECT_EQ(playing.song->bpm, bpm < 1 ? 125 : bpm);
    }
    // Even a tempo far beyond the format's makes ticks of at least one frame.
    setSongTempo(*playing.player, 1 << 30);
    // 110250 divided by 2^30 truncates to 0. The floor of one frame keeps a tick from having no
    // length at all.
    EXPECT_EQ(playing.song->samplesPerTick, 1);
}

TEST(RowSchedule, RowsLastSpeedTicks) {
    // The effect sits in the row-0 cell and firstTicks covers the 14 calls made below. A speed set
    // on row 0 already counts for row 0 itself, so speed 3 starts row 1 at call 3 and not at call
    // 6.
    struct Case {
        std::string name;
        std::uint8_t effect, parameter;  // on row 0
        std::vector<int> firstTicks;     // calls of tickSong, from 0, that start a row
    };
    const std::vector<Case> cases = {
        {"default speed 6", 0, 0, {0, 6, 12}},
        {"speed 3 from row 0 on", 15, 3, {0, 3, 6, 9, 12}},
        {"speed 0 makes every tick a first tick", 15, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"a tempo leaves the speed alone", 15, 0x80, {0, 6, 12}},
    };
    for (const Case& c : cases) {
        // With 64 rows even the speed-0 case, which uses up a row on every call, stays inside the
        // one pattern. currentRow can then be compared with a plain count of the rows started.
        XmModule module = gridModule(1, {64});
        cellAt(module, 0, 0, 0) = XmCell{0, 0, 0, c.effect, c.parameter};
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        std::vector<int> firsts;
        for (int call = 0; call < 14; ++call) {
            // tick() looks at song->tick before it calls tickSong, so the recorded number is the
            // call that started the row, not the one that ended the row before.
            if (playing.tick()) {
                firsts.push_back(call);
            }
        }
        EXPECT_EQ(firsts, c.firstTicks) << c.name;
        // Row 0 is the first row started, so n first ticks leave the song on row n - 1. Speed 3
        // starts rows at calls 0, 3, 6, 9 and 12, which ends on row 4.
        EXPECT_EQ(playing.song->currentRow, static_cast<int>(c.firstTicks.size()) - 1) << c.name;
    }
}

// Effect 15 splits its parameter at 0x20: 0x1F is still a speed of 31, while 0x20 is a tempo of 32
// BPM. Each one must leave the other setting untouched, which is why both are checked after both
// rows.
TEST(RowSchedule, SpeedAndTempoEffects) {
    XmModule module = gridModule(1, {4});
    cellAt(module, 0, 0, 0) = XmCell{0, 0, 0, 15, 0x1F};
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 15, 0x20};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.tick();
    EXPECT_EQ(playing.song->speed, 31);
    EXPECT_EQ(playing.song->bpm, 125);
    // The new speed of 31 applies to the row under way, so this runs the remaining 30 ticks before
    // row 1 and its tempo can be read.
    playing.finishRow();
    playing.tick();
    EXPECT_EQ(playing.song->speed, 31);
    EXPECT_EQ(playing.song->bpm, 32);
    EXPECT_EQ(playing.song->samplesPerTick, 3445);
}

// One cell of the starting row. Effect 11 is the position jump and effect 13 the pattern break.
// Cells are processed in channel order, so the channel decides which of two has the last word.
struct JumpCell {
    int channel;
    std::uint8_t effect, parameter;
};

// A one-row step through the song: the module's shape, the row to stand on, the cells placed there
// and the row expected next. Positions are order and row, both counted from 0.
struct JumpCase {
    std::string name;
    std::vector<int> patternRows;  // one order position per pattern
    int restartPosition;
    Position start;                // the row that carries the cells
    std::vector<JumpCell> cells;
    Position next;                 // the row played after it
};

// When a jump and a break share a row, the later channel wins only in part. A jump after a break
// sets the row back to 0, while a break after a jump keeps the jump's order and supplies the row.
// Running off the last row uses the restart position, but a break at the last position goes to
// order 0 instead.
TEST(SongPosition, JumpsBreaksAndRestarts) {
    const std::vector<JumpCase> cases = {
        {"plain row", {16, 16, 16}, 0, {0, 3}, {}, {0, 4}},
        {"last row moves to the next position", {16, 16, 16}, 0, {0, 15}, {}, {1, 0}},
        {"break to 12 in channel 1", {16, 16, 16}, 0, {0, 3}, {{1, 13, 0x12}}, {1, 12}},
        {"break in 1, jump in 3: the jump's row 0", {16, 16, 16}, 0, {0, 3},
         {{1, 13, 0x12}, {3, 11, 2}}, {2, 0}},
        {"jump in 1, break in 3: the break's row at the jump's order", {16, 16, 16}, 0, {0, 3},
         {{1, 11, 2}, {3, 13, 0x12}}, {2, 12}},
        {"end of the song continues at the restart position", {16, 16, 16, 16}, 2, {3, 15}, {}, {2, 0}},
        {"a break at the last position continues at order 0", {16, 16, 16, 16}, 2, {3, 5},
         {{0, 13, 0x04}}, {0, 4}},
        {"a restart position beyond the song continues at order 0", {16, 16}, 7, {1, 15}, {}, {0, 0}},
        {"a jump beyond the song goes to order 0", {16, 16, 16}, 0, {1, 3}, {{2, 11, 9}}, {0, 0}},
        {"a break row above 63 becomes 0", {16, 16, 16}, 0, {0, 3}, {{0, 13, 0x64}}, {1, 0}},
        {"a break row the next pattern lacks becomes 0", {16, 8, 16}, 0, {0, 3}, {{0, 13, 0x12}}, {1, 0}},
        {"break rows are decimal nibbles: 1A is row 20", {32, 32}, 0, {0, 3}, {{2, 13, 0x1A}}, {1, 20}},
        {"a jump back to the row's own position", {16, 16}, 0, {1, 9}, {{0, 11, 1}}, {1, 0}},
    };
    for (const JumpCase& c : cases) {
        XmModule module = gridModule(4, c.patternRows);
        module.restartPosition = c.restartPosition;
        // At speed 1 every tick is a whole row, so the first tick below plays the starting row and
        // the second shows where it led.
        module.speed = 1;
        // gridModule gives order p the pattern p, but the lookup goes through the order list so
        // that the cells land in the pattern played at the starting position.
        const int pattern = module.orders[static_cast<std::size_t>(c.start.first)];
        for (const JumpCell& cell : c.cells) {
            cellAt(module, pattern, c.start.second, cell.channel) = XmCell{0, 0, 0, cell.effect, cell.parameter};
        }
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr) << c.name;
        Song* song = playing.song;
        // Play from the case's row, as if a jump had led there.
        song->nextOrder = c.start.first;
        song->nextRow = c.start.second;
        playing.tick();
        // This makes sure that the song really stands on the row with the cells. Without it a
        // wrong start could still lead to the expected next row by chance and pass.
        ASSERT_EQ(Position(song->currentOrder, song->currentRow), c.start) << c.name;
        playing.tick();
        EXPECT_EQ(Position(song->currentOrder, song->currentRow), c.next) << c.name;
    }
}

// No row outside the song is read: each case leaves the song nothing or too little to read,
// and it plays on with empty rows (the sanitizers catch any stray read).
TEST(SongPosition, PositionsOutsideTheSongReadEmptyRows) {
    XmModule module = gridModule(2, {4, 4});
    // Both patterns hold a note on their first row, so there is something to play before and after
    // the song is spoiled, and the empty rows are not just what the patterns contain.
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
    cellAt(module, 1, 0, 1) = XmCell{49, 1, 0, 0, 0};
    const std::vector<std::pair<std::string, std::function<void(Song*)>>> cases = {
        {"song length 0", [](Song* song) { song->songLength = 0; }},
        {"order names a missing pattern", [](Song* song) { song->orderTable[1] = 200; }},
        {"pattern without cells", [](Song* song) { song->patterns[1].cells = nullptr; }},
        {"row far beyond the pattern", [](Song* song) { song->nextRow = 5000; }},
        {"restart position negative", [](Song* song) { song->restartPosition = -3; }},
    };
    for (const auto& [name, spoil] : cases) {
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        Song* song = playing.song;
        // Only the case without cells clears this pointer, but it is saved for each case so that
        // the restore after the loop needs no special test.
        PatternCell* keptCells = song->patterns[1].cells;
        spoil(song);
        // 200 ticks at the default speed of 6 are more than 33 rows. The two patterns have 8 rows
        // together, so an undamaged song would go round several times, and the end of the song and
        // the restart are exercised too.
        for (int i = 0; i < 200; ++i) {
            playing.tick();
            ASSERT_GE(song->currentOrder, 0) << name;
            // A song length of 0 still needs a valid current order, so the bound is raised to 1
            // and the only order allowed is then 0. The row has no upper bound here because it may
            // lie beyond the pattern, where empty rows are read.
            ASSERT_LT(song->currentOrder, std::max<int>(song->songLength, 1)) << name;
            ASSERT_GE(song->currentRow, 0) << name;
        }
        // The saved pointer goes back before PlayingSong's destructor hands the song to freeSong.
        // Left at null, the song would have lost its reference to those cells.
        song->patterns[1].cells = keptCells;
    }
}

TEST(SongPosition, EmptyRowsStandInForMissingOnes) {
    XmModule module = gridModule(1, {4});
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    Song* song = playing.song;
    const PatternCell* stored = currentRowCells(song);
    EXPECT_EQ(stored, song->patterns[0].cells);
    // The pattern has rows 0 to 3, so row 4 is the first one past its end. The call must hand out
    // a different row instead of pointing just behind the stored cells.
    song->currentRow = 4;
    const PatternCell* missing = currentRowCells(song);
    EXPECT_NE(missing, stored);
    EXPECT_EQ(missing[0].note, 0);
    EXPECT_EQ(missing[31].effect, 0) << "an empty row serves every channel of the table";
    EXPECT_EQ(patternRowsAt(song, 0), 4);
    EXPECT_EQ(patternRowsAt(song, 1), 0) << "beyond the song length";
}

// Each test writes its cells into module first and then calls play(), which loads that state into
// a new song. Later edits to module do not reach the song already playing, so tests that need such
// a change edit playing.song directly.
class RowCells : public ::testing::Test {
protected:
    // Sample 1000 frames, volume 40, panning 128; the note 49 (realNote 48) has period 4608.
    void SetUp() override {
        module = gridModule(1, {8});
        module.instruments[0].samples[0].volume = 40;
    }
    // The output of an earlier song is closed before the next one opens it.
    PlayingSong& play() {
        // Assigning the new object alone would not do, because make_unique builds the new
        // PlayingSong before the assignment destroys the old one, and both would be open for a
        // moment.
        playing.reset();
        playing = std::make_unique<PlayingSong>(module);
        // The ASSERT macros of GoogleTest return without a value, so they cannot be used in a
        // function that returns a reference. A failed load is therefore reported here, but the
        // test goes on.
        EXPECT_NE(playing->song, nullptr);
        return *playing;
    }
    XmModule module;
    std::unique_ptr<PlayingSong> playing;
};

// Cell notes count from 1, so 49 becomes note 48, and its period is 7680 - 48 * 64 = 4608. The
// pending bits can be checked after the tick because they are still set when tickSong returns.
TEST_F(RowCells, NoteAndInstrumentStartTheSample) {
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
    PlayingSong& p = play();
    p.tick();
    const Channel& c = p.channel(0);
    EXPECT_EQ(c.instrument, 0);
    EXPECT_EQ(c.note, 48);
    EXPECT_EQ(c.realNote, 48);
    EXPECT_EQ(c.period, 4608);
    EXPECT_EQ(c.notePeriod, 4608);
    EXPECT_EQ(c.volume, 40);
    EXPECT_EQ(c.fadeoutLevel, 65536);
    EXPECT_TRUE(c.pending & pendNoteStart);
    EXPECT_TRUE(c.pending & pendVolume);
    EXPECT_EQ(p.voice(0).sample, p.song->instruments[0].samples[0]);
}

// Two instruments with different sample volumes, 40 and 10, show which one supplied the reset. Row
// 0 also sets the volume to 32, so the 40 found on row 1 must come from a fresh reset and cannot
// be left over.
TEST_F(RowCells, TonePortamentoCellKeepsInstrumentNoteAndPeriod) {
    module.instruments.push_back(module.instruments[0]);
    module.instruments[1].samples[0].volume = 10;
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 12, 0x20};
    cellAt(module, 0, 1, 0) = XmCell{61, 2, 0, 3, 0x08};
    PlayingSong& p = play();
    p.playRow();
    p.tick();
    const Channel& c = p.channel(0);
    EXPECT_EQ(c.instrument, 0) << "the tone-portamento cell's instrument number is not taken";
    EXPECT_EQ(c.note, 48);
    EXPECT_EQ(c.period, 4608);
    // Note 61 lies 12 semitones above 49 at 64 period units each, so the target is 4608 - 768 =
    // 3840. The period itself still reads 4608, because the first tick of the row sets up the
    // slide and does not move it.
    EXPECT_EQ(c.portaTarget, 4608 - 12 * 64);
    EXPECT_EQ(c.portaSpeed, 8);
    EXPECT_EQ(c.volume, 40) << "volume reset from the current instrument's sample";
    EXPECT_FALSE(c.pending & pendNoteStart) << "the sample is not restarted";
}

// Unlike effect 3, the volume column's F command leaves the channel already at the new period,
// with the target equal to it. No distance is left to slide. The low nibble becomes the speed
// shifted up by four bits, so 5 is stored as 0x50.
TEST_F(RowCells, VolumeColumnPortamentoTakesTheNewPeriodAtOnce) {
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{61, 0, 0xF5, 0, 0};
    PlayingSong& p = play();
    p.playRow();
    p.tick();
    const Channel& c = p.channel(0);
    EXPECT_EQ(c.period, 4608 - 12 * 64);
    EXPECT_EQ(c.portaTarget, c.period);
    EXPECT_EQ(c.portaSpeed, 0x50);
    EXPECT_FALSE(c.pending & pendNoteStart);
}

TEST_F(RowCells, InstrumentOrNoteBeyondTheTablesPlaysSilence) {
    cellAt(module, 0, 0, 0) = XmCell{49, 9, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{49, 1, 0, 0, 0};
    PlayingSong& p = play();
    p.tick();
    // The number is stored even though the module has one instrument: cell value 9 becomes index
    // 8. Every lookup through the channel must therefore check its range, as the silent sample and
    // the empty instrument below show.
    EXPECT_EQ(p.channel(0).instrument, 8);
    EXPECT_EQ(p.voice(0).sample, &silentSample);
    const ChannelSound none = lookupChannelSound(p.song, &p.channel(0));
    EXPECT_EQ(none.instrument, &emptyInstrument);

    p.finishRow();
    // The loaded song is changed and not the module, and this must happen before the tick that
    // starts row 1. With one channel, cells[1] is row 1. Its instrument number 1 is valid, so the
    // silence comes from the note alone.
    p.song->patterns[0].cells[1].note = 130;  // a cell note no file may carry
    p.tick();
    EXPECT_EQ(p.channel(0).note, 129);
    EXPECT_EQ(p.voice(0).sample, &silentSample);
}

// The instrument trigger comes before the volume column, and the column before the effect.
TEST_F(RowCells, InstrumentThenVolumeColumnThenEffect) {
    struct Case {
        XmCell cell;
        int volume, panning;
    };
    for (const Case& c : {Case{{49, 1, 0x20, 0, 0}, 16, 128}, Case{{49, 1, 0x20, 12, 0x08}, 8, 128},
                          Case{{49, 1, 0x6A, 12, 0x30}, 48, 128}, Case{{49, 1, 0xC0, 8, 0x40}, 40, 0x40}}) {
        cellAt(module, 0, 0, 0) = c.cell;
        PlayingSong& p = play();
        p.tick();
        SCOPED_TRACE(testing::Message() << "column 0x" << std::hex << int{c.cell.volume} << " effect "
                                        << int{c.cell.effect});
        EXPECT_EQ(p.channel(0).volume, c.volume);
        EXPECT_EQ(p.channel(0).panning, c.panning);
    }
}

// The played note is kept in 8 bits: note 1 with relative note -5 sounds note 251.
TEST_F(RowCells, RealNoteWrapsModulo256) {
    module.instruments[0].samples[0].relativeNote = -5;
    cellAt(module, 0, 0, 0) = XmCell{1, 1, 0, 0, 0};
    PlayingSong& p = play();
    p.tick();
    EXPECT_EQ(p.channel(0).realNote, 251);
    EXPECT_EQ(p.channel(0).notePeriod, 7680 - 251 * 64);
    EXPECT_EQ(p.channel(0).period, 7680 - 251 * 64);
}

// No instrument has been triggered on the channel, so its fade-out level still has its starting
// value of 0. That scales the voice to silence although a note was given.
TEST_F(RowCells, ANoteWithoutInstrumentAfterTheStartIsSilent) {
    cellAt(module, 0, 0, 0) = XmCell{49, 0, 0, 0, 0};
    PlayingSong& p = play();
    p.tick();
    EXPECT_EQ(p.channel(0).fadeoutLevel, 0);
    EXPECT_EQ(p.voice(0).volume, 0);
}

TEST(VolumeColumn, RowStartActions) {
    struct Case {
        std::uint8_t byte;
        std::int32_t volume, panning;
        std::uint8_t vibratoSpeed, vibratoDepth, portaSpeed;
        std::int32_t portaTarget;
        std::uint8_t pending;
    };
    // From volume 20, panning 100, vibrato 1/1, porta speed 7, note period 3000, pending note start.
    const std::uint8_t start = pendNoteStart;
    // Bytes 0x10 to 0x50 set the volume to the byte minus 0x10, while 0x51 and 0x0F fall outside
    // every command and change nothing. A zero nibble is not treated alike everywhere: 0xA0 stores
    // vibrato speed 0, but 0xF0 keeps the old portamento speed 7. Both F cases copy the note
    // period into the target and clear the pending note start.
    const std::vector<Case> cases = {
        {0x10, 0, 100, 1, 1, 7, 0, start | pendVolume},
        {0x30, 32, 100, 1, 1, 7, 0, start | pendVolume},
        {0x50, 64, 100, 1, 1, 7, 0, start | pendVolume},
        {0x51, 20, 100, 1, 1, 7, 0, start},
        {0x0F, 20, 100, 1, 1, 7, 0, start},
        {0x65, 15, 100, 1, 1, 7, 0, start | pendVolume},
        {0x6F, 5, 100, 1, 1, 7, 0, start | pendVolume},
        {0x7F, 35, 100, 1, 1, 7, 0, start | pendVolume},
        {0x85, 15, 100, 1, 1, 7, 0, start | pendVolume},
        {0x95, 25, 100, 1, 1, 7, 0, start | pendVolume},
        {0xA9, 20, 100, 9, 1, 7, 0, start},
        {0xA0, 20, 100, 0, 1, 7, 0, start},
        {0xB4, 20, 100, 1, 4, 7, 0, start},
        {0xC8, 20, 128, 1, 1, 7, 0, start | pendPanning},
        {0xDF, 20, 85, 1, 1, 7, 0, start | pendPanning},
        {0xE3, 20, 103, 1, 1, 7, 0, start | pendPanning},
        {0xF5, 20, 100, 1, 1, 0x50, 3000, 0},
        {0xF0, 20, 100, 1, 1, 7, 3000, 0},
    };
    for (const Case& c : cases) {
        Channel channel{};
        channel.volume = 20;
        channel.panning = 100;
        channel.vibratoSpeed = 1;
        channel.vibratoDepth = 1;
        channel.portaSpeed = 7;
        channel.notePeriod = 3000;
        channel.pending = start;
        applyVolumeColumn(&channel, c.byte);
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
        EXPECT_EQ(channel.volume, c.volume);
        EXPECT_EQ(channel.panning, c.panning);
        EXPECT_EQ(channel.vibratoSpeed, c.vibratoSpeed);
        EXPECT_EQ(channel.vibratoDepth, c.vibratoDepth);
        EXPECT_EQ(channel.portaSpeed, c.portaSpeed);
        EXPECT_EQ(channel.portaTarget, c.portaTarget);
        EXPECT_EQ(channel.pending, c.pending);
    }
    // The volume is clamped, 62 + 15 giving 64, while the panning may leave the range a voice can
    // use: 3 - 8 stays at -5. Whoever reads channel.panning has to allow for such values.
    Channel edge{};
    edge.volume = 62;
    applyVolumeColumn(&edge, 0x7F);
    EXPECT_EQ(edge.volume, 64);
    edge.panning = 3;
    applyVolumeColumn(&edge, 0xD8);
    EXPECT_EQ(edge.panning, -5) << "panning slides of the volume column have no limit";
    // ... but for the band that keeps a slide repeated for ever from overflowing.
    edge.panning = -panningLimit + 3;
    applyVolumeColumn(&edge, 0xD8);
    EXPECT_EQ(edge.panning, -panningLimit);
    edge.panning = panningLimit - 3;
    applyVolumeColumn(&edge, 0xE8);
    EXPECT_EQ(edge.panning, panningLimit);
}

// Each case: an effect on row 0 with a parameter, then the same effect with parameter 0 on
// row 1; the memory keeps the first parameter.
TEST(RowEffects, ZeroParametersReuseTheLast) {
    struct Case {
        std::string name;
        std::uint8_t effect, parameter;
        // Reads the channel field that should remember the parameter, so one loop can serve
        // effects that keep it whole, split it into nibbles or store it changed.
        std::function<int(const Channel&)> memory;
        int expected;
    };
    // Most effects store the parameter as it is or as two nibbles. Tremor stores each nibble plus
    // one, so 0x21 becomes 3 ticks on and 2 off. For effect 33 the high nibble chooses the memory,
    // up for 1 and down for 2, and the low nibble is the speed.
    const std::vector<Case> cases = {
        {"1 portamento up", 1, 0x12, [](const Channel& c) { return c.portaUpSpeed; }, 0x12},
        {"2 portamento down", 2, 0x34, [](const Channel& c) { return c.portaDownSpeed; }, 0x34},
        {"3 tone portamento", 3, 0x56, [](const Channel& c) { return c.portaSpeed; }, 0x56},
        {"4 vibrato speed", 4, 0x35, [](const Channel& c) { return c.vibratoSpeed; }, 3},
        {"4 vibrato depth", 4, 0x35, [](const Channel& c) { return c.vibratoDepth; }, 5},
        {"5 volume slide", 5, 0x21, [](const Channel& c) { return c.volumeSlideSpeed; }, 0x21},
        {"6 volume slide", 6, 0x0A, [](const Channel& c) { return c.volumeSlideSpeed; }, 0x0A},
        {"7 tremolo speed", 7, 0x68, [](const Channel& c) { return c.tremoloSpeed; }, 6},
        {"7 tremolo depth", 7, 0x68, [](const Channel& c) { return c.tremoloDepth; }, 8},
        {"9 sample offset", 9, 0x02, [](const Channel& c) { return c.sampleOffset; }, 2},
        {"A volume slide", 10, 0x0F, [](const Channel& c) { return c.volumeSlideSpeed; }, 0x0F},
        {"P panning slide", 25, 0x40, [](const Channel& c) { return c.panningSlideSpeed; }, 0x40},
        {"R retrigger mode", 27, 0x93, [](const Channel& c) { return c.retrigVolumeMode; }, 9},
        {"R retrigger interval", 27, 0x93, [](const Channel& c) { return c.retrigInterval; }, 3},
        {"T tremor on", 29, 0x21, [](const Channel& c) { return c.tremorOnTicks; }, 3},
        {"T tremor off", 29, 0x21, [](const Channel& c) { return c.tremorOffTicks; }, 2},
        {"X1 extra fine up", 33, 0x17, [](const Channel& c) { return c.extraFineUpSpeed; }, 7},
        {"X2 extra fine down", 33, 0x29, [](const Channel& c) { return c.extraFineDownSpeed; }, 9},
    };
    for (const Case& c : cases) {
        XmModule module = gridModule(1, {4});
        cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, c.effect, c.parameter};
        cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, c.effect, 0};
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        playing.tick();
        // Checked after a single tick, because the memory has to be filled on the first tick of
        // the row, before the later ticks that slide by it.
        EXPECT_EQ(c.memory(playing.channel(0)), c.expected) << c.name << " on row 0";
        playing.finishRow();
        playing.tick();
        EXPECT_EQ(c.memory(playing.channel(0)), c.expected) << c.name << " on row 1";
    }
    // H keeps its memory in the song.
    XmModule module = gridModule(1, {4});
    cellAt(module, 0, 0, 0) = XmCell{0, 0, 0, 17, 0x03};
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 17, 0};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.tick();
    playing.finishRow();
    playing.tick();
    EXPECT_EQ(playing.song->globalVolumeSlide, 3);
}

// From 4608, 0x13 takes off 3, 0x10 reuses that 3, 0x25 adds 5, and 0x35 does nothing because only
// high nibbles 1 and 2 are acted on. The rows have three ticks, so a move on every tick would give
// 4599 after row 0 instead of 4605.
TEST(RowEffects, ExtraFinePortamentoMovesThePeriodOncePerRow) {
    XmModule module = gridModule(1, {4});
    module.speed = 3;
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 33, 0x13};
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 33, 0x10};
    cellAt(module, 0, 2, 0) = XmCell{0, 0, 0, 33, 0x25};
    cellAt(module, 0, 3, 0) = XmCell{0, 0, 0, 33, 0x35};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    std::vector<int> periods;
    for (int row = 0; row < 4; ++row) {
        playing.tick();
        playing.finishRow();
        periods.push_back(playing.channel(0).period);
    }
    EXPECT_EQ(periods, (std::vector<int>{4605, 4602, 4607, 4607}));
}

// The sample's volume of 40 shows which cases leave the channel volume alone. For both C and G,
// 0x50 is 80 and is cut to 64, while panning takes its parameter unchanged.
TEST(RowEffects, SetVolumePanningAndGlobalVolume) {
    struct Case {
        std::uint8_t effect, parameter;
        int volume, panning, globalVolume;
    };
    // C above 64 is limited to 64: the voice's 8-bit gains hold no more.
    for (const Case c : {Case{12, 0x20, 32, 128, 64}, Case{12, 0x50, 64, 128, 64}, Case{8, 0x30, 40, 0x30, 64},
                         Case{16, 0x20, 40, 128, 32}, Case{16, 0x50, 40, 128, 64}}) {
        XmModule module = gridModule(1, {4});
        module.instruments[0].samples[0].volume = 40;
        cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, c.effect, c.parameter};
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        playing.tick();
        SCOPED_TRACE(testing::Message() << int{c.effect} << " " << int{c.parameter});
        EXPECT_EQ(playing.channel(0).volume, c.volume);
        EXPECT_EQ(playing.channel(0).panning, c.panning);
        EXPECT_EQ(playing.song->globalVolume, c.globalVolume);
    }
}

// Every channel pushes its volume on each row's first tick, with the global volume of that
// moment: G reaches the channels before it in the row only on the next row, and H, which sets no
// pending bit, reaches no voice before then.
TEST(RowEffects, GlobalVolumeReachesAVoiceWhenItsChannelPushesItsVolume) {
    XmModule module = gridModule(2, {4});
    module.speed = 3;
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
    cellAt(module, 0, 0, 1) = XmCell{49, 1, 0, 16, 0x20};
    cellAt(module, 0, 1, 1) = XmCell{0, 0, 0, 17, 0x04};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    std::vector<std::pair<int, int>> heard;  // voice volumes after each tick
    // Seven ticks cover rows 0 and 1 at speed 3 and the first tick of row 2. On row 0 channel 0
    // pushes its volume before channel 1's G takes effect, hence 127 beside 63. On row 1 H lowers
    // the global volume from 32 to 28 and 24 on the two later ticks, which is first heard on row
    // 2.
    for (int i = 0; i < 7; ++i) {
        playing.tick();
        heard.emplace_back(playing.voice(0).volume, playing.voice(1).volume);
    }
    // Volume 64 with global 64 is 127, with 32 it is 63, with 24 (two H ticks) 47.
    const std::vector<std::pair<int, int>> expected = {
        {127, 63}, {127, 63}, {127, 63}, {63, 63}, {63, 63}, {63, 63}, {47, 47}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(playing.song->globalVolume, 24);
}

// The offset parameter counts blocks of 256 frames: 2 gives frame 512, which lies inside the
// 1000-frame sample, and 4 gives 1024, which does not. Speed 1 makes each tick below one row.
TEST(RowEffects, SampleOffsetStartsLaterOrStopsTheVoice) {
    XmModule module = gridModule(1, {4});
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 9, 0x02};
    cellAt(module, 0, 1, 0) = XmCell{49, 0, 0, 9, 0x00};
    cellAt(module, 0, 2, 0) = XmCell{49, 0, 0, 9, 0x04};
    cellAt(module, 0, 3, 0) = XmCell{49, 0, 0, 0, 0};
    module.speed = 1;
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.tick();
    EXPECT_EQ(playing.voice(0).position, 512);
    // The position is moved away from 512 first, so the next check passes only if row 1 writes the
    // offset again.
    playing.voice(0).position = 7;
    playing.tick();
    EXPECT_EQ(playing.voice(0).position, 512) << "parameter 0 reuses the offset";
    playing.tick();
    EXPECT_TRUE(playing.channel(0).pending & pendStop) << "1024 frames lie beyond the sample's 1000";
    EXPECT_FALSE(playing.channel(0).pending & pendNoteStart);
    EXPECT_EQ(playing.voice(0).sample, nullptr);
    // A plain note after the stop must bring the sample back and start at frame 0. The remembered
    // offset applies only to rows that carry effect 9.
    playing.tick();
    EXPECT_EQ(playing.voice(0).sample, playing.song->instruments[0].samples[0]);
    EXPECT_EQ(playing.voice(0).position, 0);
}

// Without a volume envelope nothing could shape the release, so key off sets the envelope value to
// 0 and the voice goes silent on that tick. The fade-out has barely begun, with 65024 of 65536
// left, and is not what silences it.
TEST(KeyOff, WithoutVolumeEnvelopeSilencesAtOnce) {
    XmModule module = gridModule(1, {4});
    module.instruments[0].fadeout = 0x100;
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{97, 0, 0, 0, 0};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.playRow();
    EXPECT_GT(playing.voice(0).volume, 0);
    playing.tick();
    EXPECT_EQ(playing.channel(0).keyOff, 1);
    EXPECT_EQ(playing.channel(0).volumeEnvelopeState.value, 0);
    // Each tick takes off twice the instrument's fade-out value, here 2 * 0x100, and the tick of
    // the key off already counts.
    EXPECT_EQ(playing.channel(0).fadeoutLevel, 65536 - 0x200);
    EXPECT_EQ(playing.voice(0).volume, 0);
}

TEST(KeyOff, WithVolumeEnvelopeReleasesSustainAndFadesOut) {
    XmModule module = gridModule(1, {4});
    XmInstrument& instrument = module.instruments[0];
    instrument.volumeEnvelope.points = {{0, 64}, {10, 0}};
    instrument.volumeEnvelope.sustain = 0;
    // Bit 1 turns the envelope on and bit 2 its sustain. With sustain index 0 the envelope waits
    // at its first point until the key is released.
    instrument.volumeEnvelope.flags = 1 | 2;
    instrument.fadeout = 0x400;
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
    cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 20, 0x77};  // K; its parameter is ignored
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    playing.playRow();
    EXPECT_EQ(playing.channel(0).volumeEnvelopeState.value, 64) << "held at the sustain point";
    EXPECT_EQ(playing.channel(0).fadeoutLevel, 65536);
    std::vector<int> values;
    std::vector<int> fadeouts;
    for (int i = 0; i < 6; ++i) {
        playing.tick();
        values.push_back(playing.channel(0).volumeEnvelopeState.value);
        fadeouts.push_back(playing.channel(0).fadeoutLevel);
    }
    // The first value is still 64 because the release tick only lets the envelope go; the slope of
    // -6.4 per tick shows from the next tick on. The fade-out does not wait and drops by 2 * 0x400
    // = 2048 from the first tick.
    EXPECT_EQ(values, (std::vector<int>{64, 57, 51, 44, 38, 32}));
    EXPECT_EQ(fadeouts, (std::vector<int>{63488, 61440, 59392, 57344, 55296, 53248}));
}

TEST(EnvelopePosition, MovesTheVolumeEnvelope) {
    struct Case {
        std::string name;
        std::vector<XmEnvelopePoint> points;
        std::uint8_t flags;
        std::uint8_t position;
        // A value or point of -1 means that it must equal what it was before the row, and a time
        // of -1 is not checked at all. That is how the case with the envelope off states that
        // nothing moves.
        int value, point, time;
        bool finished;
    };
    // Position 5 lies halfway from 64 to 0, which gives 32 on the way to point 1. Positions past
    // the end take the last point's value, set point to the number of points and finish the
    // envelope, and a lone point is handled the same way even for position 3.
    const std::vector<Case> cases = {
        {"between two points", {{0, 64}, {10, 0}}, 1, 5, 32, 1, 5, false},
        {"on the first point", {{0, 64}, {10, 0}}, 1, 0, 64, 1, 0, false},
        {"beyond the last point", {{0, 64}, {10, 0}}, 1, 0x20, 0, 2, -1, true},
        {"a single point", {{0, 48}}, 1, 3, 48, 1, -1, true},
        {"envelope off", {{0, 64}, {10, 0}}, 0, 5, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        XmModule module = gridModule(1, {4});
        cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
        cellAt(module, 0, 1, 0) = XmCell{0, 0, 0, 21, c.position};
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        // Set on the loaded instrument, since a loader may turn off envelopes it finds too short.
        Instrument& instrument = playing.song->instruments[0];
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            instrument.volumeEnvelope[k] = EnvelopePoint{c.points[k].tick, c.points[k].value};
        }
        instrument.volumePointCount = static_cast<std::uint8_t>(c.points.size());
        instrument.volumeEnvelopeFlags = c.flags;
        // The six ticks of row 0 move the envelope away from its start. In the first case plain
        // stepping would give 25 on the next tick, so the expected 32 can only come from effect
        // 21.
        playing.playRow();
        // This has to be a copy. The state read after the tick is a reference into the same
        // channel, so comparing through two references would always succeed.
        const EnvelopeState before = playing.channel(0).volumeEnvelopeState;
        playing.tick();
        const EnvelopeState& state = playing.channel(0).volumeEnvelopeState;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state.value, c.value < 0 ? before.value : c.value);
        EXPECT_EQ(state.point, c.point < 0 ? before.point : c.point);
        if (c.time >= 0) {
            EXPECT_EQ(state.time, c.time);
        }
        EXPECT_EQ(state.finished != 0, c.finished);
    }
}

// Effect L rebuilds the envelope's segment as the envelope step does, so moving to tick p lands
// where p steps from the start land, also for point values far beyond 64 whose 16.16 levels are
// held at the largest signed 32-bit value (a wrapping rebuild would land on a negative level).
TEST(EnvelopePosition, LandsWhereSteppingLandsEvenForCorruptPointValues) {
    struct Case {
        std::string name;
        std::vector<EnvelopePoint> points;
        int position;
        int value;  // after the move, worked out by hand
    };
    // In the first case tick 11 is 3 ticks past the point at 8, with a slope of (16 - 64) / 12 =
    // -4, so 64 - 12 = 52. In the second, 40000 does not fit in 16.16 and is held just below
    // 32768, and half the way down to 0 leaves 16384. In the third, the level is halfway from 5 up
    // to that same limit, which truncates to 16386.
    const std::vector<Case> cases = {
        {"ordinary values", {{0, 0}, {8, 64}, {20, 16}}, 11, 52},
        {"a level held at the top", {{0, 40000}, {10, 0}}, 5, 16384},
        {"a rise from a held level", {{0, 5}, {4, 65535}, {9, 65535}}, 2, 16386},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument{};
        for (std::size_t k = 0; k < c.points.size(); ++k) instrument.volumeEnvelope[k] = c.points[k];
        instrument.volumePointCount = static_cast<std::uint8_t>(c.points.size());
        instrument.volumeEnvelopeFlags = envelopeOn;
        // Stepping: the envelope from its start, one step per tick, up to tick p.
        Channel stepped{};
        // The loop runs position + 1 times, because the first step only sets the level of tick 0
        // and each later one advances by a tick.
        for (int t = 0; t <= c.position; ++t) stepVolumeEnvelope(&stepped, &instrument);
        // Moving: an L row on a fresh channel puts the envelope at tick p directly.
        XmModule module = gridModule(1, {2});
        // The note and the move share one row, so the trigger has to reset the envelope before the
        // effect places it; in the other order the move would be lost.
        cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 21, static_cast<std::uint8_t>(c.position)};
        PlayingSong playing(module);
        ASSERT_NE(playing.song, nullptr);
        // The points go straight into the loaded instrument, before the first tick, so that both
        // ways start from exactly the same table.
        for (std::size_t k = 0; k < c.points.size(); ++k) playing.song->instruments[0].volumeEnvelope[k] = c.points[k];
        playing.song->instruments[0].volumePointCount = instrument.volumePointCount;
        playing.song->instruments[0].volumeEnvelopeFlags = envelopeOn;
        playing.tick();
        const EnvelopeState& moved = playing.channel(0).volumeEnvelopeState;
        EXPECT_EQ(stepped.volumeEnvelopeState.value, c.value);
        EXPECT_EQ(moved.value, c.value);
        // The value is the level without its fraction, so two different levels could show the same
        // value. Comparing level, step and point as well makes sure that the ticks after the move
        // would agree too.
        EXPECT_EQ(moved.level, stepped.volumeEnvelopeState.level);
        EXPECT_EQ(moved.step, stepped.volumeEnvelopeState.step);
        EXPECT_EQ(moved.point, stepped.volumeEnvelopeState.point);
    }
}

// With no points there is no last point to take a value from, so the effect must not treat the
// position as past the end. The finished flag stays 0, whereas a single point would set it.
TEST(EnvelopePosition, AnEnvelopeWithoutPointsIsLeftAlone) {
    XmModule module = gridModule(1, {4});
    cellAt(module, 0, 0, 0) = XmCell{49, 1, 0, 21, 4};
    PlayingSong playing(module);
    ASSERT_NE(playing.song, nullptr);
    Instrument& instrument = playing.song->instruments[0];
    instrument.volumeEnvelopeFlags = 1;
    instrument.volumePointCount = 0;
    playing.tick();
    EXPECT_EQ(playing.channel(0).volumeEnvelopeState.finished, 0);
}

}  // namespace
