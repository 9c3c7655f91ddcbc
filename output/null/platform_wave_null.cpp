// The null wave device: accepts the looping ring and plays it nowhere. Its play position moves
// only when a test or tool sets it (null_wave_control.h), which lets them step the streaming
// thread block by block and render offline as fast as the processor allows.
#include <atomic>
#include <string>

#include "output/null/null_wave_control.h"
#include "output/platform_wave.h"

namespace duskwind {

namespace {

// Atomics throughout: the streaming thread polls the byte count while the main thread moves
// it, and tests may look at the device from either thread. Relaxed order is enough for all but
// the byte count, which orders a test's look at the ring before the frames it passed are
// rendered anew.
std::atomic<bool> deviceOpen{false};
std::atomic<bool> lost{false};
std::atomic<bool> paused{false};
std::atomic<bool> failNextOpen{false};
std::atomic<std::int32_t> deviceRate{0};
std::atomic<std::int32_t> preferredRate{44100};
std::atomic<const std::int16_t*> loopBuffer{nullptr};
std::atomic<std::uint32_t> loopBytes{0};
std::atomic<std::uint64_t> bytesPlayed{0};
std::atomic<std::uint32_t> latencyBytes{0};
std::atomic<int> openCount{0};
std::atomic<int> closeCount{0};
std::atomic<int> resetCount{0};
std::atomic<int> playCount{0};

void forgetBuffer() {
    loopBuffer.store(nullptr, std::memory_order_relaxed);
    loopBytes.store(0, std::memory_order_relaxed);
}

}  // namespace

std::int32_t wavePreferredRate() { return preferredRate.load(std::memory_order_relaxed); }

bool waveOpen(std::int32_t rate) {
    if (failNextOpen.exchange(false, std::memory_order_relaxed) || rate <= 0) {
        return false;
    }
    deviceOpen.store(true, std::memory_order_relaxed);
    lost.store(false, std::memory_order_relaxed);
    paused.store(false, std::memory_order_relaxed);
    deviceRate.store(rate, std::memory_order_relaxed);
    bytesPlayed.store(0, std::memory_order_relaxed);
    forgetBuffer();
    openCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool wavePlayLooped(const std::int16_t* buffer, std::uint32_t bytes) {
    if (!deviceOpen.load(std::memory_order_relaxed) || buffer == nullptr || bytes == 0) {
        return false;
    }
    loopBuffer.store(buffer, std::memory_order_relaxed);
    loopBytes.store(bytes, std::memory_order_relaxed);
    playCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Acquire, pairing with the release of whoever moves the count: as with a real device, the frames
// the count has passed were read (here: looked at by a test) before the streaming thread renders
// them anew.
std::uint64_t waveBytesPlayed() { return bytesPlayed.load(std::memory_order_acquire); }

std::uint32_t waveLatencyBytes() {
    return deviceOpen.load(std::memory_order_relaxed) ? latencyBytes.load(std::memory_order_relaxed) : 0;
}

// Like a real device's reset, this stops playback and puts the position back to 0.
void waveReset() {
    resetCount.fetch_add(1, std::memory_order_relaxed);
    forgetBuffer();
    bytesPlayed.store(0, std::memory_order_relaxed);
}

int waveClose() {
    if (!deviceOpen.exchange(false, std::memory_order_relaxed)) {
        return 1;
    }
    forgetBuffer();
    closeCount.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Like a real device's pause, this holds the count: advancing it has no effect until resumed.
void wavePause() {
    if (deviceOpen.load(std::memory_order_relaxed)) paused.store(true, std::memory_order_relaxed);
}

void waveResume() { paused.store(false, std::memory_order_relaxed); }

WaveState waveState() {
    if (!deviceOpen.load(std::memory_order_relaxed)) return WaveState::closed;
    return lost.load(std::memory_order_relaxed) ? WaveState::lost : WaveState::open;
}

std::string waveError() {
    if (lost.load(std::memory_order_relaxed)) return "the device went away";
    return "no device (the next open was made to fail)";
}

void nullWaveResetControls() {
    deviceOpen.store(false, std::memory_order_relaxed);
    lost.store(false, std::memory_order_relaxed);
    paused.store(false, std::memory_order_relaxed);
    failNextOpen.store(false, std::memory_order_relaxed);
    deviceRate.store(0, std::memory_order_relaxed);
    preferredRate.store(44100, std::memory_order_relaxed);
    forgetBuffer();
    bytesPlayed.store(0, std::memory_order_relaxed);
    latencyBytes.store(0, std::memory_order_relaxed);
    openCount.store(0, std::memory_order_relaxed);
    closeCount.store(0, std::memory_order_relaxed);
    resetCount.store(0, std::memory_order_relaxed);
    playCount.store(0, std::memory_order_relaxed);
}

void nullWaveSetBytesPlayed(std::uint64_t bytes) { bytesPlayed.store(bytes, std::memory_order_release); }
void nullWaveAdvanceBytes(std::uint64_t bytes) {
    if (!paused.load(std::memory_order_relaxed) && !lost.load(std::memory_order_relaxed)) bytesPlayed.fetch_add(bytes, std::memory_order_release);
}
void nullWaveSetPreferredRate(std::int32_t rate) { preferredRate.store(rate, std::memory_order_relaxed); }
void nullWaveSetLatencyBytes(std::uint32_t bytes) { latencyBytes.store(bytes, std::memory_order_relaxed); }
void nullWaveFailNextOpen() { failNextOpen.store(true, std::memory_order_relaxed); }
void nullWaveLoseDevice() { lost.store(true, std::memory_order_relaxed); }

bool nullWaveIsOpen() { return deviceOpen.load(std::memory_order_relaxed); }
bool nullWaveIsPaused() { return paused.load(std::memory_order_relaxed); }
std::int32_t nullWaveRate() { return deviceRate.load(std::memory_order_relaxed); }
bool nullWaveIsPlaying() { return loopBuffer.load(std::memory_order_relaxed) != nullptr; }
const std::int16_t* nullWaveBuffer() { return loopBuffer.load(std::memory_order_relaxed); }
std::uint32_t nullWaveBufferBytes() { return loopBytes.load(std::memory_order_relaxed); }
int nullWaveOpenCount() { return openCount.load(std::memory_order_relaxed); }
int nullWaveCloseCount() { return closeCount.load(std::memory_order_relaxed); }
int nullWaveResetCount() { return resetCount.load(std::memory_order_relaxed); }
int nullWavePlayCount() { return playCount.load(std::memory_order_relaxed); }

}  // namespace duskwind
