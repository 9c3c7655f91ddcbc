// The compatibility report on writer-made modules: each E sub-command with its count and first
// place, key off with a tick, mirrored panning, effects with no XM meaning, and the loader's
// repairs told in words; a module with nothing to say gives no line.
#include "core/compatibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_song.h"

using namespace duskwind;

namespace {

struct Loaded {
    Song* song = nullptr;
    LoadReport report{};
    LoadFailure failure = LoadFailure::none;
    ~Loaded() { freeSong(song); }
};

void load(const std::vector<std::uint8_t>& bytes, Loaded* loaded) {
    loaded->song = loadSongFromMemory(bytes.data(), bytes.size(), nullptr, &loaded->failure, &loaded->report);
}

std::vector<std::string> lines(const Loaded& loaded, PlayMode mode = PlayMode::intro) {
    std::vector<std::string> texts;
    for (const CompatibilityNote& note : compatibilityReport(*loaded.song, loaded.report, mode)) {
        texts.push_back((note.kind == NoteKind::repaired ? "repaired: " : "differs: ") + note.text);
    }
    return texts;
}

// Two channels, three patterns of 8 rows in orders {0, 1, 0, 2}, one instrument at centre panning.
XmModule twoChannels() { return rowsModule({0, 1, 0, 2}, 3, 8); }

TEST(CompatibilityReport, APlainModuleHasNothingToSay) {
    Loaded loaded;
    load(writeXm(twoChannels()), &loaded);
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(lines(loaded), std::vector<std::string>{});
}

TEST(CompatibilityReport, WhatPlaysDifferentlyWithCountsAndFirstPlaces) {
    XmModule m = twoChannels();
    cellOf(m, 1, 3, 1) = XmCell{0, 0, 0, 14, 0xC2};  // EC2 in pattern 1 (order 1, row 3)
    cellOf(m, 2, 1, 0) = XmCell{0, 0, 0, 14, 0xC0};  // EC0 in pattern 2 (order 3, row 1)
    cellOf(m, 0, 5, 0) = XmCell{0, 0, 0, 14, 0x61};  // E61 in pattern 0, played twice: counted once
    cellOf(m, 0, 6, 1) = XmCell{0, 0, 0, 20, 0x03};  // K03
    cellOf(m, 1, 0, 1) = XmCell{0, 0, 0, 20, 0x00};  // K00: on the first tick anyway
    cellOf(m, 1, 2, 0) = XmCell{0, 0, 0xC4, 8, 0x40};  // volume-column panning and 8xx in one cell
    cellOf(m, 2, 7, 1) = XmCell{0, 0, 0, 34, 0x11};  // Y: no XM effect
    m.instruments[0].samples[0].panning = 40;
    Loaded loaded;
    load(writeXm(m), &loaded);
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(lines(loaded), (std::vector<std::string>{
        "differs: E6x (pattern loop) in 1 cell, first at order 0 row 5: not carried out (the engine ignores every E "
        "command; the FT2 mode, --ft2, plays them)",
        "differs: ECx (note cut) in 2 cells, first at order 1 row 3: not carried out (the engine ignores every E "
        "command; the FT2 mode, --ft2, plays them)",
        "differs: Kxx (key off at tick xx) with a tick in 1 cell, first at order 0 row 6: the key goes off on the "
        "row's first tick here (the FT2 mode, --ft2, plays it at its tick)",
        "differs: panning (1 cell, first at order 1 row 2, 1 sample's own panning) is mirrored: panning 255 is fully "
        "left and 0 fully right here, the other way round elsewhere (and in the FT2 mode, --ft2)",
        "differs: effect Y (34) in 1 cell, first at order 3 row 7: no XM effect; nothing is done",
    }));
}

// The FT2 mode plays E commands, K with a tick and panning as the tracker does and, like it, does
// nothing for effects with no XM meaning: of all that, only nested pattern loops are told, and
// the loader's repairs as in the default mode.
TEST(CompatibilityReport, InTheFt2ModeOnlyWhatItStillPlaysItsOwnWay) {
    XmModule m = twoChannels();
    m.restartPosition = 9;
    cellOf(m, 1, 3, 1) = XmCell{0, 0, 0, 14, 0xC2};   // EC2
    cellOf(m, 0, 6, 1) = XmCell{0, 0, 0, 20, 0x03};   // K03
    cellOf(m, 1, 2, 0) = XmCell{0, 0, 0xC4, 8, 0x40}; // panning
    cellOf(m, 2, 7, 1) = XmCell{0, 0, 0, 34, 0x11};   // Y
    cellOf(m, 0, 5, 0) = XmCell{0, 0, 0, 14, 0x61};   // a loop in one channel of pattern 0
    Loaded plain;
    load(writeXm(m), &plain);
    ASSERT_NE(plain.song, nullptr);
    EXPECT_EQ(lines(plain, PlayMode::ft2), (std::vector<std::string>{
        "repaired: restart position 9 is outside the song's 4 order positions: after the last one it goes on at "
        "order 0",
    }));

    cellOf(m, 2, 2, 0) = XmCell{0, 0, 0, 14, 0x60};   // pattern 2 (order 3): loops in both channels
    cellOf(m, 2, 4, 0) = XmCell{0, 0, 0, 14, 0x61};
    cellOf(m, 2, 3, 1) = XmCell{0, 0, 0, 14, 0x62};
    Loaded nested;
    load(writeXm(m), &nested);
    ASSERT_NE(nested.song, nullptr);
    const std::vector<std::string> texts = lines(nested, PlayMode::ft2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "differs: pattern loops (E6x) in more than one channel of a pattern in 1 pattern, first at "
                        "order 3 row 3: the rows the nested loops repeat may differ from the tracker's");
}

TEST(CompatibilityReport, WhatTheLoaderRepairedInWords) {
    XmModule m = twoChannels();
    m.channels = 40;
    for (XmPattern& pattern : m.patterns) pattern.cells.resize(pattern.rows * 40u);
    m.orders = {0, 1, 5, 2};  // pattern 5 is not in the file
    m.restartPosition = 9;
    std::vector<std::uint8_t> bytes = writeXm(m);
    bytes.resize(bytes.size() - 50);  // into the sample data
    Loaded loaded;
    load(bytes, &loaded);
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(lines(loaded), (std::vector<std::string>{
        "repaired: cut short: the file has " + std::to_string(bytes.size()) +
            " bytes and its headers describe 50 more; what is missing plays as silence",
        "repaired: 40 channels: the engine plays the first 32; channels 33 to 40 are dropped",
        "repaired: restart position 9 is outside the song's 4 order positions: after the last one it goes on at "
        "order 0",
        "repaired: the order list names 1 pattern the file lacks (first at order 2): each plays as 64 empty rows",
    }));
}

TEST(CompatibilityReport, RefusalsSayPreciselyWhy) {
    LoadReport report{};
    report.crowdedInstrument = 3;
    report.crowdedSamples = 17;
    EXPECT_EQ(loadRefusal(LoadFailure::tooManySamples, report),
              "instrument 3 declares 17 samples; the engine holds at most 16 per instrument and refuses such a module");
    report.neededCells = 8388612;
    EXPECT_EQ(loadRefusal(LoadFailure::outsideLimits, report),
              "its patterns need at least 8388612 cells, more than the 8388608 a song may hold");
    EXPECT_EQ(loadRefusal(LoadFailure::notXm, LoadReport{}), loadFailureText(LoadFailure::notXm));
}

}  // namespace
