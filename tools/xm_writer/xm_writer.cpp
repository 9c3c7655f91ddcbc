// Writes an XM module described in code as the bytes of a standard file: a 276-byte module
// header, patterns with 9-byte headers and packed cells, instruments and delta-coded samples.
#include "tools/xm_writer/xm_writer.h"

#include <algorithm>
#include <cstdio>

namespace duskwind {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t moduleHeaderSize = 276;     // counted from offset 60
constexpr std::uint32_t patternHeaderSize = 9;
constexpr std::uint32_t instrumentHeaderSize = 263;  // with samples
constexpr std::uint32_t emptyInstrumentHeaderSize = 33;  // size .. sample count, sample header size
constexpr std::uint32_t sampleHeaderSize = 40;

void put8(Bytes& out, unsigned value) { out.push_back(static_cast<std::uint8_t>(value)); }

// Low byte first, as the format stores its numbers: 0x0104 becomes 04 01. Bits above the sixteenth
// are dropped without notice.
void put16(Bytes& out, unsigned value) {
    put8(out, value & 0xFF);
    put8(out, (value >> 8) & 0xFF);
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A text field of fixed width, cut or padded with zeros.
void putText(Bytes& out, const std::string& text, std::size_t width) {
    // A text that fills the width gets no terminating zero.
    for (std::size_t i = 0; i < width; ++i) put8(out, i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
}

void putCell(Bytes& out, const XmCell& cell, bool pack) {
    // The order matters twice: it is the order of the stored bytes and that of the mask bits, with
    // the note in bit 0.
    const std::uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter};
    unsigned mask = 0;
    for (int i = 0; i < 5; ++i) {
        if (fields[i]) mask |= 1u << i;
    }
    // A note byte with bit 7 set would be read as a packing mask, so such a cell is always packed;
    // a full cell is never shorter packed.
    bool packed = (pack && mask != 0x1F) || (cell.note & 0x80);
    if (!packed) {
        for (std::uint8_t field : fields) put8(out, field);
        return;
    }
    // Bit 7 marks a packed cell. A cell with only note 49 and volume 0x30 has mask 5 and is stored
    // as 85 31 30, three bytes instead of five; an empty cell is the single byte 80.
    put8(out, 0x80 | mask);
    for (int i = 0; i < 5; ++i) {
        if (mask & (1u << i)) put8(out, fields[i]);
    }
}

void putPattern(Bytes& out, const XmPattern& pattern, int channels, bool pack) {
    // The row count has to fit the header's 16-bit field, and clamping it before the cell count
    // keeps the data in step with the header.
    int rows = std::clamp(pattern.rows, 0, 0xFFFF);
    std::size_t cellCount = static_cast<std::size_t>(rows) * static_cast<std::size_t>(std::max(channels, 0));
    Bytes data;
    bool anyCell = false;
    for (std::size_t i = 0; i < cellCount; ++i) {
        // Cells missing from a short pattern are written as empty ones, and surplus cells are
        // ignored.
        XmCell cell = i < pattern.cells.size() ? pattern.cells[i] : XmCell{};
        anyCell = anyCell || cell.note || cell.instrument || cell.volume || cell.effect || cell.parameter;
        putCell(data, cell, pack);
    }
    // An all-empty pattern is stored without data, as trackers do.
    if (!anyCell) data.clear();
    // The 9 bytes are this size field, the packing type 0, the row count and the data size. The
    // row count is written even without data, so an empty pattern keeps its length.
    put32(out, patternHeaderSize);
    put8(out, 0);
    put16(out, static_cast<unsigned>(rows));
    // The size field has 16 bits; only oversized test modules (more than 32 channels) can exceed it.
    put16(out, static_cast<unsigned>(std::min<std::size_t>(data.size(), 0xFFFF)));
    out.insert(out.end(), data.begin(), data.end());
}

void putEnvelopePoints(Bytes& out, const XmEnvelope& envelope) {
    for (std::size_t i = 0; i < 12; ++i) {
        // The file has room for exactly 12 points, 48 bytes, whatever the envelope holds; unused
        // slots are zero and envelopePointCount tells how many are real.
        XmEnvelopePoint point = i < envelope.points.size() ? envelope.points[i] : XmEnvelopePoint{};
        put16(out, point.tick);
        put16(out, point.value);
    }
}

// The limit must match the 12 slots of putEnvelopePoints, or the count would promise points that
// were not written.
std::uint8_t envelopePointCount(const XmEnvelope& envelope) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(envelope.points.size(), 12));
}

std::uint32_t bytesPerFrame(const XmSample& sample) { return sample.sixteenBit ? 2 : 1; }

void putSampleHeader(Bytes& out, const XmSample& sample) {
    std::uint32_t width = bytesPerFrame(sample);
    // The file measures length and loop in bytes: a 16-bit sample of 1000 frames looping from
    // frame 200 stores 2000 and 400.
    put32(out, static_cast<std::uint32_t>(sample.frames.size()) * width);
    put32(out, sample.loopStart * width);
    put32(out, sample.loopLength * width);
    put8(out, sample.volume);
    put8(out, static_cast<std::uint8_t>(sample.finetune));
    // Bits 0 and 1 hold the loop kind and bit 4 marks 16-bit data, so a 16-bit ping-pong sample
    // stores 0x12. The mask keeps an odd loop type from setting other bits.
    put8(out, (static_cast<unsigned>(sample.loopType) & 3) | (sample.sixteenBit ? 0x10 : 0));
    put8(out, sample.panning);
    put8(out, static_cast<std::uint8_t>(sample.relativeNote));
    put8(out, 0);
    putText(out, sample.name, 22);
}

// Each stored value is the difference from the previous frame, the first from zero, wrapping in
// the stored width.
void putSampleData(Bytes& out, const XmSample& sample) {
    int previous = 0;
    for (std::int16_t frame : sample.frames) {
        // Clamping comes before the difference, so that the running sum a reader builds matches
        // the values kept here.
        int value = sample.sixteenBit ? frame : std::clamp<int>(frame, -128, 127);
        // Unsigned, so the masks below wrap it as a reader's sum will: from 30000 to -30000 the
        // stored step is 5536, and 30000 + 5536 = 35536 reads as -30000 in 16 bits.
        unsigned delta = static_cast<unsigned>(value - previous);
        previous = value;
        if (sample.sixteenBit) {
            put16(out, delta & 0xFFFF);
        } else {
            put8(out, delta & 0xFF);
        }
    }
}

void putInstrument(Bytes& out, const XmInstrument& instrument) {
    bool hasSamples = !instrument.samples.empty();
    // The size tells a reader where the header ends, so it must agree with the early return below:
    // without samples only the first 33 bytes are written.
    put32(out, hasSamples ? instrumentHeaderSize : emptyInstrumentHeaderSize);
    putText(out, instrument.name, 22);
    put8(out, 0);
    put16(out, static_cast<unsigned>(std::min<std::size_t>(instrument.samples.size(), 0xFFFF)));
    put32(out, sampleHeaderSize);
    if (!hasSamples) return;
    for (std::size_t i = 0; i < 96; ++i) put8(out, i < instrument.noteSampleMap.size() ? instrument.noteSampleMap[i] : 0);
    putEnvelopePoints(out, instrument.volumeEnvelope);
    putEnvelopePoints(out, instrument.panningEnvelope);
    put8(out, envelopePointCount(instrument.volumeEnvelope));
    put8(out, envelopePointCount(instrument.panningEnvelope));
    put8(out, instrument.volumeEnvelope.sustain);
    put8(out, instrument.volumeEnvelope.loopStart);
    put8(out, instrument.volumeEnvelope.loopEnd);
    put8(out, instrument.panningEnvelope.sustain);
    put8(out, instrument.panningEnvelope.loopStart);
    put8(out, instrument.panningEnvelope.loopEnd);
    put8(out, instrument.volumeEnvelope.flags);
    put8(out, instrument.panningEnvelope.flags);
    put8(out, instrument.vibratoType);
    put8(out, instrument.vibratoSweep);
    put8(out, instrument.vibratoDepth);
    put8(out, instrument.vibratoRate);
    put16(out, instrument.fadeout);
    // The fields so far take 241 bytes: 33 up to the sample header size, 96 for the note map, 96
    // for both envelopes' points, 14 single bytes and the 2-byte fadeout. That leaves 22 zeros,
    // and a new field above must change this number.
    out.resize(out.size() + (instrumentHeaderSize - 241), 0);  // reserved
    // All headers come before any data, because a reader takes the lengths from them to find where
    // each sample's data begins.
    for (const XmSample& sample : instrument.samples) putSampleHeader(out, sample);
    for (const XmSample& sample : instrument.samples) putSampleData(out, sample);
}

}  // namespace

// Parts follow one another without a table of offsets, so a reader finds each one from the sizes
// before it, and a wrong size would shift everything after it. Speed, tempo, channels and restart
// position are not checked; only their low 16 bits are kept.
std::vector<std::uint8_t> writeXm(const XmModule& module) {
    Bytes out;
    putText(out, "Extended Module: ", 17);
    putText(out, module.name, 20);
    put8(out, 0x1A);
    putText(out, module.tracker, 20);
    put16(out, 0x0104);
    // The size includes its own 4 bytes, eight 16-bit fields and the 256-byte order table.
    // Together with the 60 bytes before it, the first pattern starts at offset 336.
    put32(out, moduleHeaderSize);
    std::size_t songLength = std::min<std::size_t>(module.orders.size(), 256);
    put16(out, static_cast<unsigned>(songLength));
    put16(out, static_cast<unsigned>(module.restartPosition));
    put16(out, static_cast<unsigned>(module.channels));
    put16(out, static_cast<unsigned>(std::min<std::size_t>(module.patterns.size(), 0xFFFF)));
    put16(out, static_cast<unsigned>(std::min<std::size_t>(module.instruments.size(), 0xFFFF)));
    put16(out, module.linearFrequencies ? 1 : 0);
    put16(out, static_cast<unsigned>(module.speed));
    put16(out, static_cast<unsigned>(module.bpm));
    // The table always has 256 entries; those past the song length are zero.
    for (std::size_t i = 0; i < 256; ++i) put8(out, i < songLength ? module.orders[i] : 0);
    for (const XmPattern& pattern : module.patterns) putPattern(out, pattern, module.channels, module.packCells);
    for (const XmInstrument& instrument : module.instruments) putInstrument(out, instrument);
    return out;
}

bool writeXmFile(const XmModule& module, const std::string& path) {
    Bytes bytes = writeXm(module);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // An existing file at the path was already emptied by the open, so a failure from here on
    // loses it as well.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes and can fail after a full write, for instance on a full disk.
    // It stands first in the condition so that the file is closed even when the write failed.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace duskwind
