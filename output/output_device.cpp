// The output: the wave device held open at a mix rate, the looping ring and its float mix
// buffer, block rendering and the sync table, and song start and stop. The main thread opens,
// starts, stops and closes; fillBlock runs on the main thread while startSong pre-renders the
// ring and from then on only on the streaming thread.
#include "output/output_device.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "music/stream_source.h"
#include "output/mixer.h"
#include "output/platform_thread.h"
#include "output/platform_wave.h"
#include "sequencer/channel.h"
#include "sequencer/tick_driver.h"

std::int32_t mixRate = 0;
float invMixRate = 0;
std::int32_t blockFrames = 0;
std::int32_t ringFrames = 0;
std::int32_t blockCount = 0;
std::int16_t* ring = nullptr;
float* mixBuffer = nullptr;
SyncEntry* syncTable = nullptr;
std::int32_t fillIndex = 0;
std::atomic<std::int32_t> playIndex{0};
Song* playingSong = nullptr;
PlatformThread* streamThreadHandle = nullptr;
std::atomic<std::uint8_t> stopRequest{0};
std::atomic<std::uint8_t> fillBusy{0};
std::atomic<std::uint8_t> threadStopped{1};

namespace {

// Rates the engine can cut into blocks: below 50 Hz a 20 ms block holds no frame and the ring
// would have no blocks to divide the play position by; above the highest, rate x 128 for the
// ramp length overflows 32 bits.
constexpr std::int32_t lowestRate = 50;
constexpr std::int32_t highestRate = INT32_MAX / 128;

void* mixAllocation = nullptr;

void releaseRenderBuffers() {
    std::free(mixAllocation);
    mixAllocation = nullptr;
    mixBuffer = nullptr;
    delete[] syncTable;
    syncTable = nullptr;
}

// The ring may still be in the device's hands; the device lets go of it only in its reset.
void releaseRing() {
    if (ring == nullptr) {
        return;
    }
    waveReset();
    std::free(ring);
    ring = nullptr;
}

}  // namespace

bool openOutput(std::int32_t rate, std::int32_t) {
    if (!streamSourceComplete()) {
        return false;
    }
    closeOutput();
    mixRate = rate;
    if (rate < lowestRate || rate > highestRate || !waveOpen(rate)) {
        return false;
    }
    invMixRate = 1.0f / static_cast<float>(rate);
    blockFrames = (rate * 20 / 1000 + 3) & ~3;
    ringFrames = (bufferMs / 20) * blockFrames * 2;
    blockCount = ringFrames / blockFrames;
    rampLength = rate * 128 / 44100;
    // Below 345 Hz a ramp has no frame and the mixer sets the gains at once, never reading this.
    invRampLength = rampLength > 0 ? 1.0f / static_cast<float>(rampLength) : 0.0f;
    resetVoices();
    return true;
}

// A song still playing is stopped first, so that the streaming thread never writes a ring that
// is being released. The ring is released here, after the reset has taken it from the device.
int closeOutput() {
    if (playingSong != nullptr) {
        stopSong(playingSong);
    }
    waveReset();
    const int result = waveClose();
    std::free(ring);
    ring = nullptr;
    return result;
}

void resetSongPlayback(Song* song) {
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
    setSongTempo(song, song->defaultBpm);
    const int count = processedChannelCount(song);
    for (int i = 0; i < count; ++i) {
        channels[i] = Channel{};
        channels[i].voice = &voices[i];
        channels[i].voiceIndex = i;
    }
}

// Refuses (false) when the output was never opened, so there are no blocks to render, or when
// the buffers cannot be had; nothing is left half set up then.
bool prepareSong(Song* song) {
    if (song == nullptr) {
        return false;
    }
    stopSong(song);
    if (blockCount <= 0) {
        return false;
    }
    resetSongPlayback(song);
    // Voices may still hold samples of an earlier song, which may be freed by now; a start from
    // a fresh voice table also sounds the same however often the song is started.
    resetVoices();
    // A ring from an earlier start is still looping in the device: take it back before a new one
    // is handed over, since a second loop queued behind an endless one would never play.
    releaseRing();

    syncTable = new (std::nothrow) SyncEntry[blockCount]();
    ring = static_cast<std::int16_t*>(std::calloc(static_cast<std::size_t>(ringFrames), 4));
    mixAllocation = std::calloc(static_cast<std::size_t>(ringFrames) * 8 + 256, 1);
    if (syncTable == nullptr || ring == nullptr || mixAllocation == nullptr) {
        releaseRenderBuffers();
        std::free(ring);
        ring = nullptr;
        return false;
    }
    mixBuffer = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(mixAllocation) + 15) &
                                         ~static_cast<std::uintptr_t>(15));
    playingSong = song;

    fillIndex = 0;
    playIndex.store(0, std::memory_order_relaxed);
    do {
        fillBlock();
    } while (fillIndex != 0);
    return true;
}

bool startSong(Song* song) {
    if (!prepareSong(song)) {
        return false;
    }
    wavePlayLooped(ring, static_cast<std::uint32_t>(ringFrames) * 4);
    // Relaxed: creating the thread orders this store before everything the thread does.
    stopRequest.store(0, std::memory_order_relaxed);
    streamThreadHandle = startTimeCriticalThread(streamThread);
    return true;
}

// Joins the thread after it reports its end, so a stale thread can never run beside a new one.
// The join is also what orders every write of the thread before the buffers are released, and
// it waits even for a thread that has not yet cleared threadStopped; the flags only pace the
// handshake, so they are read and written relaxed.
bool stopSong(Song* song) {
    if (song == nullptr) {
        return false;
    }
    stopRequest.store(1, std::memory_order_relaxed);
    while (fillBusy.load(std::memory_order_relaxed) == 1) {
    }
    if (streamThreadHandle != nullptr) {
        while (threadStopped.load(std::memory_order_relaxed) == 0) {
            sleepMs(50);
        }
        joinThread(streamThreadHandle);
        streamThreadHandle = nullptr;
    }
    releaseRenderBuffers();
    playingSong = nullptr;
    return true;
}

void fillBlock() {
    Song* song = playingSong;
    if (song == nullptr || mixBuffer == nullptr) {
        return;
    }
    const std::int32_t b = fillIndex;
    float* block = mixBuffer + static_cast<std::size_t>(b) * blockFrames * 2;
    std::memset(block, 0, static_cast<std::size_t>(blockFrames) * 2 * sizeof(float));

    std::int32_t done = 0;
    std::int32_t left = song->samplesLeftInTick;
    while (done < blockFrames) {
        if (left <= 0) {
            if (song->tickFunction != nullptr) {
                song->tickFunction(song);
            }
            // A tick of no frames would never let the block fill up.
            left = song->samplesPerTick > 0 ? song->samplesPerTick : 1;
        }
        const std::int32_t n = left < blockFrames - done ? left : blockFrames - done;
        mixVoices(block + static_cast<std::size_t>(done) * 2, n);
        const double ms = static_cast<double>(n) * static_cast<double>(invMixRate) * static_cast<double>(1000.0f);
        // Wraps after about 24 days instead of overflowing.
        song->elapsedMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(song->elapsedMs) +
                                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(ms)));
        done += n;
        left -= n;
    }
    SyncEntry& entry = syncTable[b];
    entry.order.store(static_cast<std::uint8_t>(song->currentOrder), std::memory_order_relaxed);
    entry.row.store(static_cast<std::uint8_t>(song->currentRow), std::memory_order_relaxed);
    entry.timeMs.store(song->elapsedMs, std::memory_order_relaxed);
    song->samplesLeftInTick = left;
    clipToInt16(ring + static_cast<std::size_t>(b) * blockFrames * 2, block, blockFrames);
    fillIndex = b + 1 < blockCount ? b + 1 : 0;
}

// The sync table exists only while a song is started; without it the position reads 0. The
// index is acquired: it pairs with the streaming thread's release, so the entry it names holds at
// least what was written when that block was rendered.
std::uint8_t getPlayingOrder(const Song* song) {
    if (song == nullptr || syncTable == nullptr) {
        return 0;
    }
    return syncTable[playIndex.load(std::memory_order_acquire)].order.load(std::memory_order_relaxed);
}

std::uint8_t getPlayingRow(const Song* song) {
    if (song == nullptr || syncTable == nullptr) {
        return 0;
    }
    return syncTable[playIndex.load(std::memory_order_acquire)].row.load(std::memory_order_relaxed);
}
