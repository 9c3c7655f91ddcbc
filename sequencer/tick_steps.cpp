// The steps row processing and the later ticks share. Runs inside the render core's block
// rendering, on the thread that renders the player's song.
#include "sequencer/tick_steps.h"

#include <algorithm>
#include <iterator>

#include "sequencer/arithmetic.h"
#include "sequencer/modulators.h"

namespace duskwind {

namespace {

// Holds the lookups and channel steps that both kinds of tick use. The lookups turn song positions
// and channel indices into pointers that can be read without a null check, falling back to this
// empty row, emptyInstrument or silentSample when the song data does not reach. The steps change
// the channel and mark pending bits for the voice update to act on. This row is as long as the
// channel table, the most channels a tick processes, and its zero cells trigger no volume column
// command.
const PatternCell emptyRow[channelTableSize] = {};

// Returns null for an order outside the song or an entry that names no pattern; callers turn that
// into zero rows or an empty row. A songLength of 300 still admits only orders 0 to 255.
const Pattern* patternAt(const Song* song, std::int32_t order) {
    const std::int32_t length = std::min<std::int32_t>(song->songLength, 256);
    if (order < 0 || order >= length || song->patterns == nullptr) {
        return nullptr;
    }
    const std::int32_t index = song->orderTable[order];
    if (index >= song->patternCount) {
        return nullptr;
    }
    return &song->patterns[index];
}

}  // namespace

// Takes 64 bits so that callers can pass a sum that would not fit in 32.
std::int32_t limitPeriod(std::int64_t period) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(period, -periodLimit, periodLimit));
}

// Overshoot past the edges is kept and has to be slid back: panning 5 moved by -4 three times is
// -7, and one step of +4 leaves it at -3.
void slidePanning(Channel* channel, int delta) {
    channel->panning = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{channel->panning} + delta, -panningLimit, panningLimit));
    channel->pending |= pendPanning;
}

void slideVolumeDown(Channel* channel, int amount) {
    channel->volume = std::max(channel->volume - amount, 0);
    channel->pending |= pendVolume;
}

void slideVolumeUp(Channel* channel, int amount) {
    channel->volume = std::min(channel->volume + amount, 64);
    channel->pending |= pendVolume;
}

// The position is kept per channel and the points in the instrument, so channels sharing an
// instrument run its envelope independently. Once finished is set, the state is no longer stepped.
void stepVolumeEnvelope(Channel* channel, const Instrument* instrument) {
    if ((instrument->volumeEnvelopeFlags & 1) != 0 && channel->volumeEnvelopeState.finished == 0) {
        stepEnvelope(channel, &channel->volumeEnvelopeState, instrument->volumeEnvelope,
                     instrument->volumePointCount, instrument->volumeEnvelopeFlags, instrument->volumeSustain,
                     instrument->volumeLoopStart, instrument->volumeLoopEnd, pendVolume);
    }
}

void stepPanningEnvelope(Channel* channel, const Instrument* instrument) {
    if ((instrument->panningEnvelopeFlags & 1) != 0 && channel->panningEnvelopeState.finished == 0) {
        stepEnvelope(channel, &channel->panningEnvelopeState, instrument->panningEnvelope,
                     instrument->panningPointCount, instrument->panningEnvelopeFlags, instrument->panningSustain,
                     instrument->panningLoopStart, instrument->panningLoopEnd, pendPanning);
    }
}

void fadeOut(Channel* channel, const Instrument* instrument) {
    if (channel->keyOff == 1) {
        // With a fade-out of 30, a level of 100 goes 70, 40, 10, 0 and stays there.
        channel->fadeoutLevel = std::max(channel->fadeoutLevel - instrument->fadeout, 0);
        channel->pending |= pendVolume;
    }
}

int processedChannelCount(const Song* song) {
    return std::clamp<int>(song->channelCount, 0, channelTableSize);
}

// A pattern without a cell block still reports its rows, though currentRowCells reads them as
// empty.
std::int32_t patternRowsAt(const Song* song, std::int32_t order) {
    const Pattern* pattern = patternAt(song, order);
    return pattern == nullptr ? 0 : std::max<std::int32_t>(pattern->rows, 0);
}

const PatternCell* currentRowCells(const Song* song) {
    const Pattern* pattern = patternAt(song, song->currentOrder);
    if (pattern == nullptr || pattern->cells == nullptr || song->currentRow < 0 ||
        song->currentRow >= pattern->rows || song->channelCount <= 0) {
        return emptyRow;
    }
    // The stride is the song's full channelCount, not the limited count, because cells are stored
    // for every channel: with 8 channels, row 3 starts at cell 24.
    return pattern->cells + static_cast<std::int64_t>(song->currentRow) * song->channelCount;
}

// A note index past the map or a slot past the instrument's sixteen selects silence.
ChannelSound lookupChannelSound(const Song* song, const Channel* channel) {
    // Neither pointer returned here is null, so callers can read finetune or envelope flags
    // directly.
    if (channel->instrument >= song->instrumentCount || song->instruments == nullptr) {
        return {&emptyInstrument, &silentSample};
    }
    const Instrument* instrument = &song->instruments[channel->instrument];
    if (channel->note >= std::size(instrument->noteSampleMap)) {
        return {instrument, &silentSample};
    }
    const std::uint8_t slot = instrument->noteSampleMap[channel->note];
    if (slot >= 16 || instrument->samples[slot] == nullptr) {
        return {instrument, &silentSample};
    }
    return {instrument, instrument->samples[slot]};
}

namespace {

void volumeColumnFirstTick(Channel* channel, std::uint8_t volume) {
    const int lo = loNibble(volume);
    switch (hiNibble(volume)) {
    case 0x1: case 0x2: case 0x3: case 0x4:
        // 0x10 to 0x4F set volumes 0 to 63, so 0x2A sets 26. Volume 64 needs 0x50; 0x51 to 0x5F do
        // nothing.
        channel->volume = volume - 16;
        channel->pending |= pendVolume;
        break;
    case 0x5:
        if (volume == 0x50) {
            channel->volume = 64;
            channel->pending |= pendVolume;
        }
        break;
    // 6x and 8x differ only on later ticks, where 6x repeats: over a row of 6 ticks, 0x63 lowers
    // the volume by up to 18 and 0x83 by up to 3.
    case 0x6: case 0x8:
        slideVolumeDown(channel, lo);
        break;
    case 0x7: case 0x9:
        slideVolumeUp(channel, lo);
        break;
    case 0xA:
        channel->vibratoSpeed = static_cast<std::uint8_t>(lo);
        break;
    case 0xB:
        channel->vibratoDepth = static_cast<std::uint8_t>(lo);
        break;
    case 0xC:
        // 0xC8 sets 128; the highest setting, 0xCF, gives 240.
        channel->panning = lo * 16;
        channel->pending |= pendPanning;
        break;
    case 0xD:
        slidePanning(channel, -lo);
        break;
    case 0xE:
        slidePanning(channel, lo);
        break;
    case 0xF:
        // F0 keeps the speed already stored, while 0xF3 stores 48.
        if (lo != 0) {
            channel->portaSpeed = static_cast<std::uint8_t>(lo * 16);
        }
        channel->portaTarget = channel->notePeriod;
        // Dropping the note start lets the sample play on while its pitch glides to the target.
        // The row's notePeriod and pendNoteStart must therefore be set before this step runs.
        channel->pending &= static_cast<std::uint8_t>(~pendNoteStart);
        break;
    default:
        break;
    }
}

// Commands that act once per row, such as set volume, 8x, 9x, Ax and Cx, fall to the default here.
void volumeColumnLaterTick(Channel* channel, std::uint8_t volume) {
    const int lo = loNibble(volume);
    switch (hiNibble(volume)) {
    case 0x6:
        slideVolumeDown(channel, lo);
        break;
    case 0x7:
        slideVolumeUp(channel, lo);
        break;
    case 0xB:
        channel->vibratoDepth = static_cast<std::uint8_t>(lo);
        applyVibrato(channel);
        advanceVibratoPhase(channel);
        break;
    case 0xD:
        slidePanning(channel, -lo);
        break;
    case 0xE:
        slidePanning(channel, lo);
        break;
    case 0xF:
        applyTonePortamento(channel);
        break;
    default:
        break;
    }
}

}  // namespace

// The header defaults to the first tick, so a later tick must pass its kind; otherwise 8x and 9x
// would slide again on each tick.
void applyVolumeColumn(Channel* channel, std::uint8_t volume, VolumeColumnTick when) {
    if (when == VolumeColumnTick::first) {
        volumeColumnFirstTick(channel, volume);
    } else {
        volumeColumnLaterTick(channel, volume);
    }
}

}  // namespace duskwind
