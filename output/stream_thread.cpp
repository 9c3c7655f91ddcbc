// The streaming thread: polls the device's play position every 5 ms and renders again each ring
// block the device has left behind. Runs on its own thread between startSong and stopSong.
#include "output/output_device.h"
#include "output/platform_thread.h"
#include "output/platform_wave.h"

namespace {

constexpr std::uint32_t pollMs = 5;

// The ring block under the play cursor. The count is 64 bits wide, so it never wraps and the
// block stays right however long the song plays.
std::int32_t blockUnderCursor() {
    std::uint64_t frames = waveBytesPlayed() >> 2;
    std::uint64_t inRing = frames % static_cast<std::uint64_t>(ringFrames);
    return static_cast<std::int32_t>(inRing / static_cast<std::uint64_t>(blockFrames));
}

// Sequentially consistent on both sides of the first step: this thread clears threadStopped and
// then reads stopRequest, while stopSong sets stopRequest and then reads threadStopped. With
// that order at least one of them sees the other's write, so a stop that comes before this
// thread has started either waits for it or is seen by it before anything is touched.
bool stopRequested() { return stopRequest.load(std::memory_order_seq_cst) == 1; }

}  // namespace

int streamThread(void*) {
    threadStopped.store(0, std::memory_order_seq_cst);
    // Without an open ring there is nothing to locate; the thread only waits for its stop.
    bool ringReady = ringFrames > 0 && blockFrames > 0 && ringFrames >= blockFrames;
    while (!stopRequested()) {
        if (ringReady) {
            std::int32_t p = blockUnderCursor();
            std::int32_t last = p == 0 ? blockCount - 1 : p - 1;
            // p = 1 also lets the thread catch up across the ring's end, from the last blocks
            // round to block 0.
            while (fillIndex != p && (fillIndex <= last || p == 1)) {
                // Relaxed: the main thread acts only on the 0 written after the block.
                fillBusy.store(1, std::memory_order_relaxed);
                fillBlock();
                std::int32_t next = playIndex.load(std::memory_order_relaxed) + 1;
                // Release: the sync entry of the block now being heard was written before, so
                // a position query that reads this index finds that entry's latest contents.
                playIndex.store(next == blockCount ? 0 : next, std::memory_order_release);
                // Release: stopSong's acquire load of 0 then sees every write of the block, before
                // it frees the buffers the block was rendered from and into.
                fillBusy.store(0, std::memory_order_release);
            }
        }
        sleepMs(pollMs);
    }
    // Release for the same reason as fillBusy: the main thread frees what this thread touched last.
    threadStopped.store(1, std::memory_order_release);
    return 0;
}
