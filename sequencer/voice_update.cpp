// Periods, frequencies and 32.32 steps, and updateVoice: the only place where the sequencer
// writes the mixer's voices. Runs only inside tickSong, between mixing spans.
#include "sequencer/voice_update.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sequencer/arithmetic.h"

namespace duskwind {

namespace {

// The single-precision values of 1/12 and 1/768; the products with them are taken in double.
constexpr float oneTwelfth = 1.0f / 12.0f;
constexpr float oneOver768 = 1.0f / 768.0f;
// 255 / 2^35 in single precision (exact): scales the four volume factors to a gain of 0..127.
constexpr float volumeScale = 255.0f / 34359738368.0f;
constexpr std::int64_t amigaClock = 14317056;
constexpr std::int32_t lowestFrequency = 100;
constexpr std::int32_t largestInt32 = std::numeric_limits<std::int32_t>::max();

// Truncates a non-negative double toward zero, limited first to what a signed 32-bit value holds.
std::int32_t truncatePositive(double value) {
    return static_cast<std::int32_t>(std::min(value, static_cast<double>(largestInt32)));
}

// The Amiga period of note k above the lowest: 13.375 * 2^(k/12), truncated.
std::int32_t amigaPowerPeriod(std::int32_t k) {
    return truncatePositive(13.375 * std::pow(2.0, static_cast<double>(k) * static_cast<double>(oneTwelfth)));
}

// The k that real notes give (132 - note for notes of -128..255, and the neighbours the finetune
// reads) are worked out once, by the same libm calls, into an immutable table built on first use
// (a thread-safe initialisation); any other k still calls pow.
constexpr std::int32_t lowestTableK = -128;
constexpr std::int32_t tableKs = 512;

std::int64_t amigaTablePeriod(std::int32_t k) {
    static const auto table = [] {
        std::array<std::int32_t, tableKs> periods{};
        for (std::int32_t i = 0; i < tableKs; ++i) periods[static_cast<std::size_t>(i)] = amigaPowerPeriod(lowestTableK + i);
        return periods;
    }();
    const std::int64_t index = std::int64_t{k} - lowestTableK;
    if (index < 0 || index >= tableKs) return amigaPowerPeriod(k);
    return table[static_cast<std::size_t>(index)];
}

std::int32_t clampVolume(std::int64_t value) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 64)); }

void setGains(Voice& voice) {
    voice.leftGain = static_cast<std::uint8_t>(voice.gainVolume * voice.gainPanning / 255);
    voice.rightGain = static_cast<std::uint8_t>((255 - voice.gainPanning) * voice.gainVolume / 255);
}

void startNote(Voice& voice, const Sample* sample) {
    voice.sample = sample;
    if (std::uint64_t{voice.startOffset} >= std::uint64_t{sample->loopStart} + sample->loopLength)
        voice.startOffset = 0;
    voice.position = static_cast<std::int32_t>(voice.startOffset);
    voice.positionFraction = 0;
    voice.startOffset = 0;
    voice.direction = voiceForward;
}

// Each factor is held to its range first: a volume above 64 (effect C, a sample's stored
// volume), an envelope point above 64 or a negative sum would otherwise leave the 8-bit gains'
// 0..127. Within the ranges this is the exact integer quotient of the product by 2^35 / 255.
void pushVolume(Voice& voice, const Channel& channel, const Song& song) {
    const double product = static_cast<double>(clampVolume(std::int64_t{channel.volume} + channel.volumeDelta)) *
                           static_cast<double>(clampVolume(channel.volumeEnvelopeState.value)) *
                           static_cast<double>(std::clamp(channel.fadeoutLevel, 0, 65536)) *
                           static_cast<double>(clampVolume(song.globalVolume));
    const std::int32_t volume = static_cast<std::int32_t>(product * static_cast<double>(volumeScale));
    voice.volume = volume;
    voice.gainVolume = volume;
    setGains(voice);
}

void pushPanning(Voice& voice, const Channel& channel) {
    const std::int64_t p = channel.panning;
    const std::int64_t reach = (128 - std::llabs(p - 128)) / 32;
    const std::int64_t envelope = channel.panningEnvelopeState.value;
    const std::int64_t pan = std::clamp<std::int64_t>(p + reach * (envelope - 32), 0, 255);
    voice.panning = static_cast<std::int32_t>(pan);
    voice.gainPanning = static_cast<std::int32_t>(pan);
    setGains(voice);
}

// The memo's slot for a key: the top bits of the key times 2^64 / golden ratio. Keys that vibrato,
// slides and notes give differ by multiples of small powers of two, which the key's low bits
// alone would crowd into a few slots.
std::size_t memoSlot(std::int64_t key) {
    static_assert(std::has_single_bit(static_cast<unsigned>(frequencyMemoSize)));
    constexpr int slotBits = std::countr_zero(static_cast<unsigned>(frequencyMemoSize));
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
}

void pushFrequency(Player& player, Voice& voice, std::int64_t periodSum, std::int64_t linearOffset, bool linear) {
    const std::int32_t mixRate = player.mixRate;
    // The memo keeps a pow call and a 64-bit division off most ticks of vibrato.
    const std::int64_t key = linear ? 2 * linearOffset + 1 : 2 * periodSum;
    FrequencyMemoEntry& memo = player.frequencyMemo[memoSlot(key)];
    if (memo.rate == mixRate && mixRate >= 1 && memo.key == key) {
        voice.frequency = memo.frequency;
        voice.step = memo.step;
        voice.stepFraction = memo.stepFraction;
        return;
    }
    std::int32_t frequency;
    if (linear) {
        // A linear period driven far below zero (effect X has no limit) would overflow the
        // frequency: it is held at the largest signed 32-bit value before the conversion.
        const double exponent = static_cast<double>(linearOffset) * static_cast<double>(oneOver768);
        frequency = truncatePositive(8363.0 * std::pow(2.0, exponent));
    } else {
        frequency = static_cast<std::int32_t>(amigaClock / periodSum);
    }
    voice.frequency = frequency;
    if (mixRate < 1) return;  // no output rate yet: nothing to step against
    const std::uint32_t floored = static_cast<std::uint32_t>(std::max(frequency, lowestFrequency));
    const std::uint32_t rate = static_cast<std::uint32_t>(mixRate);
    // With floored = q * rate + m: floor(floored * 2^32 / rate) = q * 2^32 + floor(m * 2^32 / rate),
    // the second term below 2^32, so one division gives both the step (q) and its fraction.
    const std::uint64_t step = (std::uint64_t{floored} << 32) / rate;
    voice.step = static_cast<std::int32_t>(step >> 32);
    voice.stepFraction = static_cast<std::uint32_t>(step);
    memo = {key, mixRate, frequency, voice.step, voice.stepFraction};
}

// The embedder's side of a voice update: the notes each channel starts are counted, and the
// gains the song just set are kept, the targets being those scaled by the channel's gain where
// the embedder gave one.
void countNoteStart(Player& player, const Channel& channel) {
    if (channel.voiceIndex >= 0 && channel.voiceIndex < channelTableSize) ++player.noteStarts[channel.voiceIndex];
}

void keepSongGains(const Player& player, const Channel& channel, Voice& voice, std::uint8_t pending) {
    voice.songLeftGain = voice.leftGain;
    voice.songRightGain = voice.rightGain;
    const std::uint32_t gain = channelGainOf(player, channel.voiceIndex);
    if (gain != fullChannelGain) {
        applyChannelGain(voice, gain);
        silenceMutedVoice(voice, (pending & pendNoteStart) != 0);
    }
}

// FT2's pan law: a channel at panning p (0 left, 255 right) sends sqrt((256 - p) / 256) of its
// volume to the left and sqrt(p / 256) to the right, each rounded to 1/65536.
double ft2PanGain(std::int32_t n) {
    static const auto table = [] {
        std::array<double, 257> gains{};
        for (int i = 0; i <= 256; ++i)
            gains[static_cast<std::size_t>(i)] = std::round(65536.0 * std::sqrt(i / 256.0)) / 65536.0;
        return gains;
    }();
    return table[static_cast<std::size_t>(std::clamp(n, 0, 256))];
}

// The trackers that mix a channel's sides in proportion to its panning, (256 - p) and p over 256,
// and start each note at full gain. A file whose tracker name begins with one of these was written
// and heard there, so the FT2 mode mixes it so; so is a file that gives FT2's name but holds an
// instrument header FT2 never writes (another writer borrowing the name). Every other file (FT2's
// own, and files saved for FT2's playback under other names) takes FT2's square-root law and
// ramps each note in from silence.
constexpr const char* linearPanTrackers[] = {"MilkyTracker", "rst's SoundTracker", "Sk@le Tracker", "MadTracker"};
constexpr const char* ft2TrackerName = "FastTracker";

// The centre's share under FT2's law, sqrt(1/2) rounded as its table is: the linear law meets it
// there, so a centred channel sounds at one level (and one gain resolution) under either law.
const double linearPanCentre = std::round(65536.0 * std::sqrt(0.5)) / 65536.0;

bool namedAs(const Song& song, const char* name) {
    return std::strncmp(song.trackerName, name, std::strlen(name)) == 0;
}

bool linearTrackerMixing(const Song& song) {
    for (const char* name : linearPanTrackers) {
        if (namedAs(song, name)) return true;
    }
    return song.longEmptyInstrumentHeader != 0 && namedAs(song, ft2TrackerName);
}

// Under FT2's rules a gain of 1 (volume 64 at a hard side, every factor full) is 127.5 of the
// mixer's 1/255 steps, as the default rules' full volume is, so both modes mix at one level.
constexpr double ft2FullGain = 127.5;

std::uint8_t ft2Gain(double value) {
    return static_cast<std::uint8_t>(std::clamp(value * ft2FullGain + 0.5, 0.0, 255.0));
}

// The volume envelope counts in whole steps of its 0..64 scale, as the tracker reads it; its
// fraction only carries the slope. A volume change alone keeps the panning the voice last heard:
// a panning stored without its change bit stays unheard until the next panning change.
void pushFt2Gains(Voice& voice, const Channel& channel, const Song& song, bool panningChanged) {
    const Ft2ChannelState& s = channel.ft2;
    const double volume = std::clamp(s.outVolume, 0, 64) / 64.0 *
                          std::clamp(s.volumeEnvelope.value >> 8, 0, 64) / 64.0 *
                          std::clamp(s.fade, 0, 65536) / 65536.0 * std::clamp(song.globalVolume, 0, 64) / 64.0;
    const std::int32_t pan = std::clamp(panningChanged ? s.finalPanning : voice.gainPanning, 0, 255);
    voice.volume = static_cast<std::int32_t>(volume * 127.0 + 0.5);
    voice.gainVolume = voice.volume;
    voice.panning = pan;
    voice.gainPanning = pan;
    if (linearTrackerMixing(song)) {
        voice.leftGain = ft2Gain(volume * (256 - pan) / 128.0 * linearPanCentre);
        voice.rightGain = ft2Gain(volume * pan / 128.0 * linearPanCentre);
    } else {
        voice.leftGain = ft2Gain(volume * ft2PanGain(256 - pan));
        voice.rightGain = ft2Gain(volume * ft2PanGain(pan));
    }
}

// The step of a frequency in Hz, in 32.32 frames per output frame; held below 2^31 Hz so that the
// mixer's position arithmetic keeps its room.
void pushFt2Frequency(Player& player, Voice& voice, double frequency) {
    frequency = std::clamp(frequency, 0.0, static_cast<double>(largestInt32));
    voice.frequency = static_cast<std::int32_t>(frequency);
    if (player.mixRate < 1) return;
    const double step = std::floor(frequency / player.mixRate * 4294967296.0);
    const auto fixed = static_cast<std::uint64_t>(step);
    voice.step = static_cast<std::int32_t>(fixed >> 32);
    voice.stepFraction = static_cast<std::uint32_t>(fixed);
}

// The voice's next pass ramps from silence to its targets, whatever gains it sounded with before.
void startFromSilence(Voice& voice) {
    voice.currentLeftGain = 0;
    voice.currentRightGain = 0;
    voice.lastLeftGain = 0;
    voice.lastRightGain = 0;
    voice.rampRemaining = 0;
}

void updateVoiceFt2(Player& player, Channel* channel) {
    const Song* song = player.song;
    Voice& voice = *channel->voice;
    const std::uint8_t pending = channel->pending;
    const Ft2ChannelState& s = channel->ft2;
    if (pending & pendNoteStart) {
        voice.startOffset = s.startOffset;
        startNote(voice, s.sample ? s.sample : &silentSample);
        countNoteStart(player, *channel);
        // FT2 ramps every note in from silence; the trackers of the linear law start it at once.
        if (!linearTrackerMixing(*song)) startFromSilence(voice);
    }
    if (pending & (pendVolume | pendPanning)) {
        pushFt2Gains(voice, *channel, *song, (pending & pendPanning) != 0);
        keepSongGains(player, *channel, voice, pending);
    }
    if (pending & pendFrequency)
        pushFt2Frequency(player, voice, ft2Frequency(song->flags & linearFrequencyTable, ft2FinalPeriod(*channel)));
    if (pending & pendStop) {
        voice.position = 0;
        voice.positionFraction = 0;
        voice.sample = nullptr;
        voice.startOffset = 0;
    }
    channel->pending = 0;
}

}  // namespace

std::uint32_t channelGainOf(const Player& player, int channel) {
    if (channel < 0 || channel >= channelTableSize) return fullChannelGain;
    if ((player.mutedChannels >> channel) & 1u) return 0;
    return fullChannelGain - std::min(player.channelAttenuation[channel], fullChannelGain);
}

void applyChannelGain(Voice& voice, std::uint32_t channelGain) {
    const auto scaled = [channelGain](std::uint8_t gain) {
        return static_cast<std::uint8_t>((gain * std::uint64_t{channelGain} + fullChannelGain / 2) / fullChannelGain);
    };
    voice.leftGain = channelGain >= fullChannelGain ? voice.songLeftGain : scaled(voice.songLeftGain);
    voice.rightGain = channelGain >= fullChannelGain ? voice.songRightGain : scaled(voice.songRightGain);
}

// A muted voice that is not sounding (idle, or starting a note) takes silence at once: a ramp
// from the gains it last sounded with would let the new note through for a moment.
void silenceMutedVoice(Voice& voice, bool starting) {
    if (voice.leftGain != 0 || voice.rightGain != 0 || (voice.sample != nullptr && !starting)) return;
    voice.currentLeftGain = 0;
    voice.currentRightGain = 0;
    voice.lastLeftGain = 0;
    voice.lastRightGain = 0;
    voice.rampRemaining = 0;
}

std::uint16_t ft2TablePeriod(bool linear, std::int32_t index) {
    index = std::clamp(index, 0, ft2PeriodTableSize - 1);
    if (linear) return static_cast<std::uint16_t>(4 * (ft2PeriodTableSize - index));
    // The Amiga table: 1712 at C-4 (index 784), a semitone every 16 entries; its last 17 entries
    // hold the odd values the tracker's own table ends with.
    static const auto table = [] {
        constexpr std::uint16_t tail[17] = {22, 16, 8, 0, 16, 32, 24, 16, 8, 0, 16, 32, 24, 16, 8, 0, 0};
        std::array<std::uint16_t, ft2PeriodTableSize> periods{};
        for (int i = 0; i < ft2PeriodTableSize - 17; ++i)
            periods[static_cast<std::size_t>(i)] =
                static_cast<std::uint16_t>(std::lround(109568.0 / std::pow(2.0, (368.0 + i) / 192.0)));
        for (int i = 0; i < 17; ++i) periods[static_cast<std::size_t>(ft2PeriodTableSize - 17 + i)] = tail[i];
        return periods;
    }();
    return table[static_cast<std::size_t>(index)];
}

std::int32_t ft2NoteIndex(std::int32_t realNote, std::int32_t finetune) {
    return (realNote - 1) * 16 + (finetune >> 3) + 16;
}

// The table holds finetunes in steps of 8; a note's own period keeps the finetune's full
// resolution (in between, the two neighbouring entries are interpolated), so that a sample tuned
// finer than 1/16 semitone plays at its rate and does not drift against the others.
std::uint16_t ft2NotePeriod(bool linear, std::int32_t realNote, std::int32_t finetune) {
    const std::int32_t index = ft2NoteIndex(realNote, finetune);
    const std::int32_t rest = finetune & 7;
    const std::int32_t here = ft2TablePeriod(linear, index);
    if (rest == 0 || index + 1 >= ft2PeriodTableSize) return static_cast<std::uint16_t>(here);
    const std::int32_t next = ft2TablePeriod(linear, index + 1);
    return static_cast<std::uint16_t>(here + (next - here) * rest / 8);
}

// Linear: 8363 Hz at period 4608, doubling every 768 below; the tracker works the exponent out
// modulo 2^16 and in octaves modulo 32, so periods above 9216 wrap to very low and then very high
// pitches, as they sound there.
double ft2Frequency(bool linear, std::uint16_t period) {
    if (period == 0) return 0.0;
    if (!linear) return 8363.0 * 1712.0 / period;
    const std::uint32_t inverse = (9216u - period) & 0xFFFFu;
    const std::int32_t octave = static_cast<std::int32_t>(inverse / 768);
    const std::int32_t rest = static_cast<std::int32_t>(inverse % 768);
    const std::int32_t shift = (14 - octave) & 31;
    return 8363.0 * std::pow(2.0, 8 - shift + rest / 768.0);
}

std::uint16_t ft2FinalPeriod(const Channel& channel) {
    const Ft2ChannelState& s = channel.ft2;
    if (s.autoVibratoDepth == 0) return s.outPeriod;
    const std::int32_t sum = s.outPeriod + s.autoVibratoDelta;
    return static_cast<std::uint16_t>(sum < 0 || sum >= 32000 ? 0 : sum);
}

std::int32_t amigaPeriod(std::int32_t note, std::int32_t finetune) {
    const std::int64_t k = 132 - std::int64_t{note};
    const std::int32_t index = static_cast<std::int32_t>(std::clamp<std::int64_t>(k, -10000, 10000));
    const std::int64_t base = amigaTablePeriod(index);
    std::int64_t result;
    if (finetune >= 0 || note == 0) {
        result = base + ((base - amigaTablePeriod(index - 1)) * finetune) / -128;
    } else {
        result = base + ((base - amigaTablePeriod(index + 1)) * -std::int64_t{finetune}) / -128;
    }
    return saturate(result);
}

std::int32_t notePeriodOf(const Song* song, std::int32_t realNote, std::int32_t finetune) {
    if (song && (song->flags & linearFrequencyTable))
        return saturate(7680 - std::int64_t{realNote} * 64 - finetune / 2);
    return amigaPeriod(realNote, finetune);
}

void updateVoice(Player& player, Channel* channel, const Sample* sample) {
    const Song* song = player.song;
    if (!channel->voice || !song) return;
    if (player.mode == PlayMode::ft2) {
        updateVoiceFt2(player, channel);
        return;
    }
    Voice& voice = *channel->voice;
    const std::int64_t periodSum = std::int64_t{channel->period} + channel->periodDelta;
    if (periodSum == 0) channel->pending &= static_cast<std::uint8_t>(~pendFrequency);
    const std::uint8_t pending = channel->pending;

    if (pending & pendStartOffset) voice.startOffset = static_cast<std::uint32_t>(channel->sampleOffset) * 256;
    if (pending & pendNoteStart) {
        startNote(voice, sample ? sample : &silentSample);
        countNoteStart(player, *channel);
    }
    if (pending & pendVolume) pushVolume(voice, *channel, *song);
    if (pending & pendPanning) pushPanning(voice, *channel);
    if ((pending & (pendVolume | pendPanning)) != 0) keepSongGains(player, *channel, voice, pending);
    if (pending & pendFrequency)
        pushFrequency(player, voice, periodSum, 4608 - std::int64_t{channel->period} + channel->periodDelta,
                      song->flags & linearFrequencyTable);
    if (pending & pendStop) {
        voice.position = 0;
        voice.positionFraction = 0;
        voice.sample = nullptr;
        voice.startOffset = 0;
    }
}

}  // namespace duskwind
