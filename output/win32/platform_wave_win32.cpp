// The wave device over the Windows multimedia API: one WAVE_MAPPER output, one looping header
// over the caller's whole ring. Main thread, except waveBytesPlayed and waveLatencyBytes (the
// streaming thread's poll).
// Done: open, looped play, byte position (extended past the 32-bit wrap), latency, reset, close,
//   pause, the device's state: a position query that fails marks the device lost (a device
//   unplugged or taken away), with the system's text for the error.
// Gaps: a lost device is not reopened; the count stands until the next open.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <string>

#include "output/platform_wave.h"
#include "output/win32/byte_count.h"

namespace duskwind {

namespace {

HWAVEOUT waveOut = nullptr;
WAVEHDR ringHeader{};
static_assert(sizeof(MMTIME) == 12, "the position record the device fills");
ByteCount bytesPlayed{};
constexpr std::uint32_t bytesPerFrame = 4;  // for devices that answer a position query in samples
// Held by wavePause: a reset or a new header must leave the device paused, so the pause is
// applied again after each.
bool paused = false;
// Set by the streaming thread's poll when the device stops answering; read by any thread.
std::atomic<bool> lost{false};
std::atomic<MMRESULT> lastError{MMSYSERR_NOERROR};

std::string errorText(MMRESULT code) {
    char text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextA(code, text, sizeof text) == MMSYSERR_NOERROR && text[0] != '\0') {
        return text;
    }
    return "multimedia error " + std::to_string(code);
}

void keepPaused() {
    if (paused) {
        waveOutPause(waveOut);
    }
}

// The looping header goes back to the caller's buffer only once the device has let it go.
void releaseHeader() {
    if (ringHeader.dwFlags & WHDR_PREPARED) {
        waveOutUnprepareHeader(waveOut, &ringHeader, sizeof ringHeader);
    }
    ringHeader = WAVEHDR{};
}

}  // namespace

// The sound system converts whatever rate it is opened at; the intro's song is mixed at 44100.
std::int32_t wavePreferredRate() { return 44100; }

bool waveOpen(std::int32_t rate) {
    waveClose();
    if (rate <= 0) {
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    HWAVEOUT opened = nullptr;
    const MMRESULT result = waveOutOpen(&opened, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        lastError.store(result, std::memory_order_relaxed);
        return false;
    }
    waveOut = opened;
    bytesPlayed = ByteCount{};
    lost.store(false, std::memory_order_relaxed);
    return true;
}

bool wavePlayLooped(const std::int16_t* buffer, std::uint32_t bytes) {
    if (waveOut == nullptr || buffer == nullptr || bytes == 0) {
        return false;
    }
    waveOutReset(waveOut);
    releaseHeader();
    // The device only reads the ring; the header's data pointer is not const in the API.
    ringHeader.lpData = reinterpret_cast<LPSTR>(const_cast<std::int16_t*>(buffer));
    ringHeader.dwBufferLength = bytes;
    ringHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    ringHeader.dwLoops = 0xFFFFFFFFu;
    if (waveOutPrepareHeader(waveOut, &ringHeader, sizeof ringHeader) != MMSYSERR_NOERROR) {
        ringHeader = WAVEHDR{};
        return false;
    }
    keepPaused();
    if (waveOutWrite(waveOut, &ringHeader, sizeof ringHeader) != MMSYSERR_NOERROR) {
        releaseHeader();
        return false;
    }
    return true;
}

std::uint64_t waveBytesPlayed() {
    if (waveOut == nullptr) {
        return bytesPlayed.total;
    }
    if (lost.load(std::memory_order_relaxed)) {
        return bytesPlayed.total;
    }
    MMTIME position{};
    position.wType = TIME_BYTES;
    const MMRESULT result = waveOutGetPosition(waveOut, &position, sizeof position);
    if (result != MMSYSERR_NOERROR) {
        lastError.store(result, std::memory_order_relaxed);
        lost.store(true, std::memory_order_relaxed);
        return bytesPlayed.total;
    }
    // A device may answer in another unit than the one asked for; samples convert exactly.
    std::uint32_t reading = bytesPlayed.total & 0xFFFFFFFFu;
    if (position.wType == TIME_BYTES) {
        reading = position.u.cb;
    } else if (position.wType == TIME_SAMPLES) {
        reading = position.u.sample * bytesPerFrame;
    }
    return extendByteCount(bytesPlayed, reading);
}

// The multimedia API's position is that of the sample being played, not of what has been handed
// to the driver, so there is nothing between the count and the listener to subtract.
std::uint32_t waveLatencyBytes() { return 0; }

void waveReset() {
    if (waveOut == nullptr) {
        return;
    }
    waveOutReset(waveOut);
    releaseHeader();
    bytesPlayed = ByteCount{};
    keepPaused();
}

int waveClose() {
    if (waveOut == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    waveOutReset(waveOut);
    releaseHeader();
    const MMRESULT result = waveOutClose(waveOut);
    waveOut = nullptr;
    bytesPlayed = ByteCount{};
    paused = false;
    lost.store(false, std::memory_order_relaxed);
    return static_cast<int>(result);
}

void wavePause() {
    if (waveOut == nullptr) {
        return;
    }
    paused = true;
    waveOutPause(waveOut);
}

void waveResume() {
    if (waveOut == nullptr) {
        return;
    }
    paused = false;
    waveOutRestart(waveOut);
}

WaveState waveState() {
    if (waveOut == nullptr) {
        return WaveState::closed;
    }
    return lost.load(std::memory_order_relaxed) ? WaveState::lost : WaveState::open;
}

std::string waveError() { return errorText(lastError.load(std::memory_order_relaxed)); }

}  // namespace duskwind
