// The XM loader against writer-made modules, some with bytes patched afterwards: how each part
// of the format is read, the three load failures, and modules whose header values would reach
// outside the records (run under ASan+UBSan and LeakSanitizer too).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "music/memory_source.h"
#include "music/stream_source.h"
#include "music/xm_stream_loader.h"
#include "tests/support/test_song.h"
#include "tools/make_fuzz_seeds/seed_modules.h"
#include "tools/xm_writer/xm_writer.h"

using namespace duskwind;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lets a unique_ptr release a song through freeSong, so a test that leaves early on a failed
// ASSERT does not leak it.
struct SongDeleter {
    void operator()(Song* song) const { freeSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

// A refused module gives an empty pointer, and the reason is then found in loadFailure. The
// optional sampleLoader is passed through to supply sample data in place of the stream.
SongPtr load(const Bytes& bytes, SampleLoader sampleLoader = nullptr) {
    return SongPtr(loadSongFromBytes(bytes, sampleLoader));
}
// Serialises the module first, for tests that need no patched bytes.
SongPtr load(const XmModule& module, SampleLoader sampleLoader = nullptr) { return load(writeXm(module), sampleLoader); }

// Byte offsets of the writer's layout.
constexpr std::size_t songLengthAt = 64;
// This and the neighbouring offsets mark 16-bit header fields, which the tests overwrite with
// put16 to store counts the writer would not produce.
constexpr std::size_t channelsAt = 68;
constexpr std::size_t instrumentsAt = 72;
// One byte for each of the 256 order entries, which is why the first pattern starts at 80 + 256 =
// 336.
constexpr std::size_t ordersAt = 80;
constexpr std::size_t firstPatternAt = 336;
// With no patterns: the first instrument, its 263-byte header, then the sample headers.
constexpr std::size_t firstSampleHeaderAt = firstPatternAt + 263;
// Valid for an instrument with a single sample. Sample headers stand together before the data, so
// with two samples the data starts another 40 bytes later.
constexpr std::size_t firstSampleDataAt = firstSampleHeaderAt + 40;

// Stores the low byte first, as the format does. The index is not checked, so both bytes must
// already exist in the vector.
void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
// Low half first, so that the four bytes come out in little-endian order: 40 is stored as 40, 0,
// 0, 0.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, static_cast<std::uint16_t>(value));
    put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A module with no patterns and one instrument holding the given samples.
XmModule instrumentModule(std::vector<XmSample> samples) {
    // Leaving the patterns empty puts the instrument directly at firstPatternAt, which the sample
    // offsets above depend on.
    XmModule module;
    module.channels = 1;
    XmInstrument instrument;
    instrument.samples = std::move(samples);
    module.instruments.push_back(instrument);
    return module;
}

// The loop is given in frames, while the file stores it in bytes. Loop type 1 is a forward loop, 2
// a ping-pong loop and 0 none. For 8-bit samples the frames are the 8-bit values themselves, not
// values scaled to 16 bits.
XmSample sampleOf(std::vector<std::int16_t> frames, bool sixteenBit = true, int loopType = 0, std::uint32_t loopStart = 0,
                  std::uint32_t loopLength = 0) {
    XmSample sample;
    sample.frames = std::move(frames);
    sample.sixteenBit = sixteenBit;
    sample.loopType = loopType;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    return sample;
}

// Frame k holds k * step, so a test can tell from a value which frame it came from.
std::vector<std::int16_t> ramp(int frames, int step = 1) {
    std::vector<std::int16_t> values(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) values[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k * step);
    return values;
}

// Cells lie row by row with channelCount cells to a row: in a song of 3 channels, row 1, channel 2
// is cell 5. The count is the loaded one, after it has been limited. The reference points into the
// song and must not outlive it.
const PatternCell& cellAt(const Song& song, int pattern, int row, int channel) {
    return song.patterns[pattern].cells[row * song.channelCount + channel];
}

// Compares with the values as loaded, so a key off is expected as 255, not as the 97 in the file.
bool sameCell(const PatternCell& cell, std::uint8_t note, std::uint8_t instrument, std::uint8_t volume, std::uint8_t effect,
              std::uint8_t parameter) {
    return cell.note == note && cell.instrument == instrument && cell.volume == volume && cell.effect == effect &&
           cell.parameter == parameter;
}

// The invariants every loaded song keeps, whatever the file said.
void expectSongInvariants(const Song& song) {
    EXPECT_EQ(song.initialGlobalVolume, 64);
    EXPECT_GE(song.channelCount, 0);
    EXPECT_LE(song.channelCount, 32);
    EXPECT_LE(song.songLength, 256);
    EXPECT_GE(song.patternCount, song.usedPatternCount);
    // An order that will be played must name a pattern in the table, even if the file holds no
    // such pattern. Entries after songLength are not checked.
    for (int k = 0; k < song.songLength; ++k) EXPECT_LT(song.orderTable[k], song.patternCount);
    for (int p = 0; p < song.patternCount; ++p) {
        const Pattern& pattern = song.patterns[p];
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on.
        ASSERT_GE(pattern.rows, 1);
        ASSERT_NE(pattern.cells, nullptr);
        for (int k = 0; k < pattern.rows * song.channelCount; ++k) {
            // 97 is the file's key off, which the loader stores as 255. Finding it here would mean
            // a cell that was not converted.
            EXPECT_NE(pattern.cells[k].note, 97);
            EXPECT_LE(pattern.cells[k].instrument, 128);
        }
    }
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& instrument = song.instruments[i];
        ASSERT_LE(instrument.sampleCount, 16);
        EXPECT_LE(instrument.volumePointCount, 12);
        EXPECT_LE(instrument.panningPointCount, 12);
        // An envelope needs two points to have a segment, so with fewer its flags must have been
        // cleared, whatever the file set.
        if (instrument.volumePointCount < 2) {
            EXPECT_EQ(instrument.volumeEnvelopeFlags, 0);
        }
        if (instrument.panningPointCount < 2) {
            EXPECT_EQ(instrument.panningEnvelopeFlags, 0);
        }
        // The 16 slots are checked, not just the used ones. Slots past sampleCount share
        // silentSample, so code that picks a sample by number finds a valid pointer even for a
        // sample the instrument lacks.
        for (int j = 0; j < 16; ++j) {
            const Sample* sample = instrument.samples[j];
            ASSERT_NE(sample, nullptr);
            if (j >= instrument.sampleCount) {
                EXPECT_EQ(sample, &silentSample);
                continue;
            }
            EXPECT_TRUE(sample->loopMode == 1 || sample->loopMode == 2 || sample->loopMode == 4);
            // Added in 64 bits, because a large start and length could wrap in 32 bits and seem to
            // fit.
            EXPECT_LE(std::uint64_t{sample->loopStart} + sample->loopLength, sample->length);
            // A sample without frames has no block and may have a loop length of 0, so the
            // remaining checks do not apply to it.
            if (sample->length == 0) {
                EXPECT_EQ(sample->data, nullptr);
                continue;
            }
            EXPECT_NE(sample->loopLength, 0u);
            EXPECT_EQ(sample->bits, 16);
            ASSERT_NE(sample->data, nullptr);
            // The first frame after the loop, which serves as the guard frame. It lies inside the
            // data when the loop ends early, and at index length when the loop reaches the last
            // frame.
            std::uint32_t end = sample->loopStart + sample->loopLength;
            // Reading the whole block proves it holds length + 8 frames (ASan checks the bounds).
            for (std::uint32_t k = sample->length; k < sample->length + 8; ++k) {
                // The 8 extra frames are zero except the guard frame, which falls among them when
                // the loop ends with the sample.
                if (k != end) {
                    EXPECT_EQ(sample->data[k], 0) << "frame " << k;
                }
            }
            // Without a loop, the loop fields span the whole sample, so the guard is the first
            // extra frame and stays silent.
            if (sample->loopMode == 1) {
                EXPECT_EQ(sample->data[end], 0);
            }
            // A forward loop continues at its start, so the guard repeats the loop's first frame.
            if (sample->loopMode == 2) {
                EXPECT_EQ(sample->data[end], sample->data[sample->loopStart]);
            }
            // A ping-pong loop turns round at its end, so the guard repeats the loop's last frame.
            if (sample->loopMode == 4) {
                EXPECT_EQ(sample->data[end], sample->data[end - 1]);
            }
        }
    }
}

TEST(XmLoaderTest, HeaderFieldsAndTheSeedModulesLoadWithEveryInvariant) {
    XmModule module;
    module.channels = 6;
    module.orders = {2, 0, 1};
    module.restartPosition = 1;
    module.linearFrequencies = true;
    module.speed = 5;
    module.bpm = 140;
    module.patterns.resize(3);
    SongPtr song = load(module);
    ASSERT_TRUE(song);
    EXPECT_EQ(loadFailure, LoadFailure::none);
    EXPECT_EQ(song->songLength, 3);
    EXPECT_EQ(song->restartPosition, 1);
    EXPECT_EQ(song->channelCount, 6);
    EXPECT_EQ(song->patternCount, 3);
    EXPECT_EQ(song->usedPatternCount, 3);
    // The linear frequency setting is the only flag the module carries, stored as bit 0.
    EXPECT_EQ(song->flags, 1);
    EXPECT_EQ(song->defaultSpeed, 5);
    EXPECT_EQ(song->defaultBpm, 140);
    EXPECT_EQ(song->orderTable[0], 2);
    EXPECT_EQ(song->orderTable[2], 1);
    // The playback state starts at zero; speed stays 0 here although defaultSpeed is 5.
    EXPECT_EQ(song->tick, 0);
    EXPECT_EQ(song->speed, 0);
    EXPECT_EQ(song->nextRow, 0);
    EXPECT_EQ(song->elapsedMs, 0);
    EXPECT_EQ(song->samplesPerTick, 0);
    expectSongInvariants(*song);
    // The stream was closed at the file's full size, so the loader consumed the file to its end
    // and did not lose its place between the parts.
    EXPECT_EQ(lastClosePosition(), static_cast<std::int32_t>(writeXm(module).size()));

    for (const SeedModule& seed : seedModules()) {
        SCOPED_TRACE(seed.name);
        Bytes bytes = writeXm(seed.module);
        SongPtr seedSong = load(bytes);
        ASSERT_TRUE(seedSong);
        expectSongInvariants(*seedSong);
        EXPECT_EQ(lastClosePosition(), static_cast<std::int32_t>(bytes.size()));
    }
}

TEST(XmLoaderTest, TheThreeFailuresLeaveNothingAndSayWhy) {
    Bytes valid = writeXm(XmModule{});
    Bytes blankless = valid;
    blankless[16] = 'X';  // "Extended Module:" followed by anything but a blank
    Bytes lowerCase = valid;
    lowerCase[0] = 'e';
    // 16 characters, one short of the 17 that the signature takes.
    Bytes shortText(valid.begin(), valid.begin() + 16);
    Bytes nothing;
    for (const Bytes* bytes : {&blankless, &lowerCase, &shortText, &nothing}) {
        EXPECT_FALSE(load(*bytes));
        EXPECT_EQ(loadFailure, LoadFailure::notXm);
    }

    // An instrument has 16 sample slots, so 17 is the smallest count that must be refused; the
    // module with 16 below shows the limit itself is accepted.
    XmModule seventeen = instrumentModule(std::vector<XmSample>(17, sampleOf(ramp(4))));
    // A good instrument goes in front, so the refusal comes when part of the song has already been
    // built and must be released.
    seventeen.instruments.insert(seventeen.instruments.begin(), seedModules()[0].module.instruments[0]);
    EXPECT_FALSE(load(seventeen));
    EXPECT_EQ(loadFailure, LoadFailure::tooManySamples);
    SongPtr sixteen = load(instrumentModule(std::vector<XmSample>(16, sampleOf(ramp(4)))));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->instruments[0].sampleCount, 16);

    // An incomplete registration clears the registry, so the open fails before an opener is
    // reached. The next registration covers the other way to the same failure, an opener that
    // returns null.
    registerStreamSource(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(loadSong(resourceName(1), nullptr), nullptr);
    EXPECT_EQ(loadFailure, LoadFailure::cannotOpen);
    registerStreamSource([](StreamName) -> void* { return nullptr; }, [](void*) {}, memoryRead, memorySeek, memoryTell);
    EXPECT_EQ(loadSong(resourceName(1), nullptr), nullptr);
    EXPECT_EQ(loadFailure, LoadFailure::cannotOpen);

    for (LoadFailure failure : {LoadFailure::none, LoadFailure::cannotOpen, LoadFailure::notXm, LoadFailure::tooManySamples,
                                LoadFailure::outsideLimits, LoadFailure::outOfMemory}) {
        EXPECT_GT(std::strlen(loadFailureText(failure)), 5u);
    }
    // The return value tells whether there was a song to free.
    EXPECT_FALSE(freeSong(nullptr));
}

TEST(XmLoaderTest, PatternTableGrowsOnlyForPlayedOrders) {
    XmModule module;
    module.channels = 2;
    // The highest played order is 9, so the table needs 10 patterns although the file stores 4.
    module.orders = {0, 9, 3};
    module.patterns.assign(4, XmPattern{8, {}});
    Bytes bytes = writeXm(module);
    bytes[ordersAt + 3] = 20;  // beyond songLength: must not enlarge the table
    SongPtr song = load(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->usedPatternCount, 10);
    EXPECT_EQ(song->patternCount, 10);
    EXPECT_EQ(song->patterns[3].rows, 8);
    // Patterns 4 to 9 are named by an order or fill the gap, but are not in the file; they become
    // empty patterns of 64 rows.
    for (int p = 4; p < 10; ++p) {
        ASSERT_EQ(song->patterns[p].rows, 64);
        for (int k = 0; k < 64 * 2; ++k) EXPECT_TRUE(sameCell(song->patterns[p].cells[k], 0, 0, 0, 0, 0));
    }

    // As a signed 16-bit number this is -1. The table then falls back to the 4 patterns the file
    // holds.
    put16(bytes, songLengthAt, 0xFFFF);  // negative: no order is played
    SongPtr none = load(bytes);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->usedPatternCount, 0);
    EXPECT_EQ(none->patternCount, 4);

    // With 256 orders played, the 20 written into entry 3 counts at last, so the table grows to 20
    // + 1 = 21 patterns.
    put16(bytes, songLengthAt, 300);  // beyond the order table: clamped to its 256 entries
    SongPtr all = load(bytes);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->songLength, 256);
    EXPECT_EQ(all->patternCount, 21);
}

TEST(XmLoaderTest, PackedAndUnpackedCellsDecodeAlike) {
    XmModule module;
    module.channels = 3;
    module.orders = {0, 1};
    XmPattern empty{2, {}};  // stored with a packed size of 0: consumes no data
    XmPattern full{3, {}};
    // Three rows of three channels: cell 4 is row 1, channel 1; cell 5 is row 1, channel 2; cell 8
    // is row 2, channel 2.
    full.cells.resize(9);
    full.cells[0] = {49, 1, 0x40, 0x0C, 0x20};  // every field: always five bytes
    full.cells[1] = {0, 2, 0x10, 0, 0};         // unpacked: first byte 0 is "no note"
    full.cells[4] = {97, 0, 0, 0, 0};           // key off
    full.cells[5] = {12, 200, 0, 0x0F, 0x06};   // instrument above 128
    full.cells[8] = {0, 0, 0, 0x0D, 0x12};
    module.patterns = {empty, full};
    // The same cells are written in both encodings and must load to the same values, so the
    // expectations are shared.
    for (bool pack : {true, false}) {
        SCOPED_TRACE(pack ? "packed" : "unpacked");
        module.packCells = pack;
        SongPtr song = load(module);
        ASSERT_TRUE(song);
        EXPECT_EQ(song->patterns[0].rows, 2);
        for (int k = 0; k < 6; ++k) EXPECT_TRUE(sameCell(song->patterns[0].cells[k], 0, 0, 0, 0, 0));
        EXPECT_TRUE(sameCell(cellAt(*song, 1, 0, 0), 49, 1, 0x40, 0x0C, 0x20));
        EXPECT_TRUE(sameCell(cellAt(*song, 1, 0, 1), 0, 2, 0x10, 0, 0));
        EXPECT_TRUE(sameCell(cellAt(*song, 1, 0, 2), 0, 0, 0, 0, 0));
        EXPECT_TRUE(sameCell(cellAt(*song, 1, 1, 1), 255, 0, 0, 0, 0));
        // Instrument 200 is dropped to 0, while the note and effect of the same cell are kept.
        EXPECT_TRUE(sameCell(cellAt(*song, 1, 1, 2), 12, 0, 0, 0x0F, 0x06));
        EXPECT_TRUE(sameCell(cellAt(*song, 1, 2, 2), 0, 0, 0, 0x0D, 0x12));
    }

    // The packed size only says whether there is data: a wrong non-zero size changes nothing.
    module.packCells = true;
    Bytes bytes = writeXm(module);
    // The first pattern has no data and takes up just its 9-byte header, so the second header
    // follows directly. Its packed size is the 16-bit field at offset 7.
    std::size_t secondHeader = firstPatternAt + 9;
    put16(bytes, secondHeader + 7, 1);
    SongPtr song = load(bytes);
    ASSERT_TRUE(song);
    EXPECT_TRUE(sameCell(cellAt(*song, 1, 2, 2), 0, 0, 0, 0x0D, 0x12));
}

TEST(XmLoaderTest, CellValuesAreStoredAsTheyStandExceptKeyOffAndHighInstruments) {
    struct Case {
        std::uint8_t note, instrument, storedNote, storedInstrument;
    };
    // The columns are the note and instrument in the file, then the same two as loaded. 128 is the
    // highest instrument kept and 129 becomes 0; a note of 97 becomes 255, and a stored 255 stays
    // 255.
    const Case cases[] = {
        {1, 1, 1, 1}, {96, 128, 96, 128}, {97, 129, 255, 0}, {255, 255, 255, 0}, {97, 200, 255, 0},
        // Notes without a meaning stay as stored; the sequencer selects silence for them.
        {98, 5, 98, 5}, {200, 0, 200, 0}, {254, 130, 254, 0},
    };
    for (const Case& c : cases) {
        XmModule module;
        module.channels = 1;
        module.orders = {0};
        module.patterns = {XmPattern{1, {XmCell{c.note, c.instrument, 0, 0, 0}}}};
        SongPtr song = load(module);
        ASSERT_TRUE(song);
        // The cast makes a failure print the note as a number; a std::uint8_t would be printed as
        // a character.
        EXPECT_EQ(cellAt(*song, 0, 0, 0).note, c.storedNote) << int(c.note);
        EXPECT_EQ(cellAt(*song, 0, 0, 0).instrument, c.storedInstrument) << int(c.instrument);
    }
}

TEST(XmLoaderTest, ChannelCountsOutsideTheChannelTable) {
    // 34 stored channels: every cell is decoded, the song keeps the first 32.
    XmModule wide;
    wide.channels = 34;
    wide.orders = {0};
    XmPattern pattern{2, {}};
    // Two rows of 34 channels.
    pattern.cells.resize(68);
    pattern.cells[31] = {10, 1, 0, 0, 0};
    // A cell in a dropped channel that does carry data. Its bytes must still be consumed, or row 1
    // would be decoded from the wrong place and the check of note 30 would fail.
    pattern.cells[33] = {20, 2, 0, 0, 0};
    // Row 1, channel 31: the last channel kept.
    pattern.cells[34 + 31] = {30, 3, 0, 0, 0};
    wide.patterns = {pattern};
    SongPtr song = load(wide);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->channelCount, 32);
    EXPECT_TRUE(sameCell(cellAt(*song, 0, 0, 31), 10, 1, 0, 0, 0));
    EXPECT_TRUE(sameCell(cellAt(*song, 0, 1, 31), 30, 3, 0, 0, 0));
    expectSongInvariants(*song);

    // Patterns stored without data, so that no cell bytes are left to be misread.
    XmModule plain = instrumentModule({sampleOf(ramp(4))});
    plain.channels = 4;
    plain.orders = {0};
    plain.patterns = {XmPattern{4, {}}};
    // Read as signed 16-bit numbers these are 0, -1 and -32768, and each gives a song without
    // channels. Its patterns still have rows and a cell pointer, as the invariants demand.
    for (std::uint16_t stored : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x8000}}) {
        Bytes bytes = writeXm(plain);
        put16(bytes, channelsAt, stored);
        SongPtr odd = load(bytes);
        ASSERT_TRUE(odd) << stored;
        EXPECT_EQ(odd->channelCount, 0);
        expectSongInvariants(*odd);
    }
}

TEST(XmLoaderTest, PatternSizesOutsideTheLimits) {
    XmModule module;
    module.channels = 2;
    module.orders = {0, 1};
    // A pattern of 0 rows followed by one with a real cell: finding note 5 afterwards shows that
    // the repair of the first did not shift the reading of the second.
    module.patterns = {XmPattern{0, {}}, XmPattern{1, {XmCell{5, 0, 0, 0, 0}, XmCell{}}}};
    SongPtr song = load(module);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].rows, 1);  // 0 rows: one empty row, so there is a row to play
    EXPECT_EQ(cellAt(*song, 1, 0, 0).note, 5);

    // Pattern headers of 9 bytes that each declare 65535 empty rows of 32 channels would ask for
    // gigabytes from a few hundred bytes: refused.
    auto emptyPatterns = [](int count) {
        XmModule huge;
        huge.channels = 32;
        huge.orders = {0};
        huge.patterns.assign(static_cast<std::size_t>(count), XmPattern{1, {}});
        Bytes bytes = writeXm(huge);
        // The row count is the 16-bit field at offset 5 of a pattern header. With no packed data
        // the headers stand 9 bytes apart, so header p starts at 9 * p.
        for (int p = 0; p < count; ++p) put16(bytes, firstPatternAt + 9 * static_cast<std::size_t>(p) + 5, 65535);
        return bytes;
    };
    // 64 patterns of 65535 rows and 32 channels come to about 134 million cells. The refusal is
    // for the total, since two patterns of the same size load below.
    EXPECT_FALSE(load(emptyPatterns(64)));
    EXPECT_EQ(loadFailure, LoadFailure::outsideLimits);
    SongPtr big = load(emptyPatterns(2));  // about 4 million cells, twice a big real module: loads
    ASSERT_TRUE(big);
    EXPECT_EQ(big->patterns[1].rows, 65535);
}

TEST(XmLoaderTest, InstrumentsWithAndWithoutSamples) {
    XmModule module = instrumentModule({});
    XmInstrument three;
    three.samples.assign(3, sampleOf(ramp(8)));
    // The note map has 96 entries. The first differs from the rest, so a map shifted by one entry
    // would be noticed.
    three.noteSampleMap.assign(96, 2);
    three.noteSampleMap[0] = 1;
    three.volumeEnvelope.points = {{0, 64}};
    three.volumeEnvelope.flags = 1;  // one point: switched off
    three.panningEnvelope.points = {{0, 10}, {5, 20}, {9, 30}};
    three.panningEnvelope.sustain = 1;
    three.panningEnvelope.loopStart = 0;
    three.panningEnvelope.loopEnd = 2;
    three.panningEnvelope.flags = 7;
    three.vibratoType = 2;
    three.vibratoSweep = 3;
    three.vibratoDepth = 4;
    three.vibratoRate = 5;
    three.fadeout = 300;
    module.instruments.push_back(three);
    Bytes bytes = writeXm(module);
    // The empty instrument's header says 40 bytes: the next instrument starts 7 bytes later.
    put32(bytes, firstPatternAt, 40);
    // The writer's header for an instrument without samples is 33 bytes long, so 7 more make up
    // the declared 40. A loader that ignored the declared size would take the 0xEE filler for the
    // start of the next instrument.
    bytes.insert(bytes.begin() + firstPatternAt + 33, 7, 0xEE);

    SongPtr song = load(bytes);
    ASSERT_TRUE(song);
    ASSERT_EQ(song->instrumentCount, 2);
    const Instrument& empty = song->instruments[0];
    EXPECT_EQ(empty.sampleCount, 0);
    for (Sample* slot : empty.samples) EXPECT_EQ(slot, &silentSample);
    const Instrument& full = song->instruments[1];
    EXPECT_EQ(full.sampleCount, 3);
    EXPECT_EQ(full.samples[2]->length, 8u);
    // The unused slots point to the shared silent sample, just as they do in the empty instrument.
    for (int j = 3; j < 16; ++j) EXPECT_EQ(full.samples[j], &silentSample);
    EXPECT_EQ(full.noteSampleMap[0], 1);
    EXPECT_EQ(full.noteSampleMap[95], 2);
    EXPECT_EQ(full.volumePointCount, 1);
    EXPECT_EQ(full.volumeEnvelopeFlags, 0);
    EXPECT_EQ(full.panningPointCount, 3);
    EXPECT_EQ(full.panningEnvelopeFlags, 7);
    EXPECT_EQ(full.panningEnvelope[2].tick, 9);
    EXPECT_EQ(full.panningEnvelope[2].value, 30);
    EXPECT_EQ(full.panningSustain, 1);
    EXPECT_EQ(full.panningLoopEnd, 2);
    EXPECT_EQ(full.vibratoType, 2);
    EXPECT_EQ(full.vibratoSweep, 3);
    EXPECT_EQ(full.vibratoDepth, 4);
    EXPECT_EQ(full.vibratoRate, 5);
    // The loader stores twice the fadeout in the file: 300 becomes 600.
    EXPECT_EQ(full.fadeout, 600);
    expectSongInvariants(*song);

    // With the count read as -1, no instrument array is allocated and the pointer stays null.
    put16(bytes, instrumentsAt, 0xFFFF);  // a negative count: no instruments
    SongPtr none = load(bytes);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->instrumentCount, 0);
    EXPECT_EQ(none->instruments, nullptr);
}

TEST(XmLoaderTest, EnvelopeCountsAndIndicesOutsideThePoints) {
    XmInstrument instrument;
    instrument.samples = {sampleOf(ramp(4))};
    instrument.volumeEnvelope.points = {{0, 64}, {10, 0}};
    instrument.volumeEnvelope.flags = 7;
    XmModule module;
    module.channels = 1;
    module.instruments = {instrument};
    Bytes bytes = writeXm(module);
    // The volume point count is at offset 225 of the instrument header, and the panning point
    // count follows it. Then come the volume sustain and loop points and the panning sustain, one
    // byte each.
    const std::size_t counts = firstPatternAt + 225;
    bytes[counts] = 200;      // volume points
    bytes[counts + 2] = 40;   // volume sustain
    bytes[counts + 3] = 255;  // volume loop start
    bytes[counts + 4] = 12;   // volume loop end
    bytes[counts + 5] = 3;    // panning sustain, with no panning points
    SongPtr song = load(bytes);
    ASSERT_TRUE(song);
    const Instrument& loaded = song->instruments[0];
    // The stored 200 is limited to the 12 points the envelope has room for. That is still at least
    // 2, so the flags stay on.
    EXPECT_EQ(loaded.volumePointCount, 12);
    EXPECT_EQ(loaded.volumeEnvelopeFlags, 7);
    // Indices stay as stored: a loop end past the points never loops, and clamping it onto the
    // last point would make the envelope loop for ever.
    EXPECT_EQ(loaded.volumeSustain, 40);
    EXPECT_EQ(loaded.volumeLoopStart, 255);
    EXPECT_EQ(loaded.volumeLoopEnd, 12);
    EXPECT_EQ(loaded.panningSustain, 3);
    expectSongInvariants(*song);

    // Within the points: a loop end beyond a 3-point envelope is kept, not moved onto point 2.
    bytes[counts] = 3;
    bytes[counts + 4] = 5;
    SongPtr short3 = load(bytes);
    ASSERT_TRUE(short3);
    EXPECT_EQ(short3->instruments[0].volumePointCount, 3);
    EXPECT_EQ(short3->instruments[0].volumeLoopEnd, 5);
}

TEST(XmLoaderTest, SampleDepthsAndDeltaDecoding) {
    std::vector<std::int16_t> extremes = {32767, -32768, 0, -1, 12345, -32768, 32767};
    SongPtr song = load(instrumentModule({sampleOf({1, 2, 3}, false), sampleOf(extremes), sampleOf({}, true)}));
    ASSERT_TRUE(song);
    const Instrument& instrument = song->instruments[0];
    const Sample& eight = *instrument.samples[0];
    ASSERT_EQ(eight.length, 3u);
    EXPECT_EQ(eight.bits, 16);
    EXPECT_EQ(eight.storedBits, 8);  // the file's depth stays known once the data is widened
    EXPECT_EQ(eight.data[0], 256);  // stored deltas 1, 1, 1
    EXPECT_EQ(eight.data[1], 512);
    EXPECT_EQ(eight.data[2], 768);
    const Sample& sixteen = *instrument.samples[1];
    ASSERT_EQ(sixteen.length, extremes.size());
    EXPECT_EQ(sixteen.storedBits, 16);
    for (std::size_t k = 0; k < extremes.size(); ++k) EXPECT_EQ(sixteen.data[k], extremes[k]) << k;
    const Sample& none = *instrument.samples[2];
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.length, 0u);
    EXPECT_EQ(none.loopStart, 0u);
    EXPECT_EQ(none.loopLength, 0u);
    EXPECT_EQ(none.loopMode, 1);
    EXPECT_EQ(none.bits, 16);  // a sample without data keeps its header's depth
    expectSongInvariants(*song);
}

TEST(XmLoaderTest, SampleHeaderFields) {
    XmSample sample = sampleOf(ramp(10));
    sample.volume = 48;
    // The finetune and relative note are signed bytes, whereas the panning is unsigned; 200 would
    // come out as -56 if it were read as signed.
    sample.finetune = -16;
    sample.panning = 200;
    sample.relativeNote = -12;
    SongPtr song = load(instrumentModule({sample}));
    ASSERT_TRUE(song);
    const Sample& loaded = *song->instruments[0].samples[0];
    EXPECT_EQ(loaded.volume, 48);
    EXPECT_EQ(loaded.finetune, -16);
    EXPECT_EQ(loaded.panning, 200);
    EXPECT_EQ(loaded.relativeNote, -12);
}

// Loop fields as the header stores them (bytes), and what the loaded sample holds (frames).
TEST(XmLoaderTest, LoopNormalisationAndGuardFrames) {
    struct Case {
        const char* what;
        bool sixteenBit;
        std::uint8_t typeLoopBits;
        // Values for the file's header, in bytes.
        std::uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
        // Values expected after loading, in frames: half the byte values for a 16-bit sample,
        // rounded down.
        std::uint32_t length, loopStart, loopLength;
        std::uint8_t loopMode;
    };
    // A 16-bit loop of 1 byte halves to 0 frames and so counts as no loop. With both loop bits
    // set, ping-pong wins. In the last row 90 + 0xFFFFFFF0 would wrap to 74 in 32 bits and pass
    // for a loop inside the sample; the loop must instead be cut to 100 - 90 = 10 frames.
    const Case cases[] = {
        {"16-bit forward", true, 1, 1000, 200, 400, 500, 100, 200, 2},
        {"ping-pong bit", true, 2, 1000, 200, 400, 500, 100, 200, 4},
        {"both loop bits", false, 3, 100, 10, 20, 100, 10, 20, 4},
        {"no loop ignores loop fields", false, 0, 100, 10, 20, 100, 0, 100, 1},
        {"loop length 0", false, 1, 100, 10, 0, 100, 0, 100, 1},
        {"16-bit loop of 1 byte", true, 1, 100, 10, 1, 50, 0, 50, 1},
        {"odd 16-bit length", true, 0, 101, 0, 0, 50, 0, 50, 1},
        {"forward loop ending at the last frame", false, 1, 100, 60, 40, 100, 60, 40, 2},
        // Loops outside the sample are fitted inside it.
        {"loop past the end is shortened", false, 1, 100, 60, 90, 100, 60, 40, 2},
        {"loop starting past the end is dropped", false, 2, 100, 150, 10, 100, 0, 100, 1},
        {"loop fields near 2^32", false, 1, 100, 90, 0xFFFFFFF0u, 100, 90, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t frames = c.sixteenBit ? c.lengthBytes / 2 : c.lengthBytes;
        // Step 1 keeps the 100 frames of the 8-bit cases within the range of a signed byte.
        Bytes bytes = writeXm(instrumentModule({sampleOf(ramp(static_cast<int>(frames), c.sixteenBit ? 7 : 1), c.sixteenBit)}));
        // The writer stores whole frames, so an odd length needs one more byte for the file to
        // hold what the header declares. This shifts the decoded values, which is harmless here
        // because only lengths and loop fields are compared with the table.
        if (c.lengthBytes % 2) bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(firstSampleDataAt), 0);
        put32(bytes, firstSampleHeaderAt, c.lengthBytes);
        put32(bytes, firstSampleHeaderAt + 4, c.loopStartBytes);
        put32(bytes, firstSampleHeaderAt + 8, c.loopLengthBytes);
        // In the type byte the low two bits select the loop and 0x10 marks 16-bit data. The depth
        // bit has to be written again, since the whole byte is replaced.
        bytes[firstSampleHeaderAt + 14] = static_cast<std::uint8_t>(c.typeLoopBits | (c.sixteenBit ? 0x10 : 0));
        SongPtr song = load(bytes);
        ASSERT_TRUE(song);
        const Sample& sample = *song->instruments[0].samples[0];
        EXPECT_EQ(sample.length, c.length);
        EXPECT_EQ(sample.loopStart, c.loopStart);
        EXPECT_EQ(sample.loopLength, c.loopLength);
        EXPECT_EQ(sample.loopMode, c.loopMode);
        expectSongInvariants(*song);
    }

    // The edge case by value: 16-bit, 500 frames, loop 100..299, guard frame 300 = frame 100.
    Bytes bytes = writeXm(instrumentModule({sampleOf(ramp(500, 3), true, 1, 100, 200)}));
    SongPtr song = load(bytes);
    ASSERT_TRUE(song);
    const Sample& sample = *song->instruments[0].samples[0];
    EXPECT_EQ(sample.data[299], 299 * 3);
    // The guard overwrites a real frame: index 300 held 900 and now holds 300, the value of frame
    // 100. Playback loops before it would reach that frame as data.
    EXPECT_EQ(sample.data[300], 100 * 3);
    EXPECT_EQ(sample.data[301], 301 * 3);  // inside the data the frame is untouched
}

TEST(XmLoaderTest, TruncatedSampleDataKeepsItsLengthUpToALimit) {
    // Cut short in the middle of a 16-bit frame: 14 whole frames and the low byte of frame 14
    // arrive. The length stands; the missing bytes are zero deltas, so the tail holds the last
    // value, and the ping-pong guard copies it.
    Bytes bytes = writeXm(instrumentModule({sampleOf(ramp(20), true, 2, 4, 16)}));
    // The 20 frames take 40 bytes, and 29 remain: 14 whole frames and one byte.
    bytes.resize(bytes.size() - 11);
    SongPtr cut = load(bytes);
    ASSERT_TRUE(cut);
    const Sample& tail = *cut->instruments[0].samples[0];
    EXPECT_EQ(tail.length, 20u);
    EXPECT_EQ(tail.loopStart, 4u);
    EXPECT_EQ(tail.loopLength, 16u);
    EXPECT_EQ(tail.data[13], 13);
    EXPECT_EQ(tail.data[14], 14);  // delta 1 from the low byte alone
    // A missing delta counts as 0, so the running sum stays at 14 up to the declared length.
    for (int k = 15; k < 20; ++k) EXPECT_EQ(tail.data[k], 14) << k;
    EXPECT_EQ(tail.data[20], 14);
    expectSongInvariants(*cut);

    // A header claiming 2^32 - 1 bytes in a file of a few hundred: the song holds at most 2^20
    // frames the stream did not deliver, and a later sample gets none of them.
    bytes = writeXm(instrumentModule({sampleOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, 1, 2, 4), sampleOf(ramp(8), false)}));
    // The header now claims far more data than follows, so the first sample also swallows the 8
    // bytes written for the second.
    put32(bytes, firstSampleHeaderAt, 0xFFFFFFFFu);
    SongPtr huge = load(bytes);
    ASSERT_TRUE(huge);
    const Sample& first = *huge->instruments[0].samples[0];
    const Sample& second = *huge->instruments[0].samples[1];
    const std::uint32_t delivered = 10 + 8;  // its own data and the second sample's
    // 18 + 1048576 = 1048594 frames.
    EXPECT_EQ(first.length, delivered + (1u << 20));
    EXPECT_EQ(first.data[9], 10 * 256);
    EXPECT_EQ(first.loopStart, 2u);
    EXPECT_EQ(first.loopLength, 4u);
    // The first sample has used up the allowance for undelivered frames and the stream is at its
    // end, so nothing is left for this one.
    EXPECT_EQ(second.length, 0u);
    EXPECT_EQ(second.data, nullptr);
    expectSongInvariants(*huge);
}

TEST(XmLoaderTest, EveryTruncationOfAModuleLoadsOrFailsCleanly) {
    Bytes full = writeXm(seedModules()[0].module);
    for (std::size_t size = 0; size <= full.size(); ++size) {
        // A copy of exactly this size, so that ASan can catch a read past the cut.
        Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        SongPtr song = load(prefix);
        // Below 17 bytes the signature is incomplete and the file is refused. From there on,
        // missing data leads to a smaller or emptier song, not to a failure.
        if (size < 17) {
            EXPECT_FALSE(song) << size;
            continue;
        }
        ASSERT_TRUE(song) << size;
        expectSongInvariants(*song);
        // The invariant helper cannot end this test by itself. Stopping at the first bad size
        // avoids a report for each later prefix.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "at prefix size " << size;
            return;
        }
    }
}

TEST(XmLoaderTest, OffsetsFromHugeHeaderSizesStopAtTheEnd) {
    Bytes bytes = writeXm(seedModules()[0].module);
    // Offset 60 holds the header size. Adding it to 60 in 32 bits would wrap to 44, back inside
    // the header; the position has to stop at the end of the stream instead. Nothing can then be
    // read, so the pattern gets 0 rows, raised to 1, and the instrument no samples.
    put32(bytes, 60, 0xFFFFFFF0u);  // the first pattern beyond any stream
    SongPtr song = load(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].rows, 1);
    EXPECT_EQ(song->instruments[0].sampleCount, 0);
    expectSongInvariants(*song);

    bytes = writeXm(instrumentModule({sampleOf(ramp(4))}));
    // Added to the instrument's position, this size passes the largest signed 32-bit offset. The
    // sample header is looked for beyond the end, so the sample comes out empty.
    put32(bytes, firstPatternAt, 0x7FFFFFF0u);  // instrument header size
    SongPtr far = load(bytes);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->instruments[0].samples[0]->length, 0u);
    expectSongInvariants(*far);
}

// One call of the sample loader as it was received; storedSize is in bytes, not frames.
struct LoaderCall {
    std::uint32_t storedSize;
    int bits, instrumentIndex, sampleIndex;
    bool zeroFilled;
};
// Global because the callback has no parameter through which a test could pass its own list. It
// has to be cleared before a load whose calls are counted.
std::vector<LoaderCall> loaderCalls;

// Checks the whole block is zero (ASan proves it has 2 x length + 16 bytes) and fills the
// stored bytes with 1, 2, 3, ... in the stored depth.
void recordingLoader(void* block, std::uint32_t storedSize, int bits, int instrumentIndex, int sampleIndex) {
    std::uint32_t frames = bits == 16 ? storedSize / 2 : storedSize;
    auto* bytes = static_cast<std::uint8_t*>(block);
    bool zero = true;
    // The block holds 2 bytes for each frame even when the sample is stored in 8 bits, plus 16
    // bytes for the 8 extra frames. The check comes before the block is filled below.
    for (std::uint32_t k = 0; k < frames * 2 + 16; ++k) zero = zero && bytes[k] == 0;
    loaderCalls.push_back({storedSize, bits, instrumentIndex, sampleIndex, zero});
    for (std::uint32_t k = 0; k < frames; ++k) {
        if (bits == 16) {
            // Starts at 1000 so that the values cannot be mistaken for the ramp written in the
            // file.
            std::int16_t value = static_cast<std::int16_t>(1000 + k);
            std::memcpy(bytes + 2 * k, &value, 2);
        } else {
            // 8-bit data goes in the front part of the block, one byte to a frame; the song loader
            // widens it in place afterwards.
            bytes[k] = static_cast<std::uint8_t>(1 + k);
        }
    }
}

TEST(XmLoaderTest, SampleLoaderSuppliesDataInFileOrder) {
    // The second sample has no data, so the callback is not called for it, and the recorded sample
    // indices go from 0 to 2.
    XmModule module = instrumentModule({sampleOf(ramp(6), false, 1, 0, 3), sampleOf({}), sampleOf(ramp(5), true)});
    XmInstrument second;
    second.samples = {sampleOf(ramp(4), true, 2, 1, 2)};
    module.instruments.push_back(second);
    loaderCalls.clear();
    SongPtr song = load(module, recordingLoader);
    ASSERT_TRUE(song);
    ASSERT_EQ(loaderCalls.size(), 3u);
    // The sizes are 6 frames of 1 byte, 5 frames of 2 bytes and 4 frames of 2 bytes.
    const LoaderCall expected[] = {{6, 8, 0, 0, true}, {10, 16, 0, 2, true}, {8, 16, 1, 0, true}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(loaderCalls[k].storedSize, expected[k].storedSize) << k;
        EXPECT_EQ(loaderCalls[k].bits, expected[k].bits) << k;
        EXPECT_EQ(loaderCalls[k].instrumentIndex, expected[k].instrumentIndex) << k;
        EXPECT_EQ(loaderCalls[k].sampleIndex, expected[k].sampleIndex) << k;
        EXPECT_TRUE(loaderCalls[k].zeroFilled) << k;
    }
    EXPECT_EQ(song->sampleLoader, &recordingLoader);
    const Sample& eight = *song->instruments[0].samples[0];
    EXPECT_EQ(eight.bits, 16);
    EXPECT_EQ(eight.data[0], 1 * 256);  // widened, not delta-decoded
    // With delta decoding this frame would be the sum 1 + 2 + ... + 6 = 21, times 256, rather than
    // 6 * 256.
    EXPECT_EQ(eight.data[5], 6 * 256);
    EXPECT_EQ(eight.data[3], eight.data[0]);  // forward-loop guard
    const Sample& sixteen = *song->instruments[0].samples[2];
    EXPECT_EQ(sixteen.data[4], 1004);
    // The first frame after the five of this unlooped sample, so it is the silent guard.
    EXPECT_EQ(sixteen.data[5], 0);
    // The stored bytes were skipped: the second instrument was found where it starts.
    const Sample& ping = *song->instruments[1].samples[0];
    EXPECT_EQ(ping.loopMode, 4);
    // The loop covers frames 1 and 2, so the guard at frame 3 copies frame 2 and replaces the 1003
    // supplied by the callback.
    EXPECT_EQ(ping.data[3], ping.data[2]);
    EXPECT_EQ(ping.data[2], 1002);
    expectSongInvariants(*song);

    // The data comes from the loader, so a stream that carries only the headers loses nothing.
    Bytes headersOnly = writeXm(instrumentModule({sampleOf(ramp(6), false), sampleOf(ramp(5), true)}));
    // Keeps the two 40-byte sample headers and removes the sample data after them.
    headersOnly.resize(firstSampleHeaderAt + 2 * 40);
    loaderCalls.clear();
    SongPtr stripped = load(headersOnly, recordingLoader);
    ASSERT_TRUE(stripped);
    ASSERT_EQ(loaderCalls.size(), 2u);
    EXPECT_EQ(loaderCalls[0].storedSize, 6u);
    EXPECT_EQ(loaderCalls[1].storedSize, 10u);
    EXPECT_EQ(stripped->instruments[0].samples[1]->length, 5u);
    EXPECT_EQ(stripped->instruments[0].samples[1]->data[4], 1004);
}

}  // namespace

// The loader's report of what it repaired: each case patches one thing and expects exactly its
// count, with everything else 0.
TEST(XmLoaderTest, TheReportCountsWhatWasRepaired) {
    struct Case {
        std::string name;
        Bytes bytes;
        LoadReport expected;  // fileBytes, declared counts and filePatterns are filled in below
    };
    std::vector<Case> cases;
    // The sample has 64 frames of 16 bits, 128 bytes in the file, and loops from frame 8 for 32
    // frames. The expected counts below are worked out from these figures.
    XmModule base = instrumentModule({sampleOf(ramp(64), true, 1, 8, 32)});
    base.channels = 2;
    base.orders = {0, 1};
    base.patterns = {XmPattern{4, {}}, XmPattern{4, {}}};
    base.instruments[0].volumeEnvelope.points = {{0, 64}, {10, 0}};
    base.instruments[0].volumeEnvelope.flags = 1;
    const std::size_t instrumentAt = firstPatternAt + 2 * 9;  // two patterns without data
    const std::size_t sampleAt = instrumentAt + 263;
    cases.push_back({"nothing to repair", writeXm(base), LoadReport{}});
    {
        XmModule m = base;
        m.patterns[1].rows = 0;
        LoadReport r{};
        r.emptyPatterns = 1;
        cases.push_back({"a pattern of 0 rows", writeXm(m), r});
    }
    {
        Bytes b = writeXm(base);
        // 14 points are cut to 12. The report counts the envelope that was cut, not the points
        // lost, so it says 1 and not 2.
        b[instrumentAt + 225] = 14;  // volume points
        b[instrumentAt + 226] = 1;   // panning points
        // The flags have to be set for the case to count: the report counts an envelope that was
        // on and had to be switched off for want of a second point.
        b[instrumentAt + 234] = 7;   // panning envelope on, with its one point
        LoadReport r{};
        r.envelopePointsCut = 1;
        r.envelopesOff = 1;
        cases.push_back({"envelope counts", b, r});
    }
    {
        Bytes b = writeXm(base);
        put32(b, sampleAt + 4, 200);  // loop start past the 128 bytes
        LoadReport r{};
        r.loopsDropped = 1;
        cases.push_back({"a loop past the end", b, r});
        // Continues from the bytes patched above, so the loop start is moved back inside the
        // sample before the length is made too long. Of the 200 frames asked for, 56 fit after
        // frame 8.
        put32(b, sampleAt + 4, 16);
        put32(b, sampleAt + 8, 400);  // from frame 8 for 200 frames
        // The report is started afresh, or the dropped loop of the previous case would be expected
        // here too.
        r = LoadReport{};
        r.loopsShortened = 1;
        cases.push_back({"a loop running past the end", b, r});
    }
    {
        XmModule m = base;
        m.patterns[0].cells.resize(8);
        m.patterns[0].cells[3] = XmCell{49, 200, 0, 0, 0};
        m.patterns[0].cells[5] = XmCell{49, 129, 0, 0, 0};
        LoadReport r{};
        r.instrumentNumbersDropped = 2;
        cases.push_back({"instrument numbers above 128", writeXm(m), r});
        // Of 34 channels the song keeps 32; a cell of a dropped one is not counted.
        m.channels = 34;
        m.patterns[0].cells.assign(4 * 34, XmCell{});
        // Cell 33 is row 0, channel 33, which is dropped. Cell 34 is row 1, channel 0, which is
        // kept, so just one of the two is counted.
        m.patterns[0].cells[33] = XmCell{49, 200, 0, 0, 0};
        m.patterns[0].cells[34] = XmCell{49, 129, 0, 0, 0};
        m.patterns[1].cells.clear();
        r.instrumentNumbersDropped = 1;
        r.declaredChannels = 34;
        cases.push_back({"instrument numbers above 128 in 34 channels", writeXm(m), r});
    }
    {
        Bytes b = writeXm(base);
        put16(b, channelsAt, 40);
        put16(b, songLengthAt, 300);
        LoadReport r{};
        // The report gives the numbers as the file declares them, not the limited values the song
        // uses.
        r.declaredChannels = 40;
        r.declaredSongLength = 300;
        cases.push_back({"counts past the limits", b, r});
    }
    {
        Bytes b = writeXm(base);
        // The last 128 bytes of the file are sample data, so cutting 30 leaves the headers whole.
        b.resize(b.size() - 30);
        LoadReport r{};
        r.missingBytes = 30;
        cases.push_back({"cut short in the sample data", b, r});
    }
    {
        Bytes b = writeXm(base);
        put32(b, sampleAt, 0xFFFFFFF0u);  // a sample of 2^31 frames, 8 of them stored
        LoadReport r{};
        r.samplesCut = 1;
        // The loop of frames 8 to 39 still lies inside the shortened sample, so it is left alone.
        r.loopsShortened = 0;
        // The declared size less the 128 bytes that are there. It counts what the header claims,
        // so it can be far larger than the file.
        r.missingBytes = 0xFFFFFFF0u - 128;
        cases.push_back({"a sample far longer than the file", b, r});
    }
    // Taken by reference rather than const, because the common fields of the expected report are
    // filled in below.
    for (Case& c : cases) {
        LoadReport report{};
        LoadFailure failure = LoadFailure::none;
        Song* song = loadSongFromMemory(c.bytes.data(), c.bytes.size(), nullptr, &failure, &report);
        ASSERT_NE(song, nullptr) << c.name;
        freeSong(song);
        LoadReport& e = c.expected;
        e.fileBytes = c.bytes.size();
        // A 0 in the expected report means that the case did not change the count, so the base
        // module's 2 channels and 2 orders apply.
        if (e.declaredChannels == 0) e.declaredChannels = 2;
        if (e.declaredSongLength == 0) e.declaredSongLength = 2;
        e.declaredInstruments = 1;
        e.filePatterns = 2;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report.fileBytes, e.fileBytes);
        EXPECT_EQ(report.missingBytes, e.missingBytes);
        EXPECT_EQ(report.declaredChannels, e.declaredChannels);
        EXPECT_EQ(report.declaredSongLength, e.declaredSongLength);
        EXPECT_EQ(report.declaredInstruments, e.declaredInstruments);
        EXPECT_EQ(report.filePatterns, e.filePatterns);
        EXPECT_EQ(report.emptyPatterns, e.emptyPatterns);
        EXPECT_EQ(report.envelopePointsCut, e.envelopePointsCut);
        EXPECT_EQ(report.envelopesOff, e.envelopesOff);
        EXPECT_EQ(report.loopsDropped, e.loopsDropped);
        EXPECT_EQ(report.loopsShortened, e.loopsShortened);
        EXPECT_EQ(report.samplesCut, e.samplesCut);
        EXPECT_EQ(report.instrumentNumbersDropped, e.instrumentNumbersDropped);
    }

    // The refusals carry their particulars.
    XmModule crowded = base;
    crowded.instruments.push_back(instrumentModule(std::vector<XmSample>(17, sampleOf(ramp(4)))).instruments[0]);
    Bytes bytes = writeXm(crowded);
    LoadReport report{};
    LoadFailure failure = LoadFailure::none;
    EXPECT_EQ(loadSongFromMemory(bytes.data(), bytes.size(), nullptr, &failure, &report), nullptr);
    EXPECT_EQ(failure, LoadFailure::tooManySamples);
    // Instruments are numbered from 1 in the report: the crowded one is the second, at index 1.
    EXPECT_EQ(report.crowdedInstrument, 2);
    EXPECT_EQ(report.crowdedSamples, 17);
}

// However a module is cut, the report says it is short, and never by more than was cut; while
// every header is whole (the cut falls in pattern or sample data) it says by exactly how much,
// and once a header is lost it says the count is a least.
TEST(XmLoaderTest, TheReportTellsByHowMuchAFileIsCutShort) {
    const Bytes full = writeXm(seedModules()[0].module);
    LoadReport whole{};
    // The pointer for the failure may be null when the caller wants only the report.
    Song* song = loadSongFromMemory(full.data(), full.size(), nullptr, nullptr, &whole);
    ASSERT_NE(song, nullptr);
    freeSong(song);
    EXPECT_EQ(whole.missingBytes, 0u);
    EXPECT_FALSE(whole.headersCut);
    // The full size stands for "no exact count seen yet", since the loop below stops short of it.
    std::size_t exactFrom = full.size();
    // Starts at the length of the signature, because a shorter prefix is refused and gives no
    // song.
    for (std::size_t size = 17; size < full.size(); ++size) {
        LoadReport report{};
        song = loadSongFromMemory(full.data(), size, nullptr, nullptr, &report);
        ASSERT_NE(song, nullptr) << size;
        freeSong(song);
        const std::uint64_t cut = full.size() - size;
        // A count of 0 would pass a shortened file off as complete; a count above the cut would
        // claim bytes the full file never had.
        ASSERT_GT(report.missingBytes, 0u) << size;
        ASSERT_LE(report.missingBytes, cut) << size;
        if (!report.headersCut) {
            ASSERT_EQ(report.missingBytes, cut) << size << ": every header whole, so the count is exact";
        }
        // Remembers the smallest prefix whose count was exact. From that size upwards each count
        // has to be exact, so the report cannot become vaguer as more of the file is present.
        if (report.missingBytes == cut && exactFrom == full.size()) exactFrom = size;
        if (exactFrom < full.size()) {
            ASSERT_EQ(report.missingBytes, cut) << size;
        }
    }
    // This also fails if no count was exact, because exactFrom is then still the full size.
    EXPECT_LT(exactFrom, full.size() - 16) << "exact over the last sample's data at least";
}
