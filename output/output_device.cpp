// The live output: the wave device held open at a mix rate, the looping ring and the sync table,
// song start and stop, and the rendering of one ring block through the player. The main thread
// opens, starts, stops and closes; fillBlock runs on the main thread while startSong pre-renders
// the ring and from then on only on the streaming thread.
#include "output/output_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "core/render.h"
#include "output/platform_thread.h"
#include "output/platform_wave.h"

namespace duskwind {

LiveOutput liveOutput{};

namespace {

// A song or a tool's player is started: there is a ring to render and a position to read.
bool started() { return liveOutput.playingSong != nullptr || liveOutput.source != nullptr; }

void releaseSyncTable() {
    delete[] liveOutput.syncTable;
    liveOutput.syncTable = nullptr;
}

// The ring may still be in the device's hands; the device lets go of it only in its reset.
void releaseRing() {
    if (liveOutput.ring == nullptr) {
        return;
    }
    waveReset();
    std::free(liveOutput.ring);
    liveOutput.ring = nullptr;
}

// Renders every block of the ring once, from the player's position on. Called while no
// streaming thread runs.
void fillRing() {
    liveOutput.fillIndex = 0;
    liveOutput.playIndex.store(0, std::memory_order_relaxed);
    liveOutput.heardFrames.store(0, std::memory_order_relaxed);
    liveOutput.ringRendered = 0;
    do {
        fillBlock();
    } while (liveOutput.fillIndex != 0);
}

// A start that cannot go on: the device lets go of the ring and no song is left started, so
// nothing loops the first ring for ever.
void abandonStart() {
    releaseRing();
    liveOutput.playingSong = nullptr;
    liveOutput.source = nullptr;
    releaseSyncTable();
}

// The muted channels asked for, given to the player for the channels that changed. On the
// streaming thread between blocks (the player is its own then), or on the main thread while
// none runs.
void applyMutes(dw_player* player) {
    const std::uint32_t wanted = liveOutput.muteRequest.load(std::memory_order_relaxed);
    const std::uint32_t changed = wanted ^ liveOutput.mutesApplied;
    for (std::int32_t channel = 0; changed != 0 && channel < 32; ++channel) {
        if ((changed >> channel & 1U) != 0) {
            dw_player_set_channel_mute(player, channel, static_cast<int>(wanted >> channel & 1U));
        }
    }
    liveOutput.mutesApplied = wanted;
}

// One block of a tool's player into the ring slot: the player's own 16-bit frames, or at a gain
// or with the sides swapped its float mix scaled and converted as the engine converts its own
// (rounded to nearest, held to 16 bits). Returns the frames rendered; fewer at the song's end.
std::int64_t renderSource(std::int16_t* block, std::int32_t frames) {
    dw_player* player = liveOutput.source;
    applyMutes(player);
    const float gain = liveOutput.gainRequest.load(std::memory_order_relaxed);
    const bool swap = liveOutput.swapRequest.load(std::memory_order_relaxed);
    const auto count = static_cast<std::size_t>(frames);
    if (gain == 1.0f && !swap) {
        return static_cast<std::int64_t>(dw_player_render(player, block, count));
    }
    const std::size_t got = dw_player_render_float(player, liveOutput.mixScratch, count);
    const std::size_t left = swap ? 1 : 0;
    for (std::size_t k = 0; k < got * 2; ++k) {
        const float scaled = liveOutput.mixScratch[k ^ left] * gain * 32768.0f;
        block[k] = static_cast<std::int16_t>(std::min(std::max(std::nearbyint(scaled), -32768.0f), 32767.0f));
    }
    return static_cast<std::int64_t>(got);
}

// Hands the rendered ring to the device, which plays it from its first frame, and starts the
// streaming thread. False, with the reason kept, when the device refuses the ring or no thread
// can be made: without the thread the device would loop the first ring for ever.
bool playRing() {
    if (!wavePlayLooped(liveOutput.ring, static_cast<std::uint32_t>(liveOutput.ringFrames) * 4)) {
        liveOutput.failure = "the audio device did not take the sound to play: " + waveError();
        return false;
    }
    // Relaxed: creating the thread orders this store before everything the thread does.
    liveOutput.stopRequest.store(0, std::memory_order_relaxed);
    liveOutput.streamThreadHandle = startTimeCriticalThread(streamThread);
    if (liveOutput.streamThreadHandle == nullptr) {
        liveOutput.failure = "the streaming thread could not be started: " + threadError();
        return false;
    }
    return true;
}

// Joins the thread after it reports its end, so a stale thread can never run beside a new one.
// The join is also what orders every write of the thread before the buffers are released, and
// it waits even for a thread that has not yet cleared threadStopped; the flags only pace the
// handshake, so they are read and written relaxed.
void endStreaming() {
    liveOutput.stopRequest.store(1, std::memory_order_relaxed);
    while (liveOutput.fillBusy.load(std::memory_order_relaxed) == 1) {
    }
    if (liveOutput.streamThreadHandle != nullptr) {
        while (liveOutput.threadStopped.load(std::memory_order_relaxed) == 0) {
            sleepMs(50);
        }
        joinThread(liveOutput.streamThreadHandle);
        liveOutput.streamThreadHandle = nullptr;
    }
}

// A ring from an earlier start is still looping in the device: it is taken back before a new one
// is handed over, since a second loop queued behind an endless one would never play. False, with
// neither allocated, when memory runs out.
bool allocateRing() {
    releaseRing();
    liveOutput.syncTable = new (std::nothrow) SyncEntry[liveOutput.blockCount]();
    liveOutput.ring = static_cast<std::int16_t*>(std::calloc(static_cast<std::size_t>(liveOutput.ringFrames), 4));
    if (liveOutput.syncTable == nullptr || liveOutput.ring == nullptr) {
        releaseSyncTable();
        std::free(liveOutput.ring);
        liveOutput.ring = nullptr;
        liveOutput.failure = "not enough memory";
        return false;
    }
    return true;
}

// Moves a tool's player while its ring is heard: the thread ends, the device gives the ring
// back, the player moves and the ring is rendered anew from there. What was heard of the ring
// counts towards the limit. A seek the player refuses leaves it where its rendering had got to,
// about a second ahead of what was heard, and false is returned.
template <typename Move>
bool moveSource(Move move) {
    if (liveOutput.source == nullptr || liveOutput.syncTable == nullptr || liveOutput.ring == nullptr) {
        return false;
    }
    endStreaming();
    liveOutput.playedBefore += std::min(liveOutput.heardFrames.load(std::memory_order_relaxed), liveOutput.ringRendered);
    waveReset();
    const bool moved = move(liveOutput.source);
    fillRing();
    if (!playRing()) {
        abandonStart();
        return false;
    }
    return moved;
}

}  // namespace

bool openOutput(std::int32_t rate, std::int32_t) {
    closeOutput();
    Player& player = liveOutput.player;
    player.mixRate = rate;
    if (rate < lowestRate || rate > highestRate) {
        liveOutput.failure = "the rate " + std::to_string(rate) + " Hz cannot be played";
        return false;
    }
    if (!waveOpen(rate)) {
        liveOutput.failure = waveError();
        return false;
    }
    if (!openPlayer(player, rate)) {
        waveClose();
        liveOutput.failure = "not enough memory";
        return false;
    }
    liveOutput.ringFrames = (bufferMs / 20) * player.blockFrames * 2;
    liveOutput.blockCount = liveOutput.ringFrames / player.blockFrames;
    liveOutput.mixScratch = new (std::nothrow) float[static_cast<std::size_t>(player.blockFrames) * 2];
    if (liveOutput.mixScratch == nullptr) {
        closeOutput();
        liveOutput.failure = "not enough memory";
        return false;
    }
    return true;
}

// A song still playing is stopped first, so that the streaming thread never writes a ring that
// is being released. The ring is released here, after the reset has taken it from the device.
int closeOutput() {
    if (liveOutput.playingSong != nullptr) {
        stopSong(liveOutput.playingSong);
    }
    stopPlayer();
    waveReset();
    const int result = waveClose();
    std::free(liveOutput.ring);
    liveOutput.ring = nullptr;
    delete[] liveOutput.mixScratch;
    liveOutput.mixScratch = nullptr;
    closePlayer(liveOutput.player);
    return result;
}

// Refuses (false) when the output was never opened, so there are no blocks to render, or when
// the buffers cannot be had; nothing is left half set up then.
bool prepareSong(Song* song) {
    if (song == nullptr) {
        liveOutput.failure = "no song";
        return false;
    }
    stopSong(song);
    stopPlayer();
    if (liveOutput.blockCount <= 0 || liveOutput.player.mixBlock == nullptr) {
        liveOutput.failure = "the output is not open";
        return false;
    }
    startPlayback(liveOutput.player, song);
    if (!allocateRing()) {
        return false;
    }
    liveOutput.playingSong = song;
    liveOutput.playedBefore = 0;
    fillRing();
    return true;
}

bool startPlayer(dw_player* player) {
    if (player == nullptr) {
        liveOutput.failure = "no player";
        return false;
    }
    if (liveOutput.playingSong != nullptr) {
        stopSong(liveOutput.playingSong);
    }
    stopPlayer();
    if (liveOutput.blockCount <= 0 || liveOutput.mixScratch == nullptr) {
        liveOutput.failure = "the output is not open";
        return false;
    }
    if (!allocateRing()) {
        return false;
    }
    liveOutput.source = player;
    liveOutput.mutesApplied = 0;
    for (std::int32_t channel = 0; channel < 32; ++channel) {
        if (dw_player_channel_muted(player, channel) != 0) {
            liveOutput.mutesApplied |= std::uint32_t{1} << channel;
        }
    }
    liveOutput.playedBefore = 0;
    fillRing();
    if (!playRing()) {
        abandonStart();
        return false;
    }
    return true;
}

void stopPlayer() {
    if (liveOutput.source == nullptr) {
        return;
    }
    endStreaming();
    liveOutput.source = nullptr;
    releaseSyncTable();
}

bool startSong(Song* song) {
    if (!prepareSong(song)) {
        return false;
    }
    if (!playRing()) {
        abandonStart();
        return false;
    }
    return true;
}

bool stopSong(Song* song) {
    if (song == nullptr) {
        return false;
    }
    endStreaming();
    liveOutput.playingSong = nullptr;
    releaseSyncTable();
    return true;
}

// The device must let go of the ring before it is rendered again: it may be reading any of it.
bool seekSong(std::int32_t order) {
    Song* song = liveOutput.playingSong;
    if (song == nullptr || liveOutput.syncTable == nullptr || liveOutput.ring == nullptr || order < 0 ||
        order >= std::max<std::int32_t>(song->songLength, 1)) {
        return false;
    }
    endStreaming();
    // What was heard of the ring so far counts towards the limit; what was rendered ahead of it
    // is dropped with it.
    liveOutput.playedBefore += std::min(liveOutput.heardFrames.load(std::memory_order_relaxed), liveOutput.ringRendered);
    waveReset();
    seekOrder(liveOutput.player, order);
    fillRing();
    if (!playRing()) {
        abandonStart();
        return false;
    }
    return true;
}

bool seekPlayerTime(std::int64_t frame) {
    return moveSource([frame](dw_player* player) { return frame >= 0 && dw_player_seek_time(player, frame) == DW_OK; });
}

bool seekPlayerOrder(std::int32_t order) {
    return moveSource([order](dw_player* player) { return dw_player_seek_order(player, order) != 0; });
}

void requestChannelMutes(std::uint32_t channels) { liveOutput.muteRequest.store(channels, std::memory_order_relaxed); }

void requestGain(float gain) {
    liveOutput.gainRequest.store(std::isfinite(gain) && gain >= 0.0f ? gain : 1.0f, std::memory_order_relaxed);
}

void requestSwapStereo(bool swap) { liveOutput.swapRequest.store(swap, std::memory_order_relaxed); }

void setSongEnd(std::int64_t frame) { liveOutput.songEnd.store(frame < 0 ? -1 : frame, std::memory_order_relaxed); }

void setPlayLimit(std::int64_t frames) { liveOutput.playLimit.store(frames < 0 ? -1 : frames, std::memory_order_relaxed); }

// Frames heard of earlier rings, and of this one as the streaming thread last saw its count.
std::int64_t framesHeard() {
    if (!started()) {
        return 0;
    }
    const std::int64_t heard = liveOutput.heardFrames.load(std::memory_order_relaxed);
    return liveOutput.playedBefore + std::max<std::int64_t>(heard, 0);
}

bool playLimitHeard() {
    const std::int64_t limit = liveOutput.playLimit.load(std::memory_order_relaxed);
    return limit >= 0 && started() && framesHeard() >= limit;
}

bool outputLost() { return waveState() == WaveState::lost; }

bool outputWaiting() { return waveState() == WaveState::opening; }

std::string outputError() { return outputLost() ? waveError() : liveOutput.failure; }

void pauseOutput(bool paused) {
    if (paused) {
        wavePause();
    } else {
        waveResume();
    }
}

// The player renders the block straight into its ring slot: a whole block asked for at a block
// boundary is never split.
void fillBlock() {
    if (!started() || liveOutput.ring == nullptr || liveOutput.syncTable == nullptr) {
        return;
    }
    Player& player = liveOutput.player;
    dw_player* source = liveOutput.source;
    const std::int32_t b = liveOutput.fillIndex;
    std::int16_t* block = liveOutput.ring + static_cast<std::size_t>(b) * player.blockFrames * 2;
    std::int64_t songStart = 0;
    std::int64_t audible = player.blockFrames;
    if (source != nullptr) {
        // A player whose song has ended (its repeat count) renders fewer frames, then none.
        songStart = dw_player_song_time(source);
        audible = renderSource(block, player.blockFrames);
    } else {
        songStart = player.songFrame;
        renderFrames(player, block, static_cast<std::size_t>(player.blockFrames));
    }
    // Past the limit or the song's end the block is silence; the song goes on being rendered, so
    // its position keeps moving as it would.
    const std::int64_t limit = liveOutput.playLimit.load(std::memory_order_relaxed);
    if (limit >= 0) {
        audible = std::min(audible, limit - (liveOutput.playedBefore + liveOutput.ringRendered));
    }
    const std::int64_t songEnd = liveOutput.songEnd.load(std::memory_order_relaxed);
    if (songEnd >= 0) {
        audible = std::min(audible, songEnd - songStart);
    }
    audible = std::max<std::int64_t>(audible, 0);
    std::fill(block + audible * 2, block + static_cast<std::size_t>(player.blockFrames) * 2, std::int16_t{0});
    liveOutput.ringRendered += player.blockFrames;
    SyncEntry& entry = liveOutput.syncTable[b];
    std::int32_t order = player.blockPosition.order;
    std::int32_t row = player.blockPosition.row;
    std::int64_t frame = player.blockPosition.frame;
    std::int32_t timeMs = player.blockPosition.timeMs;
    if (source != nullptr) {
        dw_player_position(source, &order, &row, nullptr);
        frame = dw_player_song_time(source);
        timeMs = static_cast<std::int32_t>(std::min<std::int64_t>(frame * 1000 / player.mixRate, INT32_MAX));
    }
    entry.order.store(static_cast<std::uint8_t>(order), std::memory_order_relaxed);
    entry.row.store(static_cast<std::uint8_t>(row), std::memory_order_relaxed);
    entry.timeMs.store(timeMs, std::memory_order_relaxed);
    entry.frame.store(frame, std::memory_order_relaxed);
    entry.fullOrder.store(order, std::memory_order_relaxed);
    entry.fullRow.store(row, std::memory_order_relaxed);
    liveOutput.fillIndex = b + 1 < liveOutput.blockCount ? b + 1 : 0;
}

// The sync table exists only while a song is started; without it the position reads 0. The
// index is acquired: it pairs with the streaming thread's release, so the entry it names holds at
// least what was written when that block was rendered. It is read once, so order, row and time
// come from the same entry. The time is that of the frame being heard: the block's start plus
// how far into it the cursor is (kept inside the block, as the cursor and the index are read at
// slightly different moments), so before anything is heard it is the song's start.
namespace {

// The entry of the block heard and the song's time at the frame heard (see heardPosition).
const SyncEntry& heardEntry(std::int64_t* frame) {
    const std::int32_t index = liveOutput.playIndex.load(std::memory_order_acquire);
    const SyncEntry& entry = liveOutput.syncTable[index];
    const std::int64_t blockFrames = liveOutput.player.blockFrames;
    const std::int64_t inRing = std::max<std::int64_t>(liveOutput.heardFrames.load(std::memory_order_relaxed), 0) %
                                std::max<std::int64_t>(liveOutput.ringFrames, 1);
    const std::int64_t intoBlock = std::clamp<std::int64_t>(inRing - index * blockFrames, 0, blockFrames);
    *frame = entry.frame.load(std::memory_order_relaxed) - blockFrames + intoBlock;
    return entry;
}

}  // namespace

LivePosition livePosition() {
    if (liveOutput.source == nullptr || liveOutput.syncTable == nullptr) {
        return LivePosition{};
    }
    LivePosition heard{};
    const SyncEntry& entry = heardEntry(&heard.frame);
    heard.order = entry.fullOrder.load(std::memory_order_relaxed);
    heard.row = entry.fullRow.load(std::memory_order_relaxed);
    heard.seconds = liveOutput.player.mixRate > 0 ? static_cast<double>(heard.frame) / liveOutput.player.mixRate : 0.0;
    return heard;
}

HeardPosition heardPosition() {
    if (liveOutput.playingSong == nullptr || liveOutput.syncTable == nullptr) {
        return HeardPosition{};
    }
    const std::int32_t index = liveOutput.playIndex.load(std::memory_order_acquire);
    const SyncEntry& entry = liveOutput.syncTable[index];
    const std::int64_t blockFrames = liveOutput.player.blockFrames;
    const std::int64_t inRing = std::max<std::int64_t>(liveOutput.heardFrames.load(std::memory_order_relaxed), 0) %
                                std::max<std::int64_t>(liveOutput.ringFrames, 1);
    const std::int64_t intoBlock = std::clamp<std::int64_t>(inRing - index * blockFrames, 0, blockFrames);
    HeardPosition heard{};
    heard.order = entry.order.load(std::memory_order_relaxed);
    heard.row = entry.row.load(std::memory_order_relaxed);
    heard.frame = entry.frame.load(std::memory_order_relaxed) - blockFrames + intoBlock;
    heard.seconds = liveOutput.player.mixRate > 0 ? static_cast<double>(heard.frame) / liveOutput.player.mixRate : 0.0;
    return heard;
}

std::uint8_t getPlayingOrder(const Song* song) { return song == nullptr ? 0 : heardPosition().order; }

std::uint8_t getPlayingRow(const Song* song) { return song == nullptr ? 0 : heardPosition().row; }

}  // namespace duskwind
