// Controls of the null wave device for tests and tools: the device plays nowhere, so whoever
// drives it moves its play position by hand and looks at what it was given. The byte count may
// be set from any thread (the streaming thread polls it); the rest is meant for the main thread.
#pragma once

#include <cstdint>

namespace duskwind {

// Back to the state of a fresh process: closed, nothing played, no latency, no failure armed,
// counts 0, a preferred rate of 44100.
void nullWaveResetControls();
// Sets the bytes the device reports as played (waveBytesPlayed) from now on.
void nullWaveSetBytesPlayed(std::uint64_t bytes);
// Adds to the bytes played, as if the device had played that much more; nothing while paused.
void nullWaveAdvanceBytes(std::uint64_t bytes);
// Sets the latency the device reports (waveLatencyBytes) while it is open, as if a sound system
// held that much between it and the speaker; 0 unless set.
void nullWaveSetLatencyBytes(std::uint32_t bytes);
// Sets the rate wavePreferredRate gives, as a device of another own rate would (a browser's
// audio context at 48000); 44100 unless set.
void nullWaveSetPreferredRate(std::int32_t rate);
// Makes the next waveOpen fail; the one after it succeeds again.
void nullWaveFailNextOpen();
// The device goes away, as when its sound server dies: waveState says lost and the count stands
// until the next open.
void nullWaveLoseDevice();

bool nullWaveIsOpen();
bool nullWaveIsPaused();                 // wavePause came after the last open or waveResume
std::int32_t nullWaveRate();             // rate of the last successful open; 0 before any
bool nullWaveIsPlaying();                // a looped buffer was given and not yet taken back
const std::int16_t* nullWaveBuffer();    // the looped buffer while playing, else null
std::uint32_t nullWaveBufferBytes();     // its size in bytes while playing, else 0
int nullWaveOpenCount();                 // successful opens
int nullWaveCloseCount();                // closes of an open device
int nullWaveResetCount();                // calls of waveReset
int nullWavePlayCount();                 // accepted wavePlayLooped calls

}  // namespace duskwind
