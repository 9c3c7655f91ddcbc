// The wave-output device the output ring plays through: 16-bit stereo PCM at one rate, one
// buffer looped without gaps, a count of the bytes played and how far the listener is behind it,
// pause, the device's state, and the rate it plays without resampling. One backend per build
// (SDL2, null, Win32, web). Called from the main thread, except waveBytesPlayed,
// waveLatencyBytes and waveState, which the streaming thread polls.
#pragma once

#include <cstdint>
#include <string>

namespace duskwind {

// What the device is doing, for those who must tell a device that plays from one that is not
// there. closed: not opened. opening: opened, but the sound system has not answered yet; the
// count stands until it does, and the buffer given plays from there. open: plays. lost: the
// device went away (a sound server that died); the count stands, and where the backend can it
// reopens the device by itself and goes on from the frame that was being heard.
enum class WaveState : std::uint8_t { closed, opening, open, lost };

// The rate the default output plays without resampling, for an output that follows the device:
// the browser's audio context's own rate in a page; 44100 where the backend takes any rate it is
// opened at (SDL2, Win32, null), which is the rate the intro mixes its song at there. Never
// opens the device, though a backend may make what it needs to learn the rate.
std::int32_t wavePreferredRate();
// Opens the default output at the rate; false when there is no device (waveError says why). A
// sound system that does not answer in a short while is not waited for: the device is then
// opening, and plays once the system answers.
bool waveOpen(std::int32_t rate);
// Starts playing the buffer from its first frame, over and over. The buffer stays the caller's
// and must live until waveReset or waveClose returns.
bool wavePlayLooped(const std::int16_t* buffer, std::uint32_t bytes);
// Bytes the device has played since it was opened or last reset, counting on across the passes
// of the loop; 64 bits, so it never wraps. It counts what has left for the sound system, never
// what is merely copied ahead, so every frame before it is one the device no longer needs.
std::uint64_t waveBytesPlayed();
// Bytes counted by waveBytesPlayed that the listener has not heard yet: what the sound system
// still holds between the device and the speaker. The byte being heard is waveBytesPlayed()
// minus this (none yet while that is negative). Fixed from waveOpen until waveClose; 0 while no
// device is open.
std::uint32_t waveLatencyBytes();
// Stops playback, gives the buffer back and puts the count back to 0; the device stays open.
void waveReset();
// Closes the device: 0 on success, non-zero when no device was open. It never waits for a sound
// system that does not answer: such a device is left to the process's end.
int waveClose();
// Holds playback where it stands: nothing more of the buffer is handed on and the count of bytes
// played stops, until waveResume. A reset or a new buffer keeps the device as paused as it was.
// Harmless when no device is open, and when repeated.
void wavePause();
void waveResume();
// Any thread.
WaveState waveState();
// Why the last waveOpen failed, or why the device was lost, in the sound system's words where it
// gives any. Main thread.
std::string waveError();

}  // namespace duskwind
