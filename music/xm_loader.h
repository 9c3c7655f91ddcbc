// Loading an XM module from a block of memory into a Song, and releasing it. Any thread: the
// loader keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/song.h"

// Why a load was refused, for the callers that tell a user; the intro never reads it.
enum class LoadFailure {
    none,
    cannotOpen,
    notXm,
    tooManySamples,
    outsideLimits,
    outOfMemory,
};
const char* loadFailureText(LoadFailure failure);

// Reads the module into a new Song; null when the bytes are refused, with the reason in failure
// (which may be null). The song keeps nothing of the bytes: they may be released afterwards.
Song* loadSongFromMemory(const std::uint8_t* data, std::size_t size, SampleLoader sampleLoader,
                         LoadFailure* failure);
// Reads the module into a zero-filled Song; on failure the song holds what was read so far and
// is released with freeSong.
bool readXmFromMemory(Song* song, const std::uint8_t* data, std::size_t size, LoadFailure* failure);
// Releases the song and everything it owns; false for null. The song must not be playing.
bool freeSong(Song* song);
