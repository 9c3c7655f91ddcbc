// The module builder's instruments, envelopes and patterns over the writer's records.
#include "tools/xm_writer/module_builder.h"

#include <utility>

namespace duskwind {

// Fills in the writer's records and hands them back by value, leaving a caller to put instruments
// and orders into the module. Narrow fields are cast from int unchecked, so 256 becomes 0. A
// module's channels must be settled before patterns are appended: addEmptyPatterns sizes the cells
// from that count, and cellAt later uses it as the row stride.
XmSample loopedSample(XmSample sample, int loopType, std::uint32_t loopStart, std::uint32_t loopLength) {
    sample.loopType = loopType;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    return sample;
}

XmEnvelope envelopeOf(std::vector<XmEnvelopePoint> points, std::uint8_t flags, int sustain, int loopStart, int loopEnd) {
    XmEnvelope envelope;
    envelope.points = std::move(points);
    envelope.flags = flags;
    envelope.sustain = static_cast<std::uint8_t>(sustain);
    envelope.loopStart = static_cast<std::uint8_t>(loopStart);
    envelope.loopEnd = static_cast<std::uint8_t>(loopEnd);
    return envelope;
}

XmInstrument instrumentOf(std::vector<XmSample> samples) {
    XmInstrument instrument;
    instrument.samples = std::move(samples);
    // Zeros point all 96 notes at sample 0, and the full length lets a caller overwrite single
    // entries without resizing.
    instrument.noteSampleMap.assign(96, 0);
    return instrument;
}

XmInstrument instrumentOf(XmSample sample) { return instrumentOf(std::vector<XmSample>{std::move(sample)}); }

XmInstrument namedInstrument(const std::string& name, XmSample sample, int volume) {
    // The sample is completed before it is moved into the instrument, as this parameter must not
    // be relied on afterwards.
    sample.name = name;
    sample.volume = static_cast<std::uint8_t>(volume);
    XmInstrument instrument = instrumentOf(std::move(sample));
    instrument.name = name;
    return instrument;
}

void setAutoVibrato(XmInstrument& instrument, int type, int sweep, int depth, int rate) {
    instrument.vibratoType = static_cast<std::uint8_t>(type);
    instrument.vibratoSweep = static_cast<std::uint8_t>(sweep);
    instrument.vibratoDepth = static_cast<std::uint8_t>(depth);
    instrument.vibratoRate = static_cast<std::uint8_t>(rate);
}

XmPattern emptyPattern(int rows, int channels) {
    XmPattern pattern;
    pattern.rows = rows;
    // Neither count may be negative, since the cast would turn it into a huge size.
    pattern.cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(channels));
    return pattern;
}

XmCell& cellAt(XmPattern& pattern, int channels, int row, int channel) {
    // Unchecked row-major index: with 4 channels, row 2, channel 3 is cell 2 * 4 + 3 = 11, and a
    // channel of 4 would land on the next row's first cell.
    return pattern.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
}

XmModule moduleOf(const std::string& name, int channels, int speed, int bpm) {
    XmModule module;
    module.name = name;
    module.channels = channels;
    module.speed = speed;
    module.bpm = bpm;
    return module;
}

void addEmptyPatterns(XmModule& module, int count, int rows) {
    for (int p = 0; p < count; ++p) module.patterns.push_back(emptyPattern(rows, module.channels));
}

XmCell& cellAt(XmModule& module, int pattern, int row, int channel) {
    return cellAt(module.patterns[static_cast<std::size_t>(pattern)], module.channels, row, channel);
}

}  // namespace duskwind
