// The sequencer's rules for modules written in FT2: notes and instruments, the volume column and
// every effect on the row's first tick and the later ones, fade-out, envelopes and instrument
// vibrato, and the row flow. Each channel keeps the two copies of its volume and period in
// Channel::ft2 and flags what changed in Channel::pending; a flag stays until the channel's voice
// update has taken it, so a change made for a channel after its turn in a tick (the global
// volume) reaches its voice on its next tick. Runs inside the render core's block rendering.
#include "sequencer/ft2_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "sequencer/arithmetic.h"
#include "sequencer/tick_driver.h"
#include "sequencer/tick_steps.h"
#include "sequencer/voice_update.h"

namespace duskwind {

namespace {

// |sin| over half a period in 32 steps, scaled to 255: the vibrato's and tremolo's sine.
constexpr std::uint8_t sineTable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                        224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                        212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
// The arpeggio's step by (speed - tick) & 31: 0 the base note, 1 the upper nibble, anything else
// the lower. The second half is the sine read on past the table's end, as the tracker does.
constexpr std::uint8_t arpeggioTable[32] = {0, 1,  2,  0,  1,  2,   0,   1,   2,   0,   1,
                                            2, 0,  1,  2,  0,  0,   24,  49,  74,  97,  120,
                                            141, 161, 180, 197, 212, 224, 235, 244, 250, 253};

constexpr std::uint8_t subPortaUp = 0x1;
constexpr std::uint8_t subPortaDown = 0x2;
constexpr std::uint8_t subGlissando = 0x3;
constexpr std::uint8_t subVibratoControl = 0x4;
constexpr std::uint8_t subFinetune = 0x5;
constexpr std::uint8_t subPatternLoop = 0x6;
constexpr std::uint8_t subTremoloControl = 0x7;
constexpr std::uint8_t subRetrigger = 0x9;
constexpr std::uint8_t subFineVolumeUp = 0xA;
constexpr std::uint8_t subFineVolumeDown = 0xB;
constexpr std::uint8_t subNoteCut = 0xC;
constexpr std::uint8_t subNoteDelay = 0xD;
constexpr std::uint8_t subPatternDelay = 0xE;

constexpr std::int32_t fullFade = 65536;
constexpr std::int32_t envelopeUnit = 256;  // envelope values are held in 1/256 of a step
constexpr std::int32_t playableNotes = 120; // real notes 1..119 play
constexpr std::int32_t arpeggioHighestIndex = 1551;

// What the row's cells decided about the song's position.
struct RowFlow {
    bool loopJump = false;    // an E6x jumps back to its loop row
    bool jump = false;        // a B or D leaves the pattern
    std::int32_t jumpOrder = -1;
    std::int32_t passes = 0;  // EEx: the row plays x + 1 times; 0 when no EE was read
};

// One channel's cell on one tick.
struct Turn {
    Player& player;
    Song* song;
    Channel* channel;
    Ft2ChannelState& s;
    const PatternCell& cell;
    std::int32_t tick;  // ticks into this pass of the row: 0 on the first and on a repeat's first
    RowFlow* flow;      // the row's first tick only
    bool linear;
    std::int32_t* globalVolume;  // the global volume G or H sets after the channel's turn; -1 none
};

bool isExtended(const PatternCell& cell, std::uint8_t sub) {
    return cell.effect == effectExtended && hiNibble(cell.parameter) == sub;
}

const Instrument* instrumentNumbered(const Song* song, std::uint8_t number) {
    if (number == 0 || number > song->instrumentCount || song->instruments == nullptr) return nullptr;
    return &song->instruments[number - 1];
}

const Instrument& playingInstrument(const Ft2ChannelState& s) {
    return s.instrument != nullptr ? *s.instrument : emptyInstrument;
}

const Sample* sampleForNote(const Instrument* instrument, int note) {
    if (note < 1 || note > noteSampleMapSize) return &silentSample;
    const std::uint8_t slot = instrument->noteSampleMap[note - 1];
    if (slot >= instrumentSampleSlots || instrument->samples[slot] == nullptr) return &silentSample;
    return instrument->samples[slot];
}

void setBothVolumes(Channel* channel, std::int32_t volume) {
    channel->ft2.realVolume = std::clamp(volume, 0, 64);
    channel->ft2.outVolume = channel->ft2.realVolume;
    channel->pending |= pendVolume;
}

void setPanning(Channel* channel, std::int32_t panning) {
    channel->ft2.outPanning = std::clamp(panning, 0, 255);
    channel->pending |= pendPanning;
}

void setPeriod(Channel* channel, std::uint16_t period) {
    channel->ft2.realPeriod = period;
    channel->ft2.outPeriod = period;
    channel->pending |= pendFrequency;
}

// The playing sample's default volume and panning, as an instrument number brings them.
void resetVolumeAndPanning(Channel* channel) {
    const Sample* sample = channel->ft2.sample != nullptr ? channel->ft2.sample : &silentSample;
    setBothVolumes(channel, sample->volume);
    setPanning(channel, sample->panning);
}

// Slides of the period: up (smaller) stops at 1, taken as a signed 16-bit value, so a period
// that wrapped past 32767 snaps to 1; down stops at 31999 unless the step itself wrapped.
std::uint16_t slideUp(std::uint16_t period, std::int32_t amount) {
    const auto result = static_cast<std::int16_t>(static_cast<std::uint16_t>(period - amount));
    return static_cast<std::uint16_t>(result < 1 ? 1 : result);
}

std::uint16_t slideDown(std::uint16_t period, std::int32_t amount) {
    const auto sum = static_cast<std::uint16_t>(period + amount);
    return static_cast<std::int16_t>(sum) >= 32000 ? std::uint16_t{31999} : sum;
}

// The table period of the semitone nearest to the period at the channel's finetune (notes C-0
// to B-7), moved up by the given semitones, at most to 1/16 semitone under C-8.
std::uint16_t nearestSemitonePeriod(const Turn& t, std::uint16_t period, std::int32_t semitones) {
    const std::int32_t fine = (t.s.finetune >> 3) + 16;
    std::int32_t low = 0;
    std::int32_t high = 95;
    while (low < high) {
        const std::int32_t middle = (low + high + 1) / 2;
        if (period <= ft2TablePeriod(t.linear, std::max(middle * 16 + fine - 8, 0))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return ft2TablePeriod(t.linear, std::min(low * 16 + fine + semitones * 16, arpeggioHighestIndex));
}

// What an instrument number or a retrigger of the instrument resets: the modulators' positions
// (unless their control keeps them), tremor, retrigger count, key off, fade-out, envelopes and
// the instrument vibrato, whose fade speed and vibrato settings are copied here.
void reinitialise(Channel* channel) {
    Ft2ChannelState& s = channel->ft2;
    const Instrument& instrument = playingInstrument(s);
    if ((s.waveControl & 0x04) == 0) s.vibratoPosition = 0;
    if ((s.waveControl & 0x40) == 0) s.tremoloPosition = 0;
    s.retrigCounter = 0;
    s.tremorOn = 0;
    s.tremorCounter = 0;
    s.keyOff = 0;
    s.fade = fullFade;
    s.fadeSpeed = instrument.fadeout;
    s.volumeEnvelope = {-1, 0, 64 * envelopeUnit, 0};
    s.panningEnvelope = {-1, 0, 32 * envelopeUnit, 0};
    s.autoVibratoType = instrument.vibratoType;
    s.autoVibratoDepth = instrument.vibratoDepth;
    s.autoVibratoRate = instrument.vibratoRate;
    s.autoVibratoPosition = 0;
    if (instrument.vibratoSweep > 0) {
        s.autoVibratoAmplitude = 0;
        s.autoVibratoStep = instrument.vibratoDepth * 256 / instrument.vibratoSweep;
    } else {
        s.autoVibratoAmplitude = instrument.vibratoDepth * 256;
        s.autoVibratoStep = 0;
    }
    channel->pending |= pendVolume;
}

// Key off: with a volume envelope a hold at the sustain point is released (the point is read
// again on the next tick); without one the volume falls to 0. The panning envelope is left alone.
void keyOff(Channel* channel) {
    Ft2ChannelState& s = channel->ft2;
    s.keyOff = 1;
    const Instrument& instrument = playingInstrument(s);
    if ((instrument.volumeEnvelopeFlags & envelopeOn) != 0) {
        Ft2Envelope& e = s.volumeEnvelope;
        if (e.point >= 0 && e.point < envelopeCapacity && e.tick >= instrument.volumeEnvelope[e.point].tick) {
            e.tick = instrument.volumeEnvelope[e.point].tick - 1;
        }
    } else {
        setBothVolumes(channel, 0);
    }
}

// The frame a 9xx starts at, or false when it lies at or past the played region's end.
bool sampleOffsetStart(const Turn& t, const Sample* sample, std::uint32_t* start) {
    if (t.cell.effect != effectSampleOffset) {
        *start = 0;
        return true;
    }
    if (t.cell.parameter != 0) t.s.sampleOffsetMemory = t.cell.parameter;
    *start = std::uint32_t{t.s.sampleOffsetMemory} * 256;
    return std::uint64_t{*start} < std::uint64_t{sample->loopStart} + sample->loopLength;
}

enum class TriggerKind : std::uint8_t {
    cell,       // a row's note: 9xx and E5x apply
    retrigger,  // E9x, EDx, E90: from the start, no finetune command
};

// Starts a pattern note (1..96) with the instrument last named: its sample, relative note and
// finetune become the channel's, the period follows unless the real note is 0, and a real note
// outside 1..119 plays nothing. A new instrument number brings its sample's volume and panning
// and re-initialises.
void triggerNote(const Turn& t, int note, bool withInstrument, TriggerKind kind) {
    Channel* channel = t.channel;
    Ft2ChannelState& s = t.s;
    s.lastNote = static_cast<std::uint8_t>(note);
    const Instrument* instrument = instrumentNumbered(t.song, s.instrumentNumber);
    if (instrument == nullptr) {
        // An empty instrument slot cuts the note.
        s.sample = &silentSample;
        channel->pending = static_cast<std::uint8_t>((channel->pending & ~pendNoteStart) | pendStop);
        return;
    }
    const Sample* sample = sampleForNote(instrument, note);
    s.instrument = instrument;
    s.sample = sample;
    s.relativeNote = sample->relativeNote;
    s.finetune = sample->finetune;
    if (kind == TriggerKind::cell && isExtended(t.cell, subFinetune)) {
        s.finetune = static_cast<std::int16_t>(loNibble(t.cell.parameter) * 16 - 128);
    }
    const std::int32_t realNote = static_cast<std::int8_t>(static_cast<std::uint8_t>(note + s.relativeNote));
    if (realNote >= playableNotes || realNote < 0) {
        if (withInstrument) {
            resetVolumeAndPanning(channel);
            reinitialise(channel);
        }
        return;
    }
    if (realNote != 0) setPeriod(channel, ft2NotePeriod(t.linear, realNote, s.finetune));
    if (withInstrument) resetVolumeAndPanning(channel);
    std::uint32_t start = 0;
    const bool starts = kind == TriggerKind::cell ? sampleOffsetStart(t, sample, &start) : true;
    if (sample->data == nullptr || !starts) {
        channel->pending = static_cast<std::uint8_t>((channel->pending & ~pendNoteStart) | pendStop);
    } else {
        s.startOffset = start;
        channel->pending = static_cast<std::uint8_t>((channel->pending & ~pendStop) | pendNoteStart);
    }
    channel->pending |= pendVolume | pendPanning | pendFrequency;
    if (withInstrument) reinitialise(channel);
}

// Restarts the playing sample from its start, keeping key off and fade (multi retrigger).
void restartSample(Channel* channel) {
    Ft2ChannelState& s = channel->ft2;
    if (s.sample == nullptr || s.sample->data == nullptr) return;
    s.startOffset = 0;
    channel->pending = static_cast<std::uint8_t>((channel->pending & ~pendStop) | pendNoteStart);
}

// A tone portamento cell's note sets the target: the note with the playing sample's relative
// note at the channel's finetune; the direction follows from the period.
void setPortaTarget(const Turn& t, int note) {
    Ft2ChannelState& s = t.s;
    const std::int32_t realNote = static_cast<std::int8_t>(static_cast<std::uint8_t>(note + s.relativeNote));
    const std::int32_t index = ft2NoteIndex(realNote, s.finetune);
    if (index >= 0 && index < ft2PeriodTableSize) s.portaTarget = ft2NotePeriod(t.linear, realNote, s.finetune);
    if (s.portaTarget == s.realPeriod) {
        s.portaDirection = Ft2PortaDirection::none;
    } else if (s.portaTarget > s.realPeriod) {
        s.portaDirection = Ft2PortaDirection::down;
    } else {
        s.portaDirection = Ft2PortaDirection::up;
    }
}

void runTonePortamento(const Turn& t) {
    Ft2ChannelState& s = t.s;
    const std::int32_t speed = 4 * s.portaSpeed;
    if (s.portaDirection == Ft2PortaDirection::up) {
        const std::int32_t period = static_cast<std::int32_t>(s.realPeriod) - speed;
        if (period <= static_cast<std::int16_t>(s.portaTarget)) {
            s.realPeriod = s.portaTarget;
            s.portaDirection = Ft2PortaDirection::down;
        } else {
            s.realPeriod = static_cast<std::uint16_t>(period);
        }
    } else if (s.portaDirection == Ft2PortaDirection::down) {
        const std::int32_t period = static_cast<std::int32_t>(s.realPeriod) + speed;
        s.realPeriod = period >= s.portaTarget ? s.portaTarget : static_cast<std::uint16_t>(period);
    } else {
        return;
    }
    s.outPeriod = s.glissando != 0 ? nearestSemitonePeriod(t, s.realPeriod, 0) : s.realPeriod;
    t.channel->pending |= pendFrequency;
}

std::int32_t waveValue(std::uint8_t waveform, std::uint8_t position, std::uint8_t rampPosition) {
    const std::int32_t i = (position >> 2) & 31;
    switch (waveform & 3) {
    case 0: return sineTable[i];
    case 1: return rampPosition >= 128 ? 255 - 8 * i : 8 * i;
    default: return 255;
    }
}

void runVibrato(const Turn& t) {
    Ft2ChannelState& s = t.s;
    const std::int32_t d = (waveValue(s.waveControl & 3, s.vibratoPosition, s.vibratoPosition) * s.vibratoDepth) >> 5;
    s.outPeriod = static_cast<std::uint16_t>(s.vibratoPosition < 128 ? s.realPeriod + d : s.realPeriod - d);
    s.vibratoPosition = static_cast<std::uint8_t>(s.vibratoPosition + s.vibratoSpeed);
    t.channel->pending |= pendFrequency;
}

// The ramp's direction follows the vibrato's position, not the tremolo's, as in the tracker.
void runTremolo(const Turn& t) {
    Ft2ChannelState& s = t.s;
    const std::int32_t d =
        (waveValue((s.waveControl >> 4) & 3, s.tremoloPosition, s.vibratoPosition) * s.tremoloDepth) >> 6;
    s.outVolume = s.tremoloPosition < 128 ? std::min(s.realVolume + d, 64) : std::max(s.realVolume - d, 0);
    s.tremoloPosition = static_cast<std::uint8_t>(s.tremoloPosition + s.tremoloSpeed);
    t.channel->pending |= pendVolume;
}

void volumeSlide(const Turn& t, std::uint8_t parameter) {
    if (parameter != 0) t.s.volumeSlideMemory = parameter;
    const std::uint8_t speed = t.s.volumeSlideMemory;
    setBothVolumes(t.channel, hiNibble(speed) != 0 ? t.s.realVolume + hiNibble(speed)
                                                   : t.s.realVolume - loNibble(speed));
}

std::int32_t retriggerVolume(std::uint8_t mode, std::int32_t v) {
    switch (mode) {
    case 0x1: return v - 1;
    case 0x2: return v - 2;
    case 0x3: return v - 4;
    case 0x4: return v - 8;
    case 0x5: return v - 16;
    case 0x6: return (v >> 1) + (v >> 3) + (v >> 4);
    case 0x7: return v >> 1;
    case 0x9: return v + 1;
    case 0xA: return v + 2;
    case 0xB: return v + 4;
    case 0xC: return v + 8;
    case 0xD: return v + 16;
    case 0xE: return v + (v >> 1);
    case 0xF: return 2 * v;
    default: return v;
    }
}

bool setsVolume(std::uint8_t volumeColumn) { return volumeColumn >= 0x10 && volumeColumn <= 0x5F; }

std::int32_t volumeColumnVolume(std::uint8_t volumeColumn) { return std::min(volumeColumn - 0x10, 64); }

// Rxy's step: the interval counts ticks; each time it is reached the volume changes by x and the
// sample starts again (the volume column's set volume or panning applies again on top).
void runMultiRetrigger(const Turn& t) {
    Ft2ChannelState& s = t.s;
    const std::int32_t count = s.retrigCounter + 1;
    if (count < s.retrigInterval) {
        s.retrigCounter = static_cast<std::uint8_t>(count);
        return;
    }
    s.retrigCounter = 0;
    setBothVolumes(t.channel, retriggerVolume(s.retrigVolumeMode, s.realVolume));
    if (setsVolume(t.cell.volume)) setBothVolumes(t.channel, volumeColumnVolume(t.cell.volume));
    if (hiNibble(t.cell.volume) == 0xC) setPanning(t.channel, loNibble(t.cell.volume) * 16);
    restartSample(t.channel);
}

void runTremor(const Turn& t) {
    Ft2ChannelState& s = t.s;
    if (t.cell.parameter != 0) s.tremorMemory = t.cell.parameter;
    s.tremorCounter -= 1;
    if (s.tremorCounter < 0) {
        s.tremorOn = s.tremorOn != 0 ? 0 : 1;
        s.tremorCounter = s.tremorOn != 0 ? hiNibble(s.tremorMemory) : loNibble(s.tremorMemory);
    }
    s.outVolume = s.tremorOn != 0 ? s.realVolume : 0;
    t.channel->pending |= pendVolume;
}

void runArpeggio(const Turn& t) {
    const std::uint8_t step = arpeggioTable[static_cast<std::uint32_t>(t.song->speed - t.tick) & 31];
    const std::int32_t semitones = step == 0 ? 0 : step == 1 ? hiNibble(t.cell.parameter) : loNibble(t.cell.parameter);
    t.s.outPeriod = semitones == 0 ? t.s.realPeriod : nearestSemitonePeriod(t, t.s.realPeriod, semitones);
    t.channel->pending |= pendFrequency;
}

// An envelope's value as the tracker holds it: 16 bits, whose high byte (the whole steps) is read
// as 0..64, a byte of 65..160 as 64 and one above as 0; a value below 0 is 0. Points above 64
// (a file's values are 16 bits) would otherwise carry the value, and the panning worked out
// from it, past 32 bits.
std::int32_t heldEnvelopeValue(std::int64_t value) {
    if (value < 0) return 0;
    const auto held = static_cast<std::int32_t>(value & 0xFFFF);
    const std::int32_t high = held >> 8;
    if (high > 64) return high <= 160 ? 64 * envelopeUnit : 0;
    return held;
}

// Lxx: the volume envelope moves to the tick, so that this tick's step lands on it.
void setEnvelopePosition(Ft2Envelope& e, const EnvelopePoint* points, int pointCount, std::int32_t position) {
    const int n = std::clamp(pointCount, 0, fileEnvelopePoints);
    if (n == 0) return;
    e.tick = position - 1;
    int p = 0;
    while (p < n && points[p].tick < position) ++p;
    if (p >= n) {
        e.point = n - 1;
        e.value = points[n - 1].value * envelopeUnit;
        e.delta = 0;
        return;
    }
    e.point = p;
    if (p == 0) {
        e.value = points[0].value * envelopeUnit;
        e.delta = 0;
        return;
    }
    const std::int32_t dx = points[p].tick - points[p - 1].tick;
    e.delta = dx > 0 ? (points[p].value - points[p - 1].value) * envelopeUnit / dx : 0;
    e.value = heldEnvelopeValue(std::int64_t{points[p - 1].value} * envelopeUnit +
                                std::int64_t{e.delta} * (position - 1 - points[p - 1].tick));
}

// The row's note and instrument (the delayed note of EDx comes later; E90 and the delay take
// the plain path, without portamento or K00).
void rowNote(const Turn& t) {
    Channel* channel = t.channel;
    Ft2ChannelState& s = t.s;
    const PatternCell& cell = t.cell;
    int note = cell.note == keyOffNote ? keyOffNote : (cell.note <= highestNote ? cell.note : 0);
    const bool withInstrument = cell.instrument != 0;
    const bool volumePorta = hiNibble(cell.volume) == 0xF;
    const bool portaCell = volumePorta || cell.effect == effectTonePorta || cell.effect == effectTonePortaVolumeSlide;
    const bool retriggerCell = cell.effect == effectExtended && cell.parameter == 0x90;
    if (withInstrument) s.instrumentNumber = cell.instrument;

    if (retriggerCell) {
        if (note == 0) note = s.lastNote;
    } else if (cell.effect == effectKeyOff && cell.parameter == 0 && !volumePorta) {
        // K00: key off, and the note is dropped; an instrument number still resets.
        keyOff(channel);
        if (withInstrument) resetVolumeAndPanning(channel);
        return;
    } else if (portaCell) {
        if (note == keyOffNote) {
            keyOff(channel);
            if (withInstrument) resetVolumeAndPanning(channel);
            return;
        }
        if (note != 0) setPortaTarget(t, note);
        if (withInstrument) {
            resetVolumeAndPanning(channel);
            reinitialise(channel);
        }
        return;
    }
    if (note == keyOffNote) {
        keyOff(channel);
        if (withInstrument) resetVolumeAndPanning(channel);
        return;
    }
    if (note == 0) {
        // An instrument alone: the playing sample's volume and panning, the playing instrument
        // re-initialised.
        if (withInstrument) {
            resetVolumeAndPanning(channel);
            reinitialise(channel);
        }
        return;
    }
    triggerNote(t, note, withInstrument, retriggerCell ? TriggerKind::retrigger : TriggerKind::cell);
}

void volumeColumnFirst(const Turn& t) {
    const std::uint8_t v = t.cell.volume;
    const std::uint8_t x = loNibble(v);
    if (setsVolume(v)) {
        setBothVolumes(t.channel, volumeColumnVolume(v));
        return;
    }
    switch (hiNibble(v)) {
    case 0x8: if (x != 0) setBothVolumes(t.channel, t.s.realVolume - x); break;
    case 0x9: if (x != 0) setBothVolumes(t.channel, t.s.realVolume + x); break;
    case 0xA: if (x != 0) t.s.vibratoSpeed = static_cast<std::uint8_t>(4 * x); break;
    case 0xC: setPanning(t.channel, x * 16); break;
    case 0xF: if (x != 0) t.s.portaSpeed = static_cast<std::uint8_t>(16 * x); break;
    default: break;
    }
}

void volumeColumnLater(const Turn& t) {
    const std::uint8_t v = t.cell.volume;
    const std::uint8_t x = loNibble(v);
    switch (hiNibble(v)) {
    case 0x6: if (x != 0) setBothVolumes(t.channel, t.s.realVolume - x); break;
    case 0x7: if (x != 0) setBothVolumes(t.channel, t.s.realVolume + x); break;
    case 0xB:
        if (x != 0) t.s.vibratoDepth = x;
        runVibrato(t);
        break;
    case 0xD:
        // D0 sets the panning to 0 on every later tick, as the tracker does.
        setPanning(t.channel, x == 0 ? 0 : t.s.outPanning - x);
        break;
    case 0xE: if (x != 0) setPanning(t.channel, t.s.outPanning + x); break;
    case 0xF: runTonePortamento(t); break;
    default: break;
    }
}

void patternLoop(const Turn& t, std::uint8_t x) {
    Ft2ChannelState& s = t.s;
    if (x == 0) {
        s.loopRow = static_cast<std::uint16_t>(t.song->currentRow);
        return;
    }
    if (s.loopCount == 0) {
        s.loopCount = x;
    } else {
        s.loopCount -= 1;
        if (s.loopCount == 0) return;
    }
    t.player.ft2BreakRow = s.loopRow;
    t.flow->loopJump = true;
}

// The effects that decide where the song goes and how long its rows are: the only ones the dry
// run carries out.
void rowFlowEffect(const Turn& t) {
    const PatternCell& cell = t.cell;
    Song* song = t.song;
    switch (cell.effect) {
    case effectPositionJump:
        t.flow->jumpOrder = cell.parameter < song->songLength ? cell.parameter : 0;
        t.player.ft2BreakRow = 0;
        t.flow->jump = true;
        break;
    case effectPatternBreak: {
        const int row = hiNibble(cell.parameter) * 10 + loNibble(cell.parameter);
        t.player.ft2BreakRow = row > 63 ? 0 : row;
        t.flow->jump = true;
        break;
    }
    case effectSpeedOrTempo:
        if (cell.parameter < 32) {
            // F00 leaves the tracker's tick counter to wrap: every row lasts 65536 ticks.
            song->speed = cell.parameter == 0 ? 65536 : cell.parameter;
        } else {
            setSongTempo(t.player, cell.parameter);
        }
        break;
    case effectExtended:
        if (hiNibble(cell.parameter) == subPatternLoop) patternLoop(t, loNibble(cell.parameter));
        if (hiNibble(cell.parameter) == subPatternDelay) t.flow->passes = loNibble(cell.parameter) + 1;
        break;
    default:
        break;
    }
}

void extendedFirst(const Turn& t) {
    Ft2ChannelState& s = t.s;
    const std::uint8_t x = loNibble(t.cell.parameter);
    switch (hiNibble(t.cell.parameter)) {
    case subPortaUp:
        if (x != 0) s.finePortaUpMemory = x;
        setPeriod(t.channel, slideUp(s.realPeriod, 4 * s.finePortaUpMemory));
        break;
    case subPortaDown:
        if (x != 0) s.finePortaDownMemory = x;
        setPeriod(t.channel, slideDown(s.realPeriod, 4 * s.finePortaDownMemory));
        break;
    case subGlissando: s.glissando = x != 0 ? 1 : 0; break;
    case subVibratoControl: s.waveControl = static_cast<std::uint8_t>((s.waveControl & 0xF0) | x); break;
    case subTremoloControl: s.waveControl = static_cast<std::uint8_t>((s.waveControl & 0x0F) | (x << 4)); break;
    case subFineVolumeUp:
        if (x != 0) s.fineVolumeUpMemory = x;
        setBothVolumes(t.channel, s.realVolume + s.fineVolumeUpMemory);
        break;
    case subFineVolumeDown:
        if (x != 0) s.fineVolumeDownMemory = x;
        setBothVolumes(t.channel, s.realVolume - s.fineVolumeDownMemory);
        break;
    case subNoteCut:
        if (x == 0) setBothVolumes(t.channel, 0);
        break;
    default:
        break;
    }
}

void effectFirst(const Turn& t) {
    const PatternCell& cell = t.cell;
    Ft2ChannelState& s = t.s;
    switch (cell.effect) {
    case effectTonePorta:
        // With a portamento in the volume column that column's speed rules the row.
        if (cell.parameter != 0 && hiNibble(cell.volume) != 0xF) s.portaSpeed = cell.parameter;
        break;
    case effectSetPanning: setPanning(t.channel, cell.parameter); break;
    case effectSetVolume: setBothVolumes(t.channel, cell.parameter); break;
    case effectExtended: extendedFirst(t); break;
    case effectGlobalVolume:
        *t.globalVolume = std::min<std::int32_t>(cell.parameter, 64);
        break;
    case effectEnvelopePosition: {
        const Instrument& instrument = playingInstrument(s);
        if ((instrument.volumeEnvelopeFlags & envelopeOn) != 0) {
            setEnvelopePosition(s.volumeEnvelope, instrument.volumeEnvelope, instrument.volumePointCount,
                                cell.parameter);
            // The panning envelope follows only when the volume envelope's sustain is on.
            if ((instrument.volumeEnvelopeFlags & envelopeSustainOn) != 0) {
                setEnvelopePosition(s.panningEnvelope, instrument.panningEnvelope, instrument.panningPointCount,
                                    cell.parameter);
            }
        }
        break;
    }
    case effectRetrigger:
        if (loNibble(cell.parameter) != 0) s.retrigInterval = loNibble(cell.parameter);
        if (hiNibble(cell.parameter) != 0) s.retrigVolumeMode = hiNibble(cell.parameter);
        // On the first tick only when the volume column left nothing behind.
        if (cell.volume == 0 || cell.volume == 0x10 || cell.volume == 0xC0) runMultiRetrigger(t);
        break;
    case effectExtraFinePorta: {
        const std::uint8_t x = loNibble(cell.parameter);
        if (hiNibble(cell.parameter) == 1) {
            if (x != 0) s.extraFineUpMemory = x;
            setPeriod(t.channel, slideUp(s.realPeriod, s.extraFineUpMemory));
        } else if (hiNibble(cell.parameter) == 2) {
            if (x != 0) s.extraFineDownMemory = x;
            setPeriod(t.channel, slideDown(s.realPeriod, s.extraFineDownMemory));
        }
        break;
    }
    default:
        break;
    }
}

// EDx's tick: the cell's note (or the last one) starts, an instrument number resets volume and
// panning, the instrument is re-initialised and only the volume column's set volume and set
// panning apply.
void delayedNote(const Turn& t) {
    Channel* channel = t.channel;
    const PatternCell& cell = t.cell;
    const int note = cell.note == 0 ? t.s.lastNote : cell.note;
    if (note == keyOffNote) {
        keyOff(channel);
    } else if (note >= 1 && note <= highestNote) {
        triggerNote(t, note, false, TriggerKind::retrigger);
    }
    if (cell.instrument != 0) resetVolumeAndPanning(channel);
    reinitialise(channel);
    if (setsVolume(cell.volume)) setBothVolumes(channel, volumeColumnVolume(cell.volume));
    if (hiNibble(cell.volume) == 0xC) {
        t.s.outPanning = loNibble(cell.volume) * 16;
        // After a key off without an instrument the panning is stored but not heard yet.
        if (!(note == keyOffNote && cell.instrument == 0)) channel->pending |= pendPanning;
    }
}

void extendedLater(const Turn& t) {
    const std::uint8_t x = loNibble(t.cell.parameter);
    switch (hiNibble(t.cell.parameter)) {
    case subRetrigger:
        // E90 acts on the row's first tick only, as a plain trigger; a repeat does not restart it.
        if (x != 0 && t.tick % x == 0) {
            if (t.s.lastNote != 0) triggerNote(t, t.s.lastNote, false, TriggerKind::retrigger);
            reinitialise(t.channel);
        }
        break;
    case subNoteCut:
        if (t.tick == x) setBothVolumes(t.channel, 0);
        break;
    case subNoteDelay:
        if (t.tick == x) delayedNote(t);
        break;
    default:
        break;
    }
}

void effectLater(const Turn& t) {
    const PatternCell& cell = t.cell;
    Ft2ChannelState& s = t.s;
    const std::uint8_t p = cell.parameter;
    switch (cell.effect) {
    case effectArpeggio:
        if (p != 0) runArpeggio(t);
        break;
    case effectPortaUp:
        if (p != 0) s.portaUpMemory = p;
        setPeriod(t.channel, slideUp(s.realPeriod, 4 * s.portaUpMemory));
        break;
    case effectPortaDown:
        if (p != 0) s.portaDownMemory = p;
        setPeriod(t.channel, slideDown(s.realPeriod, 4 * s.portaDownMemory));
        break;
    case effectTonePorta: runTonePortamento(t); break;
    case effectVibrato:
        if (hiNibble(p) != 0) s.vibratoSpeed = static_cast<std::uint8_t>(4 * hiNibble(p));
        if (loNibble(p) != 0) s.vibratoDepth = loNibble(p);
        runVibrato(t);
        break;
    case effectTonePortaVolumeSlide:
        runTonePortamento(t);
        volumeSlide(t, p);
        break;
    case effectVibratoVolumeSlide:
        runVibrato(t);
        volumeSlide(t, p);
        break;
    case effectTremolo:
        if (hiNibble(p) != 0) s.tremoloSpeed = static_cast<std::uint8_t>(4 * hiNibble(p));
        if (loNibble(p) != 0) s.tremoloDepth = loNibble(p);
        runTremolo(t);
        break;
    case effectVolumeSlide: volumeSlide(t, p); break;
    case effectExtended: extendedLater(t); break;
    case effectGlobalVolumeSlide: {
        if (p != 0) s.globalVolumeSlideMemory = p;
        const std::uint8_t speed = s.globalVolumeSlideMemory;
        *t.globalVolume = std::clamp(
            hiNibble(speed) != 0 ? t.song->globalVolume + hiNibble(speed) : t.song->globalVolume - loNibble(speed), 0,
            64);
        break;
    }
    case effectKeyOff:
        if (t.tick == (p & 31)) keyOff(t.channel);
        break;
    case effectPanningSlide:
        if (p != 0) s.panningSlideMemory = p;
        setPanning(t.channel, hiNibble(s.panningSlideMemory) == 0 ? s.outPanning - loNibble(s.panningSlideMemory)
                                                                  : s.outPanning + hiNibble(s.panningSlideMemory));
        break;
    case effectRetrigger: runMultiRetrigger(t); break;
    case effectTremor: runTremor(t); break;
    default:
        break;
    }
}

// One envelope's step of the tick; the value is held to 0..64 as the tracker reads its byte.
void stepEnvelope(Ft2Envelope& e, const EnvelopePoint* points, int pointCount, std::uint8_t flags, int sustain,
                  int loopStart, int loopEnd, bool keyOffSet) {
    const int n = std::clamp(pointCount, 0, fileEnvelopePoints);
    if (n == 0) return;
    e.tick += 1;
    int p = std::clamp(e.point, 0, n - 1);
    if (e.tick == points[p].tick) {
        e.value = points[p].value * envelopeUnit;
        const bool sustainOn = (flags & envelopeSustainOn) != 0;
        if ((flags & envelopeLoopOn) != 0 && p == loopEnd && !(sustainOn && p == sustain && keyOffSet) &&
            loopStart >= 0 && loopStart < n) {
            p = loopStart;
            e.tick = points[p].tick;
            e.value = points[p].value * envelopeUnit;
        }
        if (p + 1 < n) {
            if (sustainOn && !keyOffSet && p == sustain) {
                e.delta = 0;
            } else {
                const std::int32_t dx = points[p + 1].tick - points[p].tick;
                e.delta = dx > 0 ? (points[p + 1].value - points[p].value) * envelopeUnit / dx : 0;
                p += 1;
            }
        } else {
            e.delta = 0;
        }
        e.point = p;
    } else {
        e.value += e.delta;
    }
    e.value = heldEnvelopeValue(e.value);
}

std::int32_t autoVibratoWave(std::uint8_t type, std::uint8_t position) {
    switch (type) {
    case 0: {
        // Worked out once: a busy module at a fast tempo asks for it on every channel's tick.
        static const auto sine = [] {
            std::array<std::int8_t, 256> values{};
            for (int i = 0; i < 256; ++i)
                values[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(
                    std::lround(64.0 * std::sin(-2.0 * 3.14159265358979323846 * i / 256.0)));
            return values;
        }();
        return sine[position];
    }
    case 1: return position > 127 ? 64 : -64;
    case 2: return (((position >> 1) + 64) & 127) - 64;
    case 3: return ((64 - (position >> 1)) & 127) - 64;
    default: return 0;
    }
}

// The end of every channel's tick: the envelopes, the instrument vibrato and the panning heard.
void finishTick(Channel* channel) {
    Ft2ChannelState& s = channel->ft2;
    const Instrument& instrument = playingInstrument(s);
    const bool keyOffSet = s.keyOff != 0;
    if ((instrument.volumeEnvelopeFlags & envelopeOn) != 0) {
        stepEnvelope(s.volumeEnvelope, instrument.volumeEnvelope, instrument.volumePointCount,
                     instrument.volumeEnvelopeFlags, instrument.volumeSustain, instrument.volumeLoopStart,
                     instrument.volumeLoopEnd, keyOffSet);
        channel->pending |= pendVolume;
    } else {
        s.volumeEnvelope.value = 64 * envelopeUnit;
    }
    if ((instrument.panningEnvelopeFlags & envelopeOn) != 0) {
        stepEnvelope(s.panningEnvelope, instrument.panningEnvelope, instrument.panningPointCount,
                     instrument.panningEnvelopeFlags, instrument.panningSustain, instrument.panningLoopStart,
                     instrument.panningLoopEnd, keyOffSet);
        channel->pending |= pendPanning;
    } else {
        s.panningEnvelope.value = 32 * envelopeUnit;
    }
    const std::int32_t reach = (128 - std::abs(s.outPanning - 128)) * 8;
    s.finalPanning = (s.outPanning + (((s.panningEnvelope.value - 8192) * reach) >> 16)) & 0xFF;
    if (s.autoVibratoDepth > 0) {
        std::int32_t amplitude = s.autoVibratoAmplitude;
        if (s.autoVibratoStep > 0) {
            if (keyOffSet) {
                amplitude = s.autoVibratoStep;
            } else {
                s.autoVibratoAmplitude += s.autoVibratoStep;
                if ((s.autoVibratoAmplitude >> 8) > s.autoVibratoDepth) {
                    s.autoVibratoAmplitude = s.autoVibratoDepth * 256;
                    s.autoVibratoStep = 0;
                }
                amplitude = s.autoVibratoAmplitude;
            }
        }
        s.autoVibratoPosition = static_cast<std::uint8_t>(s.autoVibratoPosition + s.autoVibratoRate);
        s.autoVibratoDelta = (autoVibratoWave(s.autoVibratoType, s.autoVibratoPosition) * amplitude) >> 14;
        channel->pending |= pendFrequency;
    } else {
        s.autoVibratoDelta = 0;
    }
}

// After key off the fade-out level drops once per tick; the voice hears each level from the tick
// after the step that made it, so the key off's own tick still sounds in full.
void stepFadeOut(Channel* channel) {
    Ft2ChannelState& s = channel->ft2;
    if (s.keyOff != 0 && s.fadeSpeed != 0 && s.fade > 0) {
        s.fade = std::max(s.fade - s.fadeSpeed, 0);
        channel->pending |= pendVolume;
    }
}

// G and H change the global volume once their own channel has taken its voice update: that
// channel and those before it hear the new value at their next volume change, those after it on
// this tick.
void applyGlobalVolume(Song* song, const Turn& t) {
    if (t.globalVolume != nullptr && *t.globalVolume >= 0) song->globalVolume = *t.globalVolume;
}

void rowChannel(Player& player, Channel* channel, const PatternCell& cell, RowFlow* flow) {
    Song* song = player.song;
    Ft2ChannelState& s = channel->ft2;
    std::int32_t globalVolume = -1;
    const Turn t{player, song, channel, s, cell, 0, flow, (song->flags & linearFrequencyTable) != 0, &globalVolume};
    // The vibrato's detune ends with a row that does not go on with it; an arpeggio's always.
    const bool vibratoBefore = s.previousEffect == effectVibrato || s.previousEffect == effectVibratoVolumeSlide;
    const bool vibratoNow = cell.effect == effectVibrato || cell.effect == effectVibratoVolumeSlide;
    if ((vibratoBefore && !vibratoNow) || (s.previousEffect == effectArpeggio && s.previousParameter != 0)) {
        s.outPeriod = s.realPeriod;
        channel->pending |= pendFrequency;
    }
    s.previousEffect = cell.effect;
    s.previousParameter = cell.parameter;

    if (isExtended(cell, subNoteDelay) && loNibble(cell.parameter) != 0) {
        // The delayed cell is skipped on this tick; only its instrument number is taken.
        if (cell.instrument != 0) s.instrumentNumber = cell.instrument;
    } else {
        rowNote(t);
        volumeColumnFirst(t);
        effectFirst(t);
    }
    rowFlowEffect(t);
    finishTick(channel);
    updateVoice(player, channel, s.sample);
    stepFadeOut(channel);
    applyGlobalVolume(song, t);
}

// The position after the row: each pass of it (one, or x + 1 with EEx) ends as the tracker ends
// a row, the first with the row's jumps. The repeats of a delayed row that jumped play in the
// target's place, so the row after the target is read next. A row that stays in its order
// leaves no next order (-1), as the default rules leave it: only a row that enters an order (a
// jump, a break, the pattern's end) names one, which is what a dry run of the song keeps its
// saved states at and what lets it take the plain rows between in one step.
void advancePosition(Player& player, RowFlow& flow) {
    Song* song = player.song;
    const std::int32_t passes = std::max(flow.passes, 1);
    std::int32_t order = song->currentOrder;
    std::int32_t row = song->currentRow;
    bool entersOrder = false;
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        row += 1;
        if (pass + 1 < passes) row -= 1;
        if (flow.loopJump) {
            flow.loopJump = false;
            row = player.ft2BreakRow;
        }
        if (row >= patternRowsAt(song, order) || flow.jump) {
            row = player.ft2BreakRow;
            player.ft2BreakRow = 0;
            order = flow.jumpOrder >= 0 ? flow.jumpOrder : order + 1;
            if (order >= song->songLength) {
                order = song->restartPosition >= 0 && song->restartPosition < song->songLength ? song->restartPosition : 0;
            }
            flow.jump = false;
            flow.jumpOrder = -1;
            entersOrder = true;
        }
    }
    song->nextOrder = entersOrder ? order : -1;
    song->nextRow = row;
    song->patternDelay = (passes - 1) * song->speed;
}

}  // namespace

void processRowFt2(Player& player) {
    Song* song = player.song;
    const int count = processedChannelCount(song);
    if (count == 0 || player.channels[0].ft2.begun == 0) player.ft2BreakRow = 0;
    RowFlow flow;
    const PatternCell* cells = currentRowCells(song);
    for (int i = 0; i < count; ++i) {
        Channel* channel = &player.channels[i];
        channel->ft2.begun = 1;
        if (player.dryRun) {
            const Turn t{player, song, channel, channel->ft2, cells[i], 0, &flow, false, nullptr};
            rowFlowEffect(t);
        } else {
            rowChannel(player, channel, cells[i], &flow);
        }
    }
    advancePosition(player, flow);
}

void processTickFt2(Player& player) {
    Song* song = player.song;
    const PatternCell* cells = currentRowCells(song);
    const int count = processedChannelCount(song);
    const std::int32_t tick = song->speed > 0 ? song->tick % song->speed : song->tick;
    const bool linear = (song->flags & linearFrequencyTable) != 0;
    for (int i = 0; i < count; ++i) {
        Channel* channel = &player.channels[i];
        std::int32_t globalVolume = -1;
        const Turn t{player, song, channel, channel->ft2, cells[i], tick, nullptr, linear, &globalVolume};
        volumeColumnLater(t);
        effectLater(t);
        finishTick(channel);
        updateVoice(player, channel, channel->ft2.sample);
        stepFadeOut(channel);
        applyGlobalVolume(song, t);
    }
}

}  // namespace duskwind
