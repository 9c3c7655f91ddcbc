// The render core: a player's constants, its start and the rendering of whole blocks (ticks and
// mixing spans into a float block, then the conversion to 16 bits), handed out in any number of
// frames. Runs on the one thread that uses the player.
#include "core/render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/duration.h"
#include "mixer/mixer.h"
#include "sequencer/tick_driver.h"
#include "sequencer/tick_steps.h"

namespace duskwind {

namespace {

constexpr std::size_t bufferAlignment = 64;
// The mixer's wide ramp kernels are exact up to the ramp length of the highest rate.
static_assert(highestRate * 128 / 44100 == longestExactRamp);

// What each channel's voice plays at the end of the block, for the embedder's per-channel state.
void recordChannels(Player& player) {
    const Song& song = *player.song;
    player.blockChannels.order = song.currentOrder;
    player.blockChannels.row = song.currentRow;
    for (int i = 0; i < channelTableSize; ++i) {
        const Voice& voice = player.voices[i];
        const Channel& channel = player.channels[i];
        ChannelAtBlock& at = player.blockChannels.channels[i];
        const bool playing = voice.sample != nullptr && voice.sample->data != nullptr;
        // FT2's rules keep the channel's note and instrument number in their own state.
        const bool ft2 = player.mode == PlayMode::ft2;
        const std::uint8_t note = ft2 ? static_cast<std::uint8_t>(std::max(channel.ft2.lastNote - 1, 0)) : channel.note;
        const std::uint8_t instrument =
            ft2 ? static_cast<std::uint8_t>(std::max(channel.ft2.instrumentNumber - 1, 0)) : channel.instrument;
        at = ChannelAtBlock{playing ? voice.sample : nullptr, note, instrument, voice.volume,
                            voice.panning, voice.frequency, player.noteStarts[i],
                            playing && (voice.songLeftGain != 0 || voice.songRightGain != 0)};
    }
}

// One block: clears the float block, runs the song's ticks as their frames come due and mixes
// the spans between them, records the position, and converts the block into pcm (none for a
// block that is handed out as floats: the float block itself stays until the next block). A
// tick begins exactly where the previous one ended, also across blocks.
void renderBlock(Player& player, std::int16_t* pcm) {
    Song* song = player.song;
    const std::int32_t blockFrames = player.blockFrames;
    float* block = player.mixBlock;
    std::memset(block, 0, static_cast<std::size_t>(blockFrames) * 2 * sizeof(float));

    std::int32_t done = 0;
    std::int32_t left = song->samplesLeftInTick;
    while (done < blockFrames) {
        if (left <= 0) {
            (player.tickFunction != nullptr ? player.tickFunction : tickSong)(player);
            // A tick of no frames would never let the block fill up.
            left = song->samplesPerTick > 0 ? song->samplesPerTick : 1;
        }
        const std::int32_t n = left < blockFrames - done ? left : blockFrames - done;
        mixVoices(player, block + static_cast<std::size_t>(done) * 2, n);
        // Each span is truncated by itself, in double with both factors as floats.
        const double ms =
            static_cast<double>(n) * static_cast<double>(player.invMixRate) * static_cast<double>(1000.0f);
        // Wraps after about 24 days instead of overflowing.
        song->elapsedMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(song->elapsedMs) +
                                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(ms)));
        done += n;
        left -= n;
    }
    player.songFrame += blockFrames;
    player.blockPosition = {song->currentOrder, song->currentRow, song->elapsedMs, player.songFrame};
    song->samplesLeftInTick = left;
    recordChannels(player);
    if (pcm != nullptr) clipToInt16(pcm, block, blockFrames);
}

// The 16-bit form of the pending block, converted only when a 16-bit call first needs it.
void convertPending(Player& player) {
    if (!player.pendingConverted) {
        clipToInt16(player.pendingBlock, player.mixBlock, player.blockFrames);
        player.pendingConverted = true;
    }
}

}  // namespace

void setPlayerRate(Player& player, std::int32_t rate) {
    player.mixRate = rate;
    player.invMixRate = 1.0f / static_cast<float>(rate);
    player.blockFrames = (rate * 20 / 1000 + 3) & ~3;
    player.rampLength = rate * 128 / 44100;
    // Below 345 Hz a ramp has no frame and the mixer sets the gains at once, never reading this.
    player.invRampLength = player.rampLength > 0 ? 1.0f / static_cast<float>(player.rampLength) : 0.0f;
}

bool openPlayer(Player& player, std::int32_t rate) {
    if (rate < lowestRate || rate > highestRate) {
        return false;
    }
    const std::int32_t blockFrames = (rate * 20 / 1000 + 3) & ~3;
    // The float block and the 16-bit block, each rounded up to the alignment.
    const std::size_t floatBytes =
        (static_cast<std::size_t>(blockFrames) * 2 * sizeof(float) + bufferAlignment - 1) & ~(bufferAlignment - 1);
    const std::size_t pcmBytes = static_cast<std::size_t>(blockFrames) * 2 * sizeof(std::int16_t);
    void* allocation = std::calloc(floatBytes + pcmBytes + bufferAlignment, 1);
    if (allocation == nullptr) {
        return false;
    }
    closePlayer(player);
    player.allocation = allocation;
    const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(allocation) + bufferAlignment - 1) &
                                   ~static_cast<std::uintptr_t>(bufferAlignment - 1);
    player.mixBlock = reinterpret_cast<float*>(aligned);
    player.pendingBlock = reinterpret_cast<std::int16_t*>(aligned + floatBytes);
    setPlayerRate(player, rate);
    player.pendingOffset = blockFrames;
    resetVoices(player);
    return true;
}

void closePlayer(Player& player) {
    std::free(player.allocation);
    player.allocation = nullptr;
    player.mixBlock = nullptr;
    player.pendingBlock = nullptr;
}

void startPlayback(Player& player, Song* song) {
    player.song = song;
    player.pendingOffset = player.blockFrames;
    player.framesRendered = 0;
    player.songFrame = 0;
    player.blockPosition = {};
    if (song == nullptr) {
        return;
    }
    song->globalVolume = song->initialGlobalVolume;
    song->nextRow = -1;
    song->nextOrder = -1;
    song->speed = song->defaultSpeed;
    song->currentRow = 0;
    song->currentOrder = 0;
    song->samplesLeftInTick = 0;
    song->tick = 0;
    song->patternDelay = 0;
    song->elapsedMs = 0;
    setSongTempo(player, song->defaultBpm);
    const int count = processedChannelCount(song);
    for (int i = 0; i < count; ++i) {
        player.channels[i] = Channel{};
        player.channels[i].voice = &player.voices[i];
        player.channels[i].voiceIndex = i;
    }
    // Voices may still hold samples of an earlier song, which may be freed by now; a start from a
    // fresh voice table also sounds the same however often the song is started.
    resetVoices(player);
}

void startPlaybackAt(Player& player, std::int32_t order, std::int32_t row, std::int32_t speed, std::int32_t bpm,
                     std::int64_t songFrame) {
    Song* song = player.song;
    const std::int64_t framesRendered = player.framesRendered;
    startPlayback(player, song);
    player.framesRendered = framesRendered;
    player.songFrame = songFrame;
    song->nextOrder = order;
    song->nextRow = row;
    song->speed = speed;
    setSongTempo(player, bpm);
}

bool seekOrder(Player& player, std::int32_t order) {
    Song* song = player.song;
    if (song == nullptr || order < 0 || order >= std::max<std::int32_t>(song->songLength, 1)) {
        return false;
    }
    const OrderStart start =
        findOrderStart(*song, player.mixRate, order, durationHorizonSeconds * player.mixRate, player.mode);
    startPlaybackAt(player, order, 0, start.speed, start.bpm, start.frame);
    return true;
}

std::size_t renderFrames(Player& player, std::int16_t* frames, std::size_t count) {
    if (frames == nullptr || player.song == nullptr || player.mixBlock == nullptr) {
        return 0;
    }
    const auto blockFrames = static_cast<std::size_t>(player.blockFrames);
    std::size_t done = 0;
    while (done < count) {
        if (static_cast<std::size_t>(player.pendingOffset) >= blockFrames) {
            // A whole block that fits goes straight to the caller; the rest of a block waits in
            // pendingBlock for the next call.
            if (count - done >= blockFrames) {
                renderBlock(player, frames + done * 2);
                done += blockFrames;
                continue;
            }
            renderBlock(player, player.pendingBlock);
            player.pendingOffset = 0;
            player.pendingConverted = true;
        }
        convertPending(player);
        const std::size_t take = std::min(blockFrames - static_cast<std::size_t>(player.pendingOffset), count - done);
        std::memcpy(frames + done * 2, player.pendingBlock + static_cast<std::size_t>(player.pendingOffset) * 2,
                    take * 2 * sizeof(std::int16_t));
        player.pendingOffset += static_cast<std::int32_t>(take);
        done += take;
    }
    player.framesRendered += static_cast<std::int64_t>(count);
    return count;
}

std::size_t renderFloatFrames(Player& player, float* frames, std::size_t count) {
    if (frames == nullptr || player.song == nullptr || player.mixBlock == nullptr) {
        return 0;
    }
    const auto blockFrames = static_cast<std::size_t>(player.blockFrames);
    std::size_t done = 0;
    while (done < count) {
        if (static_cast<std::size_t>(player.pendingOffset) >= blockFrames) {
            renderBlock(player, nullptr);
            player.pendingOffset = 0;
            player.pendingConverted = false;
        }
        const std::size_t take = std::min(blockFrames - static_cast<std::size_t>(player.pendingOffset), count - done);
        const float* from = player.mixBlock + static_cast<std::size_t>(player.pendingOffset) * 2;
        float* to = frames + done * 2;
        // A power of two: the scaling is exact, and 32768 times the result is the mix again.
        for (std::size_t k = 0; k < take * 2; ++k) to[k] = from[k] * floatOutputScale;
        player.pendingOffset += static_cast<std::int32_t>(take);
        done += take;
    }
    player.framesRendered += static_cast<std::int64_t>(count);
    return count;
}

}  // namespace duskwind
