// The XM loader: reads a module from a block of memory into a Song and releases it again. Any
// thread; it keeps no state between calls.
//
// A module is outside input. Header values are taken as they stand except where they would
// reach outside the records: each such limit is enforced where the value is read, and the
// comment there says whether it is clamped or refused.
#include "music/xm_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "music/byte_reader.h"
#include "music/module_text.h"
#include "music/unrolled_loop.h"

namespace duskwind {

namespace {

constexpr char xmIdentification[] = "Extended Module: ";
constexpr std::size_t xmIdentificationSize = 17;
constexpr std::int32_t moduleNameOffset = 17;
constexpr std::int32_t trackerNameOffset = 38;
constexpr std::int32_t headerSizeOffset = 60;
// FT2 stores an instrument without samples as the instrument's first 29 bytes and the sample
// header size field.
constexpr std::uint32_t ft2EmptyInstrumentHeaderSize = 33;
constexpr std::int32_t missingPatternRows = 64;
constexpr std::uint8_t xmKeyOff = 97;
// maxSongCells (xm_loader.h) is four times a module of 256 patterns of 256 rows of 32 channels.
// Pattern headers are 9 bytes and may declare 65535 rows with no data at all, so without a limit
// a small file could ask for hundreds of gigabytes.
// The sample frames a song may hold beyond the end of its data: about 24 seconds at 44100 Hz,
// more than a module cut short usually loses, and a bounded allocation for any header.
constexpr std::uint32_t maxUnbackedFrames = std::uint32_t{1} << 20;

// Zero-filled memory for count records of size bytes; null when the product does not fit.
void* allocateZeroed(std::uint64_t count, std::size_t size) {
    if (count == 0 || size == 0) return nullptr;
    if (count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    return std::calloc(static_cast<std::size_t>(count), size);
}

// One load in progress: the bytes, the reason, once there is one, why the load is refused, and
// what was repaired. beyond counts the bytes the loader has asked for past the end of the data:
// where it would stand in a file as long as the headers describe is position + beyond, and
// furthest is the furthest it has stood.
struct Load {
    ByteReader in;
    LoadFailure failure;
    LoadReport report;
    std::int64_t beyond;
    std::int64_t furthest;
    bool readingData;  // cells or sample frames, not a header
};

bool fail(Load& load, LoadFailure failure) {
    load.failure = failure;
    return false;
}

std::int64_t describedPosition(const Load& load) { return std::int64_t{load.in.position} + load.beyond; }

void noteDescribed(Load& load) { load.furthest = std::max(load.furthest, describedPosition(load)); }

void readInto(Load& load, void* destination, std::uint32_t count) {
    const std::uint32_t missing = count - readBytes(load.in, destination, count);
    load.beyond += missing;
    if (missing > 0 && !load.readingData) load.report.headersCut = true;
    noteDescribed(load);
}

// Reads into a zeroed buffer: a read beyond the end delivers nothing and the value stays 0, as
// the zero-filled record it goes into would.
std::uint8_t read8(Load& load) {
    std::uint8_t byte = 0;
    readInto(load, &byte, 1);
    return byte;
}

std::uint16_t read16(Load& load) {
    std::uint8_t bytes[2] = {};
    readInto(load, bytes, 2);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t read32(Load& load) {
    std::uint8_t bytes[4] = {};
    readInto(load, bytes, 4);
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// Positions are signed 32-bit; a position computed from header values is worked out in 64 bits
// and stops at the largest one, which every source clamps to its end.
void seekTo(Load& load, std::int64_t position) {
    const std::int64_t held = std::clamp<std::int64_t>(position, 0, std::numeric_limits<std::int32_t>::max());
    seekBytes(load.in, static_cast<std::int32_t>(held), 0);
    load.beyond = std::max<std::int64_t>(position - load.in.position, 0);
    noteDescribed(load);
}

// The stored text of count bytes at the read position, kept by the one rule for module texts;
// only what the data holds is read, and the position does not move (the caller skips the field
// as before, which is what the report counts).
void keepText(const Load& load, std::size_t count, char* out) {
    const std::size_t at = static_cast<std::size_t>(load.in.position);
    const std::size_t held = load.in.data != nullptr && at < load.in.size ? std::min(count, load.in.size - at) : 0;
    printableText(load.in.data + at, held, out);
}

// Skips bytes with relative seeks; a count beyond the signed 32-bit offset takes two of them.
void skipBytes(Load& load, std::uint32_t count) {
    constexpr std::uint32_t largestOffset = std::numeric_limits<std::int32_t>::max();
    const std::int64_t before = load.in.position;
    std::uint32_t left = count;
    if (left > largestOffset) {
        seekBytes(load.in, static_cast<std::int32_t>(largestOffset), 1);
        left -= largestOffset;
    }
    seekBytes(load.in, static_cast<std::int32_t>(left), 1);
    load.beyond += std::int64_t{count} - (load.in.position - before);
    noteDescribed(load);
}

// How many of the next wanted bytes the data can deliver, found by a relative seek that
// stops at the end, and undone.
std::uint64_t bytesAvailable(ByteReader& in, std::uint64_t wanted) {
    std::int32_t before = in.position;
    std::uint64_t step = std::min<std::uint64_t>(wanted, std::numeric_limits<std::int32_t>::max());
    seekBytes(in, static_cast<std::int32_t>(step), 1);
    std::int32_t after = in.position;
    seekBytes(in, before, 0);
    return after > before ? static_cast<std::uint64_t>(after - before) : 0;
}

// Decodes the next cell; false when the data had nothing left for its first byte, which
// means every further cell of the pattern is empty and consumes nothing. A cell of a channel the
// song drops (kept false) is decoded only to move on and is left out of the report.
bool readCell(Load& load, PatternCell* cell, bool kept) {
    std::uint8_t first = 0;
    if (readBytes(load.in, &first, 1) == 0) return false;
    if (first & 0x80) {
        if (first & 0x01) cell->note = read8(load);
        if (first & 0x02) cell->instrument = read8(load);
        if (first & 0x04) cell->volume = read8(load);
        if (first & 0x08) cell->effect = read8(load);
        if (first & 0x10) cell->parameter = read8(load);
    } else {
        cell->note = first;
        cell->instrument = read8(load);
        cell->volume = read8(load);
        cell->effect = read8(load);
        cell->parameter = read8(load);
    }
    if (cell->note == xmKeyOff) cell->note = keyOffNote;
    if (cell->instrument > highestInstrument) {
        cell->instrument = 0;
        if (kept) ++load.report.instrumentNumbersDropped;
    }
    return true;
}

// Allocates a pattern of rows x channelCount empty cells, counting them against the song's
// limit. At least one cell is allocated, so cells is never null.
bool allocatePattern(Load& load, Song* song, Pattern* pattern, std::int32_t rows, std::uint64_t* songCells) {
    std::uint64_t cells = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(song->channelCount);
    *songCells += cells;
    if (*songCells > maxSongCells) {
        load.report.neededCells = *songCells;
        return fail(load, LoadFailure::outsideLimits);
    }
    pattern->rows = rows;
    pattern->cells = static_cast<PatternCell*>(allocateZeroed(std::max<std::uint64_t>(cells, 1), sizeof(PatternCell)));
    if (!pattern->cells) return fail(load, LoadFailure::outOfMemory);
    return true;
}

// The bytes of a pattern header as most files write it.
constexpr std::uint32_t patternHeaderBytes = 9;

// fileChannels cells are decoded per row, as the file stores them; only the first channelCount
// (at most 32) are kept.
bool readPatterns(Song* song, Load& load, std::int32_t filePatternCount, std::int32_t fileChannels,
                  std::uint64_t* songCells) {
    for (std::int32_t p = 0; p < filePatternCount; ++p) {
        Pattern* pattern = &song->patterns[p];
        const std::int64_t beyondBefore = load.beyond;
        // The header states its own length, counting that field; the usual is 9 bytes. A longer
        // header is skipped to its stated end, where the packed data begins.
        const std::uint32_t headerLength = read32(load);
        read8(load);   // packing type
        std::int32_t fileRows = read16(load);
        std::uint16_t packedSize = read16(load);
        if (headerLength > patternHeaderBytes) skipBytes(load, headerLength - patternHeaderBytes);
        // A pattern needs at least one row to be played; one of 0 rows gets one empty row. (A
        // header the file has lost reads as 0 rows too; that is told as the file cut short.)
        if (fileRows == 0 && load.beyond == beyondBefore) ++load.report.emptyPatterns;
        if (!allocatePattern(load, song, pattern, std::max(fileRows, 1), songCells)) return false;
        if (packedSize == 0) continue;
        const std::int64_t dataStart = describedPosition(load);
        bool more = true;
        load.readingData = true;
        for (std::int32_t r = 0; more && r < fileRows; ++r) {
            for (std::int32_t c = 0; more && c < fileChannels; ++c) {
                PatternCell cell{};
                const bool kept = c < song->channelCount;
                more = readCell(load, &cell, kept);
                if (kept) pattern->cells[r * song->channelCount + c] = cell;
            }
        }
        load.readingData = false;
        // The data ended inside the pattern: the file describes the rest of its packed size.
        if (!more) {
            load.beyond += std::max<std::int64_t>(dataStart + packedSize - describedPosition(load), 0);
            noteDescribed(load);
        }
    }
    for (std::int32_t p = filePatternCount; p < song->usedPatternCount; ++p) {
        if (!allocatePattern(load, song, &song->patterns[p], missingPatternRows, songCells)) return false;
    }
    return true;
}

// Point counts above the 12 points the file holds are clamped to 12. Sustain and loop indices
// stay as stored: the envelope step only compares them with the point it is at, and ignores a
// loop start beyond the points in use.
void fitEnvelope(LoadReport& report, std::uint8_t* pointCount, std::uint8_t* flags) {
    if (*pointCount < 2) {
        if ((*flags & envelopeOn) != 0) ++report.envelopesOff;
        *flags = 0;
    }
    if (*pointCount > fileEnvelopePoints) ++report.envelopePointsCut;
    *pointCount = std::min<std::uint8_t>(*pointCount, fileEnvelopePoints);
}

void readEnvelopePoints(Load& load, EnvelopePoint* points) {
    for (int k = 0; k < fileEnvelopePoints; ++k) {
        points[k].tick = read16(load);
        points[k].value = read16(load);
    }
}

void readInstrumentHeader(Load& load, Instrument* instrument) {
    read32(load);  // sample header size: taken to be 40
    readInto(load, instrument->noteSampleMap, sizeof instrument->noteSampleMap);
    readEnvelopePoints(load, instrument->volumeEnvelope);
    readEnvelopePoints(load, instrument->panningEnvelope);
    instrument->volumePointCount = read8(load);
    instrument->panningPointCount = read8(load);
    instrument->volumeSustain = read8(load);
    instrument->volumeLoopStart = read8(load);
    instrument->volumeLoopEnd = read8(load);
    instrument->panningSustain = read8(load);
    instrument->panningLoopStart = read8(load);
    instrument->panningLoopEnd = read8(load);
    instrument->volumeEnvelopeFlags = read8(load);
    instrument->panningEnvelopeFlags = read8(load);
    instrument->vibratoType = read8(load);
    instrument->vibratoSweep = read8(load);
    instrument->vibratoDepth = read8(load);
    instrument->vibratoRate = read8(load);
    instrument->fadeout = static_cast<std::uint16_t>(read16(load) * 2);
    fitEnvelope(load.report, &instrument->volumePointCount, &instrument->volumeEnvelopeFlags);
    fitEnvelope(load.report, &instrument->panningPointCount, &instrument->panningEnvelopeFlags);
}

// A sample plays up to loopStart + loopLength, so that must lie inside its frames: a loop that
// starts at or past the end is dropped (the sample no longer loops), and one that runs past
// the end is shortened to end there.
// Returns what it did, for the report.
enum class LoopFit { kept, dropped, shortened };

LoopFit fitLoopInside(Sample* sample) {
    if (sample->loopMode == loopNone || sample->loopStart >= sample->length) {
        const bool dropped = sample->loopMode != loopNone;
        sample->loopMode = loopNone;
        sample->loopStart = 0;
        sample->loopLength = sample->length;
        return dropped ? LoopFit::dropped : LoopFit::kept;
    }
    const bool shortened = sample->loopLength > sample->length - sample->loopStart;
    sample->loopLength = std::min(sample->loopLength, sample->length - sample->loopStart);
    return shortened ? LoopFit::shortened : LoopFit::kept;
}

void countLoopFit(LoadReport& report, LoopFit fit) {
    if (fit == LoopFit::dropped) ++report.loopsDropped;
    if (fit == LoopFit::shortened) ++report.loopsShortened;
}

void readSampleHeader(Load& load, Sample* sample) {
    sample->length = read32(load);
    sample->loopStart = read32(load);
    sample->loopLength = read32(load);
    sample->volume = read8(load);
    sample->finetune = static_cast<std::int8_t>(read8(load));
    sample->loopMode = loopNone;
    sample->bits = 8;
    std::uint8_t type = read8(load);
    if (type & 0x01) sample->loopMode = loopForward;
    if (type & 0x02) sample->loopMode = loopPingPong;
    if (type & 0x10) sample->bits = 16;
    if (sample->loopMode == loopNone) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
    }
    if (sample->bits == 16) {
        sample->length /= 2;
        sample->loopStart /= 2;
        sample->loopLength /= 2;
    }
    if (sample->loopLength == 0) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
        sample->loopMode = loopNone;
    }
    sample->panning = read8(load);
    sample->relativeNote = static_cast<std::int8_t>(read8(load));
    skipBytes(load, 1);  // reserved byte
    keepText(load, itemNameLength, sample->name);
    skipBytes(load, itemNameLength);
    countLoopFit(load.report, fitLoopInside(sample));
}

// Reads, widens and undoes the delta coding of one sample's data. A truncated module keeps its
// stated lengths: the frames the data cannot deliver stay zero, as the zero-filled block they
// go into. So that a header claiming gigabytes in a small file never allocates them, the frames
// a song may hold beyond what its data delivers are limited (unbackedFrames counts down); a
// sample that would exceed the limit is cut and its loop fitted into the shorter sample. With a
// sampleLoader the loader supplies the data and the stated length stands.
bool readSampleData(Song* song, Load& load, Sample* sample, int instrumentIndex, int sampleIndex,
                    std::uint32_t* unbackedFrames) {
    ByteReader& in = load.in;
    if (sample->length == 0) return true;
    const std::uint32_t frameBytes = sample->bits / 8;
    std::uint64_t storedSize = std::uint64_t{sample->length} * frameBytes;
    if (!song->sampleLoader) {
        const std::uint64_t deliveredFrames = bytesAvailable(in, storedSize) / frameBytes;
        const std::uint64_t missing = sample->length - deliveredFrames;
        if (missing > *unbackedFrames) {
            // The file still describes the frames cut off.
            load.beyond += static_cast<std::int64_t>(storedSize);
            sample->length = static_cast<std::uint32_t>(deliveredFrames + *unbackedFrames);
            storedSize = std::uint64_t{sample->length} * frameBytes;
            noteDescribed(load);
            load.beyond -= static_cast<std::int64_t>(storedSize);
            ++load.report.samplesCut;
            fitLoopInside(sample);
        }
        *unbackedFrames -= static_cast<std::uint32_t>(std::min<std::uint64_t>(missing, *unbackedFrames));
        if (sample->length == 0) return true;
    }
    const std::uint64_t blockBytes = (std::uint64_t{sample->length} + sampleGuardFrames) * 2;
    auto* bytes = static_cast<std::uint8_t*>(allocateZeroed(blockBytes, 1));
    if (!bytes) return fail(load, LoadFailure::outOfMemory);
    auto stored = static_cast<std::uint32_t>(storedSize);
    if (song->sampleLoader) {
        song->sampleLoader(bytes, stored, sample->bits, instrumentIndex, sampleIndex);
        skipBytes(load, stored);
    } else {
        load.readingData = true;
        readInto(load, bytes, stored);
        load.readingData = false;
    }
    // Frames are built in place in the same block: 8-bit byte k becomes frame k from the last
    // frame down, so no byte is overwritten before it is read; 16-bit data is little-endian.
    auto* frames = reinterpret_cast<std::int16_t*>(bytes);
    const std::uint32_t length = sample->length;
    if (sample->bits == 8) {
        for (std::uint32_t k = length; k-- > 0;) {
            frames[k] = static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[k]) * 256);
        }
        std::memset(frames + length, 0, sampleGuardFrames * sizeof(std::int16_t));
        sample->bits = 16;
    } else {
        for (std::uint32_t k = 0; k < length; ++k) {
            frames[k] = static_cast<std::int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        }
    }
    if (!song->sampleLoader) {
        std::uint16_t sum = 0;
        for (std::uint32_t k = 0; k < length; ++k) {
            sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(frames[k]));
            frames[k] = static_cast<std::int16_t>(sum);
        }
    }
    const std::uint32_t loopEnd = sample->loopStart + sample->loopLength;
    if (sample->loopMode == loopPingPong) frames[loopEnd] = frames[loopEnd - 1];
    if (sample->loopMode == loopForward) frames[loopEnd] = frames[sample->loopStart];
    sample->data = frames;
    return true;
}

bool readInstrument(Song* song, Load& load, int index, std::uint32_t* unbackedFrames) {
    Instrument* instrument = &song->instruments[index];
    const std::int64_t start = describedPosition(load);
    const std::uint32_t headerSize = read32(load);
    const std::int64_t sampleHeaders = start + headerSize;
    keepText(load, itemNameLength, instrument->name);
    skipBytes(load, 23);  // name and type
    const std::uint16_t sampleCount = read16(load);
    if (sampleCount > instrumentSampleSlots) {
        load.report.crowdedInstrument = index + 1;
        load.report.crowdedSamples = sampleCount;
        return fail(load, LoadFailure::tooManySamples);
    }
    instrument->sampleCount = sampleCount;
    for (Sample*& slot : instrument->samples) slot = &silentSample;
    if (sampleCount == 0) {
        if (headerSize > ft2EmptyInstrumentHeaderSize) song->longEmptyInstrumentHeader = 1;
        seekTo(load, sampleHeaders);
        return true;
    }
    readInstrumentHeader(load, instrument);
    seekTo(load, sampleHeaders);
    for (int j = 0; j < sampleCount; ++j) {
        auto* sample = static_cast<Sample*>(allocateZeroed(1, sizeof(Sample)));
        instrument->samples[j] = sample;
        if (!sample) return fail(load, LoadFailure::outOfMemory);
        readSampleHeader(load, sample);
    }
    for (int j = 0; j < sampleCount; ++j) {
        if (!readSampleData(song, load, instrument->samples[j], index, j, unbackedFrames)) return false;
    }
    return true;
}

bool readModule(Song* song, Load& load) {
    char identification[xmIdentificationSize] = {};
    seekTo(load, 0);
    readInto(load, identification, xmIdentificationSize);
    if (std::memcmp(identification, xmIdentification, xmIdentificationSize) != 0) return fail(load, LoadFailure::notXm);
    song->initialGlobalVolume = 64;

    // The two names between the identification and the header size, kept without reading them
    // through the load: the header's fields are read as before.
    seekTo(load, moduleNameOffset);
    keepText(load, songNameLength, song->name);
    seekTo(load, trackerNameOffset);
    keepText(load, songNameLength, song->trackerName);
    seekTo(load, headerSizeOffset);
    const std::uint32_t headerSize = read32(load);
    // A song length above 256 is clamped to the order table's 256 entries.
    const std::uint16_t fileSongLength = read16(load);
    load.report.declaredSongLength = fileSongLength;
    song->songLength = std::min<std::int16_t>(static_cast<std::int16_t>(fileSongLength), orderTableSize);
    song->restartPosition = static_cast<std::int16_t>(read16(load));
    // Every stored channel count is decoded as stored; the song keeps at most 32 channels (the
    // rest are read and dropped) and a negative count is held as 0.
    const std::int32_t fileChannels = static_cast<std::int16_t>(read16(load));
    load.report.declaredChannels = fileChannels;
    song->channelCount = static_cast<std::int16_t>(std::clamp(fileChannels, 0, channelTableSize));
    const std::int32_t filePatternCount = read16(load);
    load.report.filePatterns = filePatternCount;
    // A negative instrument count is held as 0: the table is empty.
    const auto fileInstruments = static_cast<std::int16_t>(read16(load));
    load.report.declaredInstruments = fileInstruments;
    song->instrumentCount = std::max<std::int16_t>(fileInstruments, 0);
    song->flags = read16(load);
    song->defaultSpeed = static_cast<std::int16_t>(read16(load));
    song->defaultBpm = static_cast<std::int16_t>(read16(load));
    // The order table is read whole; the header describes only as much of it as its size says.
    const std::int64_t furthestBeforeOrders = load.furthest;
    readInto(load, song->orderTable, sizeof song->orderTable);
    load.furthest = furthestBeforeOrders;
    seekTo(load, std::int64_t{headerSizeOffset} + headerSize);

    song->usedPatternCount = 0;
    for (int k = 0; k < song->songLength; ++k) {
        if (song->orderTable[k] >= song->usedPatternCount) song->usedPatternCount = song->orderTable[k] + 1;
    }
    song->patternCount = std::max(filePatternCount, song->usedPatternCount);
    std::uint64_t songCells = 0;
    if (song->patternCount > 0) {
        song->patterns = static_cast<Pattern*>(allocateZeroed(static_cast<std::uint64_t>(song->patternCount), sizeof(Pattern)));
        if (!song->patterns) return fail(load, LoadFailure::outOfMemory);
        if (!readPatterns(song, load, filePatternCount, fileChannels, &songCells)) return false;
    }

    if (song->instrumentCount > 0) {
        song->instruments = static_cast<Instrument*>(
            allocateZeroed(static_cast<std::uint64_t>(song->instrumentCount), sizeof(Instrument)));
        if (!song->instruments) return fail(load, LoadFailure::outOfMemory);
        std::uint32_t unbackedFrames = maxUnbackedFrames;
        for (int i = 0; i < song->instrumentCount; ++i) {
            if (!readInstrument(song, load, i, &unbackedFrames)) return false;
        }
    }
    unrollShortLoops(*song);
    return true;
}

}  // namespace

const char* loadFailureText(LoadFailure failure) {
    switch (failure) {
    case LoadFailure::none: return "loaded";
    case LoadFailure::cannotOpen: return "the module cannot be opened";
    case LoadFailure::notXm: return "not an XM module: it does not begin with \"Extended Module: \"";
    case LoadFailure::tooManySamples: return "an instrument declares more than 16 samples";
    case LoadFailure::outsideLimits: return "the module's patterns need more cells than a song may hold";
    case LoadFailure::outOfMemory: return "out of memory while loading the module";
    }
    return "unknown load failure";
}

Song* loadSongFromMemory(const std::uint8_t* data, std::size_t size, SampleLoader sampleLoader,
                         LoadFailure* failure, LoadReport* report) {
    if (failure) *failure = LoadFailure::none;
    if (report) *report = LoadReport{};
    auto* song = static_cast<Song*>(allocateZeroed(1, sizeof(Song)));
    if (!song) {
        if (failure) *failure = LoadFailure::outOfMemory;
        return nullptr;
    }
    song->sampleLoader = sampleLoader;
    if (!readXmFromMemory(song, data, size, failure, report)) {
        freeSong(song);
        return nullptr;
    }
    return song;
}

bool readXmFromMemory(Song* song, const std::uint8_t* data, std::size_t size, LoadFailure* failure,
                      LoadReport* report) {
    Load load{{data, size, 0}, LoadFailure::none, LoadReport{}, 0, 0, false};
    load.report.fileBytes = size;
    const bool read = song != nullptr ? readModule(song, load) : fail(load, LoadFailure::cannotOpen);
    if (failure) *failure = load.failure;
    if (report) {
        // What the headers describe past the data; a load refused halfway has not seen it all.
        const std::int64_t described = std::max<std::int64_t>(load.furthest, describedPosition(load));
        const auto held = static_cast<std::int64_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
        load.report.missingBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(described - held, 0));
        *report = load.report;
    }
    return read;
}


// The song must not be playing: whoever plays it stops it first.
bool freeSong(Song* song) {
    if (!song) return false;
    if (song->instruments) {
        for (int i = 0; i < song->instrumentCount; ++i) {
            Instrument* instrument = &song->instruments[i];
            for (int j = 0; j < instrument->sampleCount && j < instrumentSampleSlots; ++j) {
                Sample* sample = instrument->samples[j];
                if (!sample || sample == &silentSample) continue;
                releaseUnrolledLoop(*sample);
                std::free(sample->data);
                std::free(sample);
            }
        }
        std::free(song->instruments);
    }
    if (song->patterns) {
        for (int p = 0; p < song->patternCount; ++p) std::free(song->patterns[p].cells);
        std::free(song->patterns);
    }
    std::free(song);
    return true;
}

}  // namespace duskwind
