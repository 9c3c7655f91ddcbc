// The intro's embedded song rendered offline, sample for sample what the intro plays: 44100 Hz
// 16-bit stereo from the song's start. One open song at a time. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::int32_t songRate = 44100;

struct SongAudio;

// Loads the embedded song and makes it ready to render from its start; null with the reason.
SongAudio* openSongAudio(std::string* error);
// Renders the next count frames (left, right, ...); the split over calls does not matter.
void renderSongAudio(SongAudio* audio, std::int16_t* frames, std::size_t count);
// One pass of the song in frames: from its start to its first jump back.
std::int64_t songPassFrames(const SongAudio* audio);
// Null does nothing.
void closeSongAudio(SongAudio* audio);
