// Loading an XM module through the registered stream source into a Song, and releasing it.
// Main thread only; freeSong may run while the streaming thread plays and waits for it.
#pragma once

#include "music/song.h"
#include "music/stream_source.h"

Song* loadSong(StreamName name, SampleLoader sampleLoader);
bool readXm(Song* song, StreamHandle* stream);
bool freeSong(Song* song);

// Why the last loadSong failed, for tools that tell a user; the intro never reads it.
enum class LoadFailure {
    none,
    cannotOpen,
    notXm,
    tooManySamples,
    outsideLimits,
    outOfMemory,
};
extern LoadFailure loadFailure;
const char* loadFailureText(LoadFailure failure);
