// What row processing (the first tick of a row) and the later ticks share: the sound a channel
// plays with, the cells of the row being played, and the volume, panning, envelope and fade-out
// steps both kinds of tick take. Runs on the thread that renders the player's song.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "sequencer/channel.h"

namespace duskwind {

// What a channel plays with on this tick: its instrument, or emptyInstrument when the index names
// none, and the sample that its note selects, or silentSample.
struct ChannelSound {
    const Instrument* instrument;
    const Sample* sample;
};
ChannelSound lookupChannelSound(const Song* song, const Channel* channel);
// The cells of the row being played, one per processed channel. A row the song does not hold (no
// order positions, a missing pattern or cell block, a row past the pattern's end) reads as empty.
const PatternCell* currentRowCells(const Song* song);
// Channels processed per tick: the song's channelCount, limited to the channel table.
int processedChannelCount(const Song* song);
// The rows of the pattern that the order position names; 0 when it names none.
std::int32_t patternRowsAt(const Song* song, std::int32_t order);

// Periods stay inside this band, far beyond hearing either way, so that slides without a limit
// can never overflow the period or its sum with an offset.
constexpr std::int32_t periodLimit = 1 << 28;
std::int32_t limitPeriod(std::int64_t period);
// The volume column's panning slides have no limit at the edges (the voice update limits what is
// heard); the channel's panning is still held inside this band so that a slide repeated for ever
// cannot overflow it.
constexpr std::int32_t panningLimit = 1 << 28;
// Moves the panning by delta, with no limit but that band, and adds pendPanning.
void slidePanning(Channel* channel, int delta);
// Lowers the volume by amount, not below 0, or raises it, at most to 64; both add pendVolume.
void slideVolumeDown(Channel* channel, int amount);
void slideVolumeUp(Channel* channel, int amount);
// The instrument's volume or panning envelope takes its step of the tick, if it is on and not
// finished; after key off the fade-out level drops by the instrument's fade-out.
void stepVolumeEnvelope(Channel* channel, const Instrument* instrument);
void stepPanningEnvelope(Channel* channel, const Instrument* instrument);
void fadeOut(Channel* channel, const Instrument* instrument);

// The volume column of a cell, on the row's first tick or on a later one. On the first tick the
// volume is set, slid (6x, 8x down; 7x, 9x up), the vibrato speed (Ax) or depth (Bx) and the
// panning (Cx) are set, the panning slides (Dx, Ex) and the tone portamento (Fx) takes its target;
// on later ticks only the slides 6x and 7x, the vibrato (Bx), the panning slides and the tone
// portamento repeat.
enum class VolumeColumnTick : std::uint8_t { first, later };
void applyVolumeColumn(Channel* channel, std::uint8_t volume, VolumeColumnTick when = VolumeColumnTick::first);

}  // namespace duskwind
