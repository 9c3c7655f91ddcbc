// The live output: the wave device held open at a mix rate, the looping ring and the sync table,
// song start and stop, and the rendering of one ring block through the player. The main thread
// opens, starts, stops and closes; fillBlock runs on the main thread while startSong pre-renders
// the ring and from then on only on the streaming thread.
#include "output/output_device.h"

#include <algorithm>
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
    releaseSyncTable();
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
    return true;
}

// A song still playing is stopped first, so that the streaming thread never writes a ring that
// is being released. The ring is released here, after the reset has taken it from the device.
int closeOutput() {
    if (liveOutput.playingSong != nullptr) {
        stopSong(liveOutput.playingSong);
    }
    waveReset();
    const int result = waveClose();
    std::free(liveOutput.ring);
    liveOutput.ring = nullptr;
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
    if (liveOutput.blockCount <= 0 || liveOutput.player.mixBlock == nullptr) {
        liveOutput.failure = "the output is not open";
        return false;
    }
    startPlayback(liveOutput.player, song);
    // A ring from an earlier start is still looping in the device: take it back before a new one
    // is handed over, since a second loop queued behind an endless one would never play.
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
    liveOutput.playingSong = song;
    liveOutput.playedBefore = 0;
    fillRing();
    return true;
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

void setSongEnd(std::int64_t frame) { liveOutput.songEnd.store(frame < 0 ? -1 : frame, std::memory_order_relaxed); }

void setPlayLimit(std::int64_t frames) { liveOutput.playLimit.store(frames < 0 ? -1 : frames, std::memory_order_relaxed); }

// Frames heard of earlier rings, and of this one as the streaming thread last saw its count.
std::int64_t framesHeard() {
    if (liveOutput.playingSong == nullptr) {
        return 0;
    }
    const std::int64_t heard = liveOutput.heardFrames.load(std::memory_order_relaxed);
    return liveOutput.playedBefore + std::max<std::int64_t>(heard, 0);
}

bool playLimitHeard() {
    const std::int64_t limit = liveOutput.playLimit.load(std::memory_order_relaxed);
    return limit >= 0 && liveOutput.playingSong != nullptr && framesHeard() >= limit;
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
    if (liveOutput.playingSong == nullptr || liveOutput.ring == nullptr || liveOutput.syncTable == nullptr) {
        return;
    }
    Player& player = liveOutput.player;
    const std::int32_t b = liveOutput.fillIndex;
    std::int16_t* block = liveOutput.ring + static_cast<std::size_t>(b) * player.blockFrames * 2;
    const std::int64_t songStart = player.songFrame;
    renderFrames(player, block, static_cast<std::size_t>(player.blockFrames));
    // Past the limit or the song's end the block is silence; the song goes on being rendered, so
    // its position keeps moving as it would.
    std::int64_t audible = player.blockFrames;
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
    entry.order.store(static_cast<std::uint8_t>(player.blockPosition.order), std::memory_order_relaxed);
    entry.row.store(static_cast<std::uint8_t>(player.blockPosition.row), std::memory_order_relaxed);
    entry.timeMs.store(player.blockPosition.timeMs, std::memory_order_relaxed);
    entry.frame.store(player.blockPosition.frame, std::memory_order_relaxed);
    liveOutput.fillIndex = b + 1 < liveOutput.blockCount ? b + 1 : 0;
}

// The sync table exists only while a song is started; without it the position reads 0. The
// index is acquired: it pairs with the streaming thread's release, so the entry it names holds at
// least what was written when that block was rendered. It is read once, so order, row and time
// come from the same entry. The time is that of the frame being heard: the block's start plus
// how far into it the cursor is (kept inside the block, as the cursor and the index are read at
// slightly different moments), so before anything is heard it is the song's start.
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
