// The compatibility report: the loader's repairs, then one pass over the cells of the patterns the
// order list plays, counting what the engine ignores or plays its own way in the playing mode.
#include "core/compatibility.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace duskwind {

namespace {

// A thing counted in cells, with where it is first used.
struct Use {
    // The place stays -1, -1 until the first add, so order and row mean something only where count
    // is above 0.
    std::int64_t count = 0;
    std::int32_t order = -1;
    std::int32_t row = -1;

    void add(std::int32_t atOrder, std::int32_t atRow) {
        // The test reads the count before it goes up, so only the first call stores a place. That
        // is the earliest use only because scanCells walks the order list, then the rows, from the
        // start.
        if (count++ == 0) {
            order = atOrder;
            row = atRow;
        }
    }
};

// The sub-command is the upper four bits of the effect's parameter, so 16 entries cover every
// value and the index needs no range check.
constexpr int extendedKinds = 16;

// What each E sub-command means elsewhere; none is carried out here.
const char* const extendedNames[extendedKinds] = {
    "E0x (filter)",
    "E1x (fine portamento up)",
    "E2x (fine portamento down)",
    "E3x (glissando control)",
    "E4x (vibrato waveform)",
    "E5x (set finetune)",
    "E6x (pattern loop)",
    "E7x (tremolo waveform)",
    "E8x (no standard meaning)",
    "E9x (retrigger note)",
    "EAx (fine volume slide up)",
    "EBx (fine volume slide down)",
    "ECx (note cut)",
    "EDx (note delay)",
    "EEx (pattern delay)",
    "EFx (no standard meaning)",
};

// Effect numbers the engine gives no action at all (besides E, told apart above): letters with
// no XM meaning, and numbers past Z.
bool unassignedEffect(std::uint8_t effect) {
    switch (effect) {
    case 18: case 19: case 22: case 23: case 24: case 26: case 28: case 30: case 31: case 32: case 34: case 35:
        return true;
    default:
        return effect >= effectNumberCount;
    }
}

// Numbers from 10 up are shown as the letter a tracker displays, with 10 as A: 18 becomes 'A' + 8,
// giving "effect I (18)". Numbers below 10 or outside the letters keep the plain number.
std::string effectName(std::uint8_t effect) {
    if (effect >= 10 && effect < effectNumberCount) {
        return std::string("effect ") + static_cast<char>('A' + effect - 10) + " (" + std::to_string(effect) + ")";
    }
    return "effect number " + std::to_string(effect);
}

// Callers must check that count is above 0 first, or the text would name order -1 row -1. One use
// at order 2 row 5 reads "1 cell, first at order 2 row 5".
std::string cells(const Use& use) {
    return std::to_string(use.count) + (use.count == 1 ? " cell" : " cells") + ", first at order " +
           std::to_string(use.order) + " row " + std::to_string(use.row);
}

// Both forms are passed whole because the verb can change along with the noun, as in "pattern is"
// and "patterns are". The result has no trailing space.
std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Filled once by scanCells, then only read by the functions that word the notes. The tallies are
// taken alike for both playing modes; the choice of what to report comes later.
struct SongUses {
    std::array<Use, extendedKinds> extended;
    // Patterns with pattern loops (E6x with a count) in more than one channel, and the first such
    // loop's place.
    std::int32_t nestedLoopPatterns = 0;
    Use nestedLoop;
    Use keyOffWithTick;
    Use panningCells;
    // One entry for each value an effect byte can hold, so numbers past the letters can index it
    // too.
    std::array<Use, 256> unassigned;
    Use missingPattern;
    std::int32_t missingPatterns = 0;
};

// In the XM volume column 0xC0 to 0xCF sets the panning and 0xD0 to 0xEF slides it left or right.
// A cell that pans in both columns still counts as one cell.
bool setsPanning(const PatternCell& cell) {
    return cell.effect == effectSetPanning || cell.effect == effectPanningSlide ||
           (cell.volume >= 0xC0 && cell.volume <= 0xEF);
}

// Counts each pattern at the first order position that plays it and skips it afterwards, so a
// pattern repeated ten times does not multiply its cells. Patterns the order list never names are
// not looked at.
SongUses scanCells(const Song& song, const LoadReport& report) {
    SongUses uses;
    // A negative pattern count would turn into a huge size here, hence the floor of 0.
    std::vector<bool> scanned(static_cast<std::size_t>(std::max(song.patternCount, 0)), false);
    const int length = std::clamp<int>(song.songLength, 0, orderTableSize);
    // This count is also the step from one row to the next in the cell array below, so it has to
    // match the width the rows are stored with.
    const int channels = std::clamp<int>(song.channelCount, 0, channelTableSize);
    for (int order = 0; order < length; ++order) {
        const int index = song.orderTable[order];
        if (index >= song.patternCount || song.patterns == nullptr) continue;
        if (scanned[static_cast<std::size_t>(index)]) continue;
        scanned[static_cast<std::size_t>(index)] = true;
        // Patterns from this index on did not come from the file and have no cells worth scanning.
        // Because scanned is already set, each one counts once, and its place is row 0 of the
        // order position that names it.
        if (index >= report.filePatterns) {
            ++uses.missingPatterns;
            uses.missingPattern.add(order, 0);
            continue;
        }
        const Pattern& pattern = song.patterns[index];
        // One bit for each channel that loops back in this pattern, so channel numbers must stay
        // below 32 for the shift to be valid.
        std::uint32_t loopChannels = 0;
        Use firstLoop;
        for (int row = 0; row < pattern.rows && pattern.cells != nullptr; ++row) {
            for (int channel = 0; channel < channels; ++channel) {
                const PatternCell& cell = pattern.cells[static_cast<std::size_t>(row) * channels + channel];
                // Parameter 0x93 has upper half 9 and is counted under E9x, whatever its lower
                // half.
                if (cell.effect == effectExtended) uses.extended[cell.parameter >> 4].add(order, row);
                // E60 only marks where a loop starts, so a count of 0 is left out; E61 to E6F are
                // the ones that jump back.
                if (cell.effect == effectExtended && (cell.parameter >> 4) == 0x6 && (cell.parameter & 0x0F) != 0) {
                    loopChannels |= std::uint32_t{1} << channel;
                    firstLoop.add(order, row);
                }
                // K00 asks for the first tick, which is where the key goes off in either mode, so
                // only a nonzero tick is a difference.
                if (cell.effect == effectKeyOff && cell.parameter != 0) uses.keyOffWithTick.add(order, row);
                if (setsPanning(cell)) uses.panningCells.add(order, row);
                if (unassignedEffect(cell.effect)) uses.unassigned[cell.effect].add(order, row);
            }
        }
        // Loops in channels 0 and 3 give the mask 1 | 8 = 9, which has two bits set, so the
        // pattern counts. Several loops in one channel set the same bit again and do not.
        if (std::popcount(loopChannels) > 1) {
            ++uses.nestedLoopPatterns;
            // The place was held back in firstLoop until the whole pattern was read, since a
            // single looping channel must not be reported. It is the pattern's first loop, not the
            // one that made it nested.
            uses.nestedLoop.add(firstLoop.order, firstLoop.row);
        }
    }
    return uses;
}

// Samples whose own panning is off centre, and instruments with a panning envelope.
struct PanningSources {
    std::int32_t samples = 0;
    std::int32_t envelopes = 0;
};

// Goes through all the song's instruments, whether or not a scanned pattern plays them, unlike the
// cell counts.
PanningSources panningSources(const Song& song) {
    PanningSources sources;
    for (int i = 0; i < song.instrumentCount && song.instruments != nullptr; ++i) {
        const Instrument& instrument = song.instruments[i];
        if ((instrument.panningEnvelopeFlags & envelopeOn) != 0) ++sources.envelopes;
        // The declared sample count is capped at the slots the instrument has, which keeps the
        // index inside the array; a count of 0 or less runs no pass.
        for (int j = 0; j < std::min(instrument.sampleCount, instrumentSampleSlots); ++j) {
            const Sample* sample = instrument.samples[j];
            // A sample with no frames is never heard, whatever its panning (a header lost to a
            // file cut short reads as such).
            if (sample != nullptr && sample->length > 0 && sample->panning != 128) ++sources.samples;
        }
    }
    return sources;
}

// The loader's repairs that are told as a count of the records concerned.
struct CountedRepair {
    // A pointer to the counter's member in LoadReport, so that one loop can read a different
    // counter for each entry of the table.
    std::int32_t LoadReport::*count;
    const char* one;   // the subject for one record, and for more
    const char* many;
    // Starts with a space because it is joined directly to what plural returns.
    const char* rest;  // what was wrong and what was done
};

// The entries' order is the order of their lines in the report. With loopsShortened at 2 the line
// reads "2 sample loops run past the sample's end: cut to end there".
const CountedRepair countedRepairs[] = {
    {&LoadReport::emptyPatterns, "pattern is", "patterns are", " stored with 0 rows: each plays as one empty row"},
    {&LoadReport::envelopePointsCut, "envelope declares", "envelopes declare", " more than 12 points: cut to 12"},
    {&LoadReport::envelopesOff, "envelope is", "envelopes are", " switched on with fewer than 2 points: switched off"},
    {&LoadReport::loopsDropped, "sample loop starts", "sample loops start",
     " at or past the sample's end: no loop is played"},
    {&LoadReport::loopsShortened, "sample loop runs", "sample loops run", " past the sample's end: cut to end there"},
    {&LoadReport::samplesCut, "sample is", "samples are", " cut to the frames a song may hold beyond the file's data"},
    {&LoadReport::instrumentNumbersDropped, "pattern cell names", "pattern cells name",
     " an instrument above 128: read as no instrument"},
};

void addRepairs(const Song& song, const LoadReport& report, const SongUses& uses,
                std::vector<CompatibilityNote>* notes) {
    auto repaired = [notes](const std::string& text) { notes->push_back({NoteKind::repaired, text}); };
    if (report.missingBytes > 0) {
        // Once headers are lost too, what they would have described is not known.
        repaired("cut short: the file has " + std::to_string(report.fileBytes) + " bytes and its headers describe " +
                 (report.headersCut ? "at least " : "") + std::to_string(report.missingBytes) +
                 " more; what is missing plays as silence");
    }
    if (report.declaredChannels > channelTableSize) {
        repaired(std::to_string(report.declaredChannels) + " channels: the engine plays the first " +
                 std::to_string(channelTableSize) + "; channels " + std::to_string(channelTableSize + 1) + " to " +
                 std::to_string(report.declaredChannels) + " are dropped");
    } else if (report.declaredChannels < 0) {
        repaired("a negative channel count (" + std::to_string(report.declaredChannels) + "): no channel is played");
    }
    if (report.declaredSongLength > orderTableSize) {
        // The loaded length tells two cases apart: above 0, the list was cut to what the table
        // holds; otherwise no position was kept at all.
        if (song.songLength > 0) {
            repaired(std::to_string(report.declaredSongLength) + " order positions: the engine plays the first " +
                     std::to_string(orderTableSize));
        } else {
            repaired(std::to_string(report.declaredSongLength) +
                     " order positions: more than the engine can count; no order position is played");
        }
    }
    if (report.declaredInstruments < 0) {
        repaired("a negative instrument count (" + std::to_string(report.declaredInstruments) +
                 "): no instrument is read");
    }
    // Valid restart positions run from 0 to the length minus 1: in a song of 10 positions, 9
    // passes and 10 is reported. A song without positions has nothing to restart, so it gets no
    // line.
    if (song.songLength > 0 && (song.restartPosition < 0 || song.restartPosition >= song.songLength)) {
        repaired("restart position " + std::to_string(song.restartPosition) + " is outside the song's " +
                 std::to_string(song.songLength) + " order positions: after the last one it goes on at order 0");
    }
    if (uses.missingPatterns > 0) {
        repaired("the order list names " + plural(uses.missingPatterns, "pattern", "patterns") +
                 " the file lacks (first at order " + std::to_string(uses.missingPattern.order) +
                 "): each plays as 64 empty rows");
    }
    for (const CountedRepair& repair : countedRepairs) {
        const std::int32_t count = report.*repair.count;
        if (count > 0) repaired(plural(count, repair.one, repair.many) + repair.rest);
    }
}

// What the FT2 mode still plays its own way. Everything the default mode tells of below (E
// commands, K with a tick, mirrored panning) it plays as the tracker does, and the effect numbers
// with no XM meaning do nothing there either; so only these remain.
void addFt2Differences(const SongUses& uses, std::vector<CompatibilityNote>* notes) {
    if (uses.nestedLoopPatterns > 0) {
        notes->push_back({NoteKind::playedDifferently,
                          "pattern loops (E6x) in more than one channel of a pattern in " +
                              plural(uses.nestedLoopPatterns, "pattern", "patterns") + ", first at order " +
                              std::to_string(uses.nestedLoop.order) + " row " + std::to_string(uses.nestedLoop.row) +
                              ": the rows the nested loops repeat may differ from the tracker's"});
    }
}

// Nested pattern loops get no line of their own here, because E6x is already listed among the
// ignored E commands.
void addDifferences(const Song& song, const SongUses& uses, std::vector<CompatibilityNote>* notes) {
    auto different = [notes](const std::string& text) { notes->push_back({NoteKind::playedDifferently, text}); };
    for (int kind = 0; kind < extendedKinds; ++kind) {
        const Use& use = uses.extended[static_cast<std::size_t>(kind)];
        if (use.count > 0) {
            different(std::string(extendedNames[kind]) + " in " + cells(use) +
                      ": not carried out (the engine ignores every E command; the FT2 mode, --ft2, plays them)");
        }
    }
    if (uses.keyOffWithTick.count > 0) {
        different("Kxx (key off at tick xx) with a tick in " + cells(uses.keyOffWithTick) +
                  ": the key goes off on the row's first tick here (the FT2 mode, --ft2, plays it at its tick)");
    }
    // Cells, samples and envelopes share one line, since the same mirroring applies to all three;
    // the line appears when at least one of them is present.
    const PanningSources sources = panningSources(song);
    if (uses.panningCells.count > 0 || sources.samples > 0 || sources.envelopes > 0) {
        std::string what;
        // Puts a comma before each part but the first, so the list reads properly whichever parts
        // are missing.
        auto add = [&what](const std::string& part) { what += (what.empty() ? "" : ", ") + part; };
        if (uses.panningCells.count > 0) add(cells(uses.panningCells));
        if (sources.samples > 0) add(plural(sources.samples, "sample's", "samples'") + " own panning");
        if (sources.envelopes > 0) add(plural(sources.envelopes, "panning envelope", "panning envelopes"));
        different("panning (" + what +
                  ") is mirrored: panning 255 is fully left and 0 fully right here, the other way round elsewhere "
                  "(and in the FT2 mode, --ft2)");
    }
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int effect = 0; effect < 256; ++effect) {
        const Use& use = uses.unassigned[static_cast<std::size_t>(effect)];
        if (use.count > 0) {
            different(effectName(static_cast<std::uint8_t>(effect)) + " in " + cells(use) +
                      ": no XM effect; nothing is done");
        }
    }
}

}  // namespace

// The scan has to come first, as the repairs also need its count of missing patterns. Repairs are
// listed in both modes; only the second half depends on the mode.
std::vector<CompatibilityNote> compatibilityReport(const Song& song, const LoadReport& report, PlayMode mode) {
    const SongUses uses = scanCells(song, report);
    std::vector<CompatibilityNote> notes;
    addRepairs(song, report, uses, &notes);
    if (mode == PlayMode::ft2) {
        addFt2Differences(uses, &notes);
    } else {
        addDifferences(song, uses, &notes);
    }
    return notes;
}

// The detailed texts need both the matching failure and a report that holds the numbers. When
// those are still 0, the general text for the failure is used instead.
std::string loadRefusal(LoadFailure failure, const LoadReport& report) {
    if (failure == LoadFailure::tooManySamples && report.crowdedInstrument > 0) {
        return "instrument " + std::to_string(report.crowdedInstrument) + " declares " +
               std::to_string(report.crowdedSamples) + " samples; the engine holds at most " +
               std::to_string(instrumentSampleSlots) + " per instrument and refuses such a module";
    }
    if (failure == LoadFailure::outsideLimits && report.neededCells > 0) {
        return "its patterns need at least " + std::to_string(report.neededCells) + " cells, more than the " +
               std::to_string(maxSongCells) + " a song may hold";
    }
    return loadFailureText(failure);
}

}  // namespace duskwind
