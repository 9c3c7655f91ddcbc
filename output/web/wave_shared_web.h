// The words the wave device shares with the page's audio worklet, in the module's shared
// memory: where the looping ring lies and how long it is, the frames played, the pause, and the
// worklet's busy flag around each copy. The worklet reads and writes them with Atomics, this
// side with std::atomic (both sequentially consistent), at the offsets the worklet script names.
#pragma once

#include <atomic>
#include <cstdint>

namespace duskwind {

struct WaveShared {
    std::atomic<std::int32_t> ringAddress;   // byte offset of the ring in the module's memory
    std::atomic<std::int32_t> ringFrames;    // 0: no ring, the worklet plays silence
    std::atomic<std::int32_t> generation;    // moves on with every new ring: play from its start
    std::atomic<std::int32_t> paused;        // 1: silence, and the count stands
    std::atomic<std::int32_t> busy;          // 1 while the worklet copies out of the ring
    std::atomic<std::int32_t> latencyFrames; // what the browser holds between worklet and speaker
    std::atomic<std::int64_t> framesPlayed;  // frames copied out since the ring was handed over
    std::atomic<std::int32_t> running;       // 1 once the worklet has played (or waited) a quantum
    std::atomic<std::int32_t> lost;          // 1 once the page's AudioContext has closed
};

static_assert(sizeof(std::atomic<std::int32_t>) == 4 && sizeof(std::atomic<std::int64_t>) == 8);

}  // namespace duskwind
