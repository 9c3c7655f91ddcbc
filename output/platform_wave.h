// The wave-output device the output ring plays through: 16-bit stereo PCM at one rate, one
// buffer looped without gaps, a count of the bytes played and how far the listener is behind it,
// pause. One backend per build (SDL2, null, Win32). Called from the main thread, except
// waveBytesPlayed and waveLatencyBytes, which the streaming thread polls.
#pragma once

#include <cstdint>

namespace duskwind {

// Opens the default output at the rate; false when there is no device.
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
// Closes the device: 0 on success, non-zero when no device was open.
int waveClose();
// Holds playback where it stands: nothing more of the buffer is handed on and the count of bytes
// played stops, until waveResume. A reset or a new buffer keeps the device as paused as it was.
// Harmless when no device is open, and when repeated.
void wavePause();
void waveResume();

}  // namespace duskwind
