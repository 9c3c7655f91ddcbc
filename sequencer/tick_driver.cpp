// The tick driver and the row-start processing of pattern data: song position, notes and
// instruments, the volume column and every effect that acts on the first tick of a row. Runs
// inside the render core's block rendering, on the thread that renders the player's song.
#include "sequencer/tick_driver.h"

#include <algorithm>
#include <iterator>

#include "sequencer/arithmetic.h"
#include "sequencer/ft2_rules.h"
#include "sequencer/modulators.h"
#include "sequencer/tick_effects.h"
#include "sequencer/tick_steps.h"
#include "sequencer/voice_update.h"

namespace duskwind {

namespace {

// Everything one row-start effect may need besides its channel.
struct RowEffect {
    Player& player;
    Song* song;
    Channel* channel;
    const Instrument* instrument;
    const Sample* sample;
    std::uint8_t parameter;
    bool* jumped;  // the row's jump flag, set by B and read by D
};

void rowNothing(const RowEffect&) {}

void rowPortaUp(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->portaUpSpeed = e.parameter;
    }
}

void rowPortaDown(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->portaDownSpeed = e.parameter;
    }
}

void rowTonePorta(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->portaSpeed = e.parameter;
    }
    e.channel->portaTarget = e.channel->notePeriod;
    e.channel->pending &= static_cast<std::uint8_t>(~pendNoteStart);
}

void rowVibrato(const RowEffect& e) {
    if (hiNibble(e.parameter) != 0) {
        e.channel->vibratoSpeed = hiNibble(e.parameter);
    }
    if (loNibble(e.parameter) != 0) {
        e.channel->vibratoDepth = loNibble(e.parameter);
    }
    applyVibrato(e.channel);
}

void rowTonePortaVolumeSlide(const RowEffect& e) {
    e.channel->portaTarget = e.channel->notePeriod;
    if (e.parameter != 0) {
        e.channel->volumeSlideSpeed = e.parameter;
    }
    e.channel->pending &= static_cast<std::uint8_t>(~pendNoteStart);
}

void rowVibratoVolumeSlide(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->volumeSlideSpeed = e.parameter;
    }
    applyVibrato(e.channel);
}

void rowTremolo(const RowEffect& e) {
    if (hiNibble(e.parameter) != 0) {
        e.channel->tremoloSpeed = hiNibble(e.parameter);
    }
    if (loNibble(e.parameter) != 0) {
        e.channel->tremoloDepth = loNibble(e.parameter);
    }
}

void rowSetPanning(const RowEffect& e) {
    e.channel->panning = e.parameter;
    e.channel->pending |= pendPanning;
}

// The offset reaches the voice through the voice update, which alone writes voices.
void rowSampleOffset(const RowEffect& e) {
    Channel* channel = e.channel;
    if (e.parameter != 0) {
        channel->sampleOffset = e.parameter;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(channel->sampleOffset) * 256;
    const std::uint64_t end = static_cast<std::uint64_t>(e.sample->loopStart) + e.sample->loopLength;
    if (offset < end) {
        channel->pending |= pendStartOffset;
    } else {
        channel->pending = static_cast<std::uint8_t>((channel->pending & ~pendNoteStart) | pendStop);
    }
}

void rowVolumeSlide(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->volumeSlideSpeed = e.parameter;
    }
}

void rowPositionJump(const RowEffect& e) {
    e.song->nextRow = 0;
    e.song->nextOrder = e.parameter < e.song->songLength ? e.parameter : 0;
    *e.jumped = true;
}

// A volume above 64 would overflow the voice's 8-bit gains, so it is limited to 64 here.
void rowSetVolume(const RowEffect& e) {
    e.channel->volume = std::min<std::int32_t>(e.parameter, 64);
    e.channel->pending |= pendVolume;
}

void rowPatternBreak(const RowEffect& e) {
    Song* song = e.song;
    const int row = hiNibble(e.parameter) * 10 + loNibble(e.parameter);
    song->nextRow = row > 63 ? 0 : row;
    if (!*e.jumped) {
        song->nextOrder = song->currentOrder + 1;
    }
    if (song->nextOrder >= song->songLength) {
        song->nextOrder = 0;
    }
}

void rowSpeedOrTempo(const RowEffect& e) {
    if (e.parameter < 32) {
        e.song->speed = e.parameter;
    } else {
        setSongTempo(e.player, e.parameter);
    }
}

void rowGlobalVolume(const RowEffect& e) {
    e.song->globalVolume = std::min<std::int32_t>(e.parameter, 64);
    e.channel->pending |= pendVolume;
}

void rowGlobalVolumeSlide(const RowEffect& e) {
    if (e.parameter != 0) {
        e.song->globalVolumeSlide = e.parameter;
    }
}

// Moves the volume envelope to tick p. Only the instrument's own points are used: an envelope
// without points has no position to move to, and the search never reads past the point table.
// The segment is rebuilt as the envelope step builds it, levels held to the 16.16 range.
void rowEnvelopePosition(const RowEffect& e) {
    const Instrument* instrument = e.instrument;
    if ((instrument->volumeEnvelopeFlags & envelopeOn) == 0) {
        return;
    }
    const int n = std::min<int>(instrument->volumePointCount, envelopeCapacity);
    if (n == 0) {
        return;
    }
    const EnvelopePoint* points = instrument->volumeEnvelope;
    EnvelopeState& state = e.channel->volumeEnvelopeState;
    const int p = e.parameter;
    int j = 0;
    while (j < n && j + 1 < envelopeCapacity && p > points[j + 1].tick) {
        ++j;
    }
    state.point = j;
    if (j >= n - 1) {
        state.value = points[n - 1].value;
        state.finished = 1;
        return;
    }
    state.finished = 0;
    state.time = p;
    startEnvelopeSegment(&state, points, j);
    state.level = saturate(static_cast<std::int64_t>(p - points[j].tick) * state.step + state.level);
    state.value = state.level >> 16;
}

void rowPanningSlide(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->panningSlideSpeed = e.parameter;
        e.channel->pending |= pendPanning;
    }
}

void rowRetrigger(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->retrigVolumeMode = hiNibble(e.parameter);
        e.channel->retrigInterval = loNibble(e.parameter);
    }
}

void rowTremor(const RowEffect& e) {
    if (e.parameter != 0) {
        e.channel->tremorOnTicks = static_cast<std::uint8_t>(hiNibble(e.parameter) + 1);
        e.channel->tremorOffTicks = static_cast<std::uint8_t>(loNibble(e.parameter) + 1);
    }
    applyTremor(e.channel);
}

void rowExtraFinePorta(const RowEffect& e) {
    Channel* channel = e.channel;
    const std::uint8_t amount = loNibble(e.parameter);
    switch (hiNibble(e.parameter)) {
    case 1:
        if (amount != 0) {
            channel->extraFineUpSpeed = amount;
        }
        channel->period = limitPeriod(static_cast<std::int64_t>(channel->period) - channel->extraFineUpSpeed);
        break;
    case 2:
        if (amount != 0) {
            channel->extraFineDownSpeed = amount;
        }
        channel->period = limitPeriod(static_cast<std::int64_t>(channel->period) + channel->extraFineDownSpeed);
        break;
    default:
        break;
    }
}

using RowEffectAction = void (*)(const RowEffect&);

// Indexed by the effect number as stored; numbers past the table do nothing. Key off (K) is
// handled with the note, before the envelopes, so its entry here is empty.
const RowEffectAction rowEffects[effectNumberCount] = {
    rowNothing,               // 0 arpeggio acts on later ticks only
    rowPortaUp,               // 1
    rowPortaDown,             // 2
    rowTonePorta,             // 3
    rowVibrato,               // 4
    rowTonePortaVolumeSlide,  // 5
    rowVibratoVolumeSlide,    // 6
    rowTremolo,               // 7
    rowSetPanning,            // 8
    rowSampleOffset,          // 9
    rowVolumeSlide,           // 10 A
    rowPositionJump,          // 11 B
    rowSetVolume,             // 12 C
    rowPatternBreak,          // 13 D
    rowNothing,               // 14 E: no sub-command is carried out
    rowSpeedOrTempo,          // 15 F
    rowGlobalVolume,          // 16 G
    rowGlobalVolumeSlide,     // 17 H
    rowNothing,               // 18 I
    rowNothing,               // 19 J
    rowNothing,               // 20 K
    rowEnvelopePosition,      // 21 L
    rowNothing,               // 22 M
    rowNothing,               // 23 N
    rowNothing,               // 24 O
    rowPanningSlide,          // 25 P
    rowNothing,               // 26 Q
    rowRetrigger,             // 27 R
    rowNothing,               // 28 S
    rowTremor,                // 29 T
    rowNothing,               // 30 U
    rowNothing,               // 31 V
    rowNothing,               // 32 W
    rowExtraFinePorta,        // 33 X
    rowNothing,               // 34 Y
    rowNothing,               // 35 Z
};

// The row effects that decide where the song goes and how long its ticks are.
bool movesThePosition(std::uint8_t effect) {
    return effect == effectPositionJump || effect == effectPatternBreak || effect == effectSpeedOrTempo;
}

void processChannelRow(Player& player, Channel* channel, const PatternCell& cell, bool* jumped) {
    Song* song = player.song;
    const bool tonePortamento = cell.effect == effectTonePorta || cell.effect == effectTonePortaVolumeSlide;
    const bool hasNote = cell.note != 0 && cell.note != keyOffNote;
    if (cell.instrument != 0 && !tonePortamento) {
        channel->instrument = static_cast<std::uint8_t>(cell.instrument - 1);
    }
    if (hasNote && !tonePortamento) {
        channel->note = static_cast<std::uint8_t>(cell.note - 1);
    }
    const ChannelSound sound = lookupChannelSound(song, channel);
    const Instrument* instrument = sound.instrument;
    const Sample* sample = sound.sample;

    if (channel->lastEffect == effectTremolo && cell.effect != effectTremolo) {
        channel->volume += channel->volumeDelta;
    }
    channel->volumeDelta = 0;
    channel->pending = 0;
    channel->lastEffect = cell.effect;

    if (hasNote) {
        channel->realNote = static_cast<std::uint8_t>(cell.note - 1 + sample->relativeNote);
        channel->notePeriod = notePeriodOf(song, channel->realNote, sample->finetune);
        if (!tonePortamento) {
            channel->period = channel->notePeriod;
        }
        channel->pending = pendNoteStart;
    }
    channel->periodDelta = 0;
    channel->pending |= pendFrequency | pendVolume;

    if (cell.instrument != 0) {
        triggerInstrument(channel, sample);
    }
    if (cell.volume != 0) {
        applyVolumeColumn(channel, cell.volume);
    }
    if (cell.note == keyOffNote || cell.effect == effectKeyOff) {
        channel->keyOff = 1;
    }

    stepVolumeEnvelope(channel, instrument);
    if ((instrument->volumeEnvelopeFlags & envelopeOn) == 0 && channel->keyOff == 1) {
        // Key off silences an instrument without a volume envelope at once.
        channel->volumeEnvelopeState.value = 0;
    }
    stepPanningEnvelope(channel, instrument);
    fadeOut(channel, instrument);

    if (cell.effect < std::size(rowEffects)) {
        rowEffects[cell.effect](RowEffect{player, song, channel, instrument, sample, cell.parameter, jumped});
    }

    applyAutoVibrato(channel, instrument);
    updateVoice(player, channel, sample);
}

}  // namespace

// A BPM below 1 cannot be divided by; it is taken as 125, the format's usual default. A tick
// is always at least one frame long, so that rendering moves on at any BPM and rate.
void setSongTempo(Player& player, std::int32_t bpm) {
    Song* song = player.song;
    if (bpm < 1) {
        bpm = 125;
    }
    song->bpm = bpm;
    const double frames = 1000.0 / (static_cast<double>(bpm) * static_cast<double>(0.4f)) *
                          static_cast<double>(player.mixRate) * static_cast<double>(0.001f);
    song->samplesPerTick = std::max(static_cast<std::int32_t>(frames), 1);
}

// The order position and row are taken over only here, on a row's first tick. A target row
// that the pattern lacks becomes row 0 of that pattern; a restart position outside the song
// becomes order 0.
void tickSong(Player& player) {
    Song* song = player.song;
    const bool ft2Rules = player.mode == PlayMode::ft2;
    if (song->tick != 0) {
        if (!player.dryRun) {
            if (ft2Rules) {
                processTickFt2(player);
            } else {
                processTick(player);
            }
        }
    } else {
        if (song->nextOrder >= 0) {
            song->currentOrder = song->nextOrder;
        }
        if (song->nextRow >= 0) {
            song->currentRow = song->nextRow;
        }
        if (song->currentRow >= patternRowsAt(song, song->currentOrder)) {
            song->currentRow = 0;
        }
        if (ft2Rules) {
            // FT2's rules work out the next position (and a pattern delay's ticks) themselves.
            processRowFt2(player);
        } else {
            processRow(player);
        }
        if (song->nextRow == -1) {
            song->nextRow = song->currentRow + 1;
            if (song->nextRow >= patternRowsAt(song, song->currentOrder)) {
                song->nextOrder = song->currentOrder + 1;
                if (song->nextOrder >= song->songLength) {
                    const bool restartInside = song->restartPosition >= 0 &&
                                               song->restartPosition < song->songLength;
                    song->nextOrder = restartInside ? song->restartPosition : 0;
                }
                song->nextRow = 0;
            }
        }
    }
    song->tick += 1;
    if (song->tick >= rowTickCount(*song)) {
        song->patternDelay = 0;
        song->tick = 0;
    }
}

std::int32_t rowTickCount(const Song& song) {
    return std::max<std::int32_t>(song.speed + song.patternDelay, 1);
}

void processRow(Player& player) {
    Song* song = player.song;
    song->nextOrder = -1;
    song->nextRow = -1;
    bool jumped = false;
    const PatternCell* cells = currentRowCells(song);
    const int count = processedChannelCount(song);
    for (int i = 0; i < count; ++i) {
        if (!player.dryRun) {
            processChannelRow(player, &player.channels[i], cells[i], &jumped);
        } else if (movesThePosition(cells[i].effect)) {
            // The same effect functions, in the same channel order; they read only the cell and
            // the song.
            rowEffects[cells[i].effect](RowEffect{player, song, &player.channels[i], &emptyInstrument, &silentSample,
                                                  cells[i].parameter, &jumped});
        }
    }
}

}  // namespace duskwind
