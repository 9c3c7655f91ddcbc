// The continuing effects on every tick of a row after the first: envelopes and fade-out, the
// volume column's slides and the effects that repeat tick by tick. Runs inside the render core's
// block rendering, on the thread that renders the player's song.
#include "sequencer/tick_effects.h"

#include <algorithm>
#include <iterator>

#include "sequencer/arithmetic.h"
#include "sequencer/modulators.h"
#include "sequencer/tick_steps.h"
#include "sequencer/voice_update.h"

namespace duskwind {

namespace {

// Runs the later ticks of a row. processTick pairs each processed channel with its cell in the
// current row, and processChannelTick clears the channel's offsets and pending bits, steps the
// envelopes and fade-out, then applies the volume column and the effect. The effect number picks
// an action from a table, and this struct gives the actions one signature. Actions change the
// channel or song and mostly note the change in pending; updateVoice comes last, once the tick's
// changes are in.
struct TickEffect {
    Song* song;
    Channel* channel;
    const Sample* sample;
    std::uint8_t parameter;
};

void volumeSlide(Channel* channel) {
    channel->volume = slideBySpeed(channel->volume, channel->volumeSlideSpeed, 64);
    channel->pending |= pendVolume;
}

void tickNothing(const TickEffect&) {}

void tickArpeggio(const TickEffect& e) {
    // Effect 0 with parameter 0 is what an empty cell holds, so it must leave the pitch alone.
    if (e.parameter == 0) {
        return;
    }
    Channel* channel = e.channel;
    const int phase = e.song->tick % 3;
    // Parameter 0x37 gives 3 semitones when tick is 1, 7 when it is 2 and 0 when it is 3, then
    // repeats. The offset goes into periodDelta, so the channel's own period is kept.
    const int semitones = phase == 1 ? hiNibble(e.parameter) : phase == 2 ? loNibble(e.parameter) : 0;
    if ((e.song->flags & linearFrequencyTable) != 0) {
        channel->periodDelta = semitones * 64;
    } else {
        // Amiga periods are not evenly spaced, so the offset is the difference between two
        // looked-up periods; the linear table has a fixed 64 units per semitone.
        channel->periodDelta = amigaPeriod(channel->realNote + semitones, e.sample->finetune) -
                               amigaPeriod(channel->realNote, e.sample->finetune);
    }
    channel->pending |= pendFrequency;
}

void tickPortaUp(const TickEffect& e) {
    Channel* channel = e.channel;
    // Four period units per unit of speed, stopping at 56: period 100 with speed 12 would reach 52
    // and is held at 56.
    channel->period = std::max(channel->period - 4 * channel->portaUpSpeed, 56);
    channel->pending |= pendFrequency;
}

void tickPortaDown(const TickEffect& e) {
    Channel* channel = e.channel;
    // The sum is made in 64 bits and then limited, so a slide repeated without end cannot overflow
    // the period.
    channel->period = limitPeriod(static_cast<std::int64_t>(channel->period) + 4 * channel->portaDownSpeed);
    channel->pending |= pendFrequency;
}

void tickTonePorta(const TickEffect& e) { applyTonePortamento(e.channel); }

void tickVibrato(const TickEffect& e) {
    // The vibrato is applied at the present phase before the phase moves on, the same order as the
    // volume column's Bx.
    applyVibrato(e.channel);
    advanceVibratoPhase(e.channel);
}

void tickTonePortaVolumeSlide(const TickEffect& e) {
    applyTonePortamento(e.channel);
    volumeSlide(e.channel);
}

void tickVibratoVolumeSlide(const TickEffect& e) {
    applyVibrato(e.channel);
    advanceVibratoPhase(e.channel);
    volumeSlide(e.channel);
}

void tickTremolo(const TickEffect& e) { applyTremolo(e.channel); }

void tickVolumeSlide(const TickEffect& e) { volumeSlide(e.channel); }

// Takes effect on each voice the next time its channel pushes its volume, so no bit is set.
void tickGlobalVolumeSlide(const TickEffect& e) {
    // The value belongs to the song, so it slides once for each channel whose cell has this
    // effect. Channels with a lower index have already had their voice update on this tick.
    e.song->globalVolume = slideBySpeed(e.song->globalVolume, e.song->globalVolumeSlide, 64);
}

void tickPanningSlide(const TickEffect& e) {
    e.channel->panning = slideBySpeed(e.channel->panning, e.channel->panningSlideSpeed, 255);
    e.channel->pending |= pendPanning;
}

// Modes 0 and 8 leave the volume as it is. Results may leave the volume range, so the caller must
// clamp them: mode 14 turns 50 into 75, which becomes 64, and mode 6 turns 50 into 33.
std::int32_t retriggerVolume(int mode, std::int32_t volume) {
    switch (mode) {
    case 1: return volume - 1;
    case 2: return volume - 2;
    case 3: return volume - 4;
    case 4: return volume - 8;
    case 5: return volume - 16;
    case 6: return volume * 2 / 3;
    case 7: return volume >> 1;
    case 9: return volume + 1;
    case 10: return volume + 2;
    case 11: return volume + 4;
    case 12: return volume + 8;
    case 13: return volume + 16;
    case 14: return volume * 3 / 2;
    case 15: return volume * 2;
    default: return volume;
    }
}

void tickRetrigger(const TickEffect& e) {
    Channel* channel = e.channel;
    // The test for zero must come first, since it also guards the remainder against division by
    // zero. Interval 3 retriggers when tick is 3, 6, 9 and so on.
    if (channel->retrigInterval == 0 || e.song->tick % channel->retrigInterval != 0) {
        return;
    }
    if (channel->retrigVolumeMode != 0) {
        channel->volume = std::clamp(retriggerVolume(channel->retrigVolumeMode, channel->volume), 0, 64);
        channel->pending |= pendVolume;
    }
    channel->pending |= pendNoteStart;
}

void tickTremor(const TickEffect& e) { applyTremor(e.channel); }

using TickEffectAction = void (*)(const TickEffect&);

// Indexed by the effect number as stored; numbers past the table do nothing.
const TickEffectAction tickEffects[30] = {
    tickArpeggio,              // 0
    tickPortaUp,               // 1
    tickPortaDown,             // 2
    tickTonePorta,             // 3
    tickVibrato,               // 4
    tickTonePortaVolumeSlide,  // 5
    tickVibratoVolumeSlide,    // 6
    tickTremolo,               // 7
    tickNothing,               // 8
    tickNothing,               // 9
    tickVolumeSlide,           // 10 A
    tickNothing,               // 11 B
    tickNothing,               // 12 C
    tickNothing,               // 13 D
    tickNothing,               // 14 E
    tickNothing,               // 15 F
    tickNothing,               // 16 G
    tickGlobalVolumeSlide,     // 17 H
    tickNothing,               // 18 I
    tickNothing,               // 19 J
    tickNothing,               // 20 K
    tickNothing,               // 21 L
    tickNothing,               // 22 M
    tickNothing,               // 23 N
    tickNothing,               // 24 O
    tickPanningSlide,          // 25 P
    tickNothing,               // 26 Q
    tickRetrigger,             // 27 R
    tickNothing,               // 28 S
    tickTremor,                // 29 T
};

void processChannelTick(Player& player, Channel* channel, const PatternCell& cell) {
    Song* song = player.song;
    const ChannelSound sound = lookupChannelSound(song, channel);
    const Instrument* instrument = sound.instrument;
    // Offsets are rebuilt from zero on each tick; otherwise an arpeggio or vibrato offset would
    // outlast its tick.
    channel->volumeDelta = 0;
    channel->periodDelta = 0;
    channel->pending = 0;

    stepVolumeEnvelope(channel, instrument);
    stepPanningEnvelope(channel, instrument);
    fadeOut(channel, instrument);

    applyVolumeColumn(channel, cell.volume, VolumeColumnTick::later);
    // An effect number of 30 or more is skipped, while the volume column and voice update still
    // run.
    if (cell.effect < std::size(tickEffects)) {
        tickEffects[cell.effect](TickEffect{song, channel, sound.sample, cell.parameter});
    }

    applyAutoVibrato(channel, instrument);
    updateVoice(player, channel, sound.sample);
}

}  // namespace

// The row is looked up afresh on each tick, so currentOrder and currentRow must still name the row
// under way.
void processTick(Player& player) {
    const PatternCell* cells = currentRowCells(player.song);
    const int count = processedChannelCount(player.song);
    for (int i = 0; i < count; ++i) {
        processChannelTick(player, &player.channels[i], cells[i]);
    }
}

}  // namespace duskwind
