// The streaming thread: polls the device's play position every 5 ms and renders again each ring
// block the listener has left behind. Runs on its own thread between startSong and stopSong.
#include "output/output_device.h"
#include "output/platform_thread.h"
#include "output/platform_wave.h"

namespace duskwind {

namespace {

constexpr std::uint32_t pollMs = 5;

// The ring block being heard: the device's count less what the sound system still holds before
// the listener. Refilling follows it, not the count, so that the sync entry of a block is not
// rewritten while the block is still being heard, and playIndex names the block heard; the ring's
// slack is the 2 s less that latency. The count is 64 bits wide, so it never wraps and the block
// stays right however long the song plays.
std::int32_t blockUnderCursor() {
    const std::uint64_t played = waveBytesPlayed();
    const std::uint64_t latency = waveLatencyBytes();
    std::uint64_t frames = (played > latency ? played - latency : 0) >> 2;
    liveOutput.heardFrames.store(static_cast<std::int64_t>(frames), std::memory_order_relaxed);
    std::uint64_t inRing = frames % static_cast<std::uint64_t>(liveOutput.ringFrames);
    return static_cast<std::int32_t>(inRing / static_cast<std::uint64_t>(liveOutput.player.blockFrames));
}

// Relaxed, like every flag of the handshake: stopSong joins this thread before it releases
// anything, so no data is handed over through the flags.
bool stopRequested() { return liveOutput.stopRequest.load(std::memory_order_relaxed) == 1; }

}  // namespace

int streamThread(void*) {
    liveOutput.threadStopped.store(0, std::memory_order_relaxed);
    const std::int32_t ringFrames = liveOutput.ringFrames;
    const std::int32_t blockFrames = liveOutput.player.blockFrames;
    const std::int32_t blockCount = liveOutput.blockCount;
    // Without an open ring there is nothing to locate; the thread only waits for its stop.
    bool ringReady = ringFrames > 0 && blockFrames > 0 && ringFrames >= blockFrames;
    while (!stopRequested()) {
        if (ringReady) {
            std::int32_t p = blockUnderCursor();
            std::int32_t last = p == 0 ? blockCount - 1 : p - 1;
            // p = 1 also lets the thread catch up across the ring's end, from the last blocks
            // round to block 0.
            while (liveOutput.fillIndex != p && (liveOutput.fillIndex <= last || p == 1)) {
                liveOutput.fillBusy.store(1, std::memory_order_relaxed);
                fillBlock();
                std::int32_t next = liveOutput.playIndex.load(std::memory_order_relaxed) + 1;
                // Release: the position query acquires the index and then finds the entry of
                // the block now being heard at least as this thread wrote it.
                liveOutput.playIndex.store(next == blockCount ? 0 : next, std::memory_order_release);
                liveOutput.fillBusy.store(0, std::memory_order_relaxed);
            }
        }
        sleepMs(pollMs);
    }
    liveOutput.threadStopped.store(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace duskwind
