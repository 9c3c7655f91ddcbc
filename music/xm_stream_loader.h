// Loading an XM module through the registered stream source: the intro's resource and the tools'
// files reach the loader this way. Main thread only.
#pragma once

#include "music/song.h"
#include "music/stream_source.h"
#include "music/xm_loader.h"

namespace duskwind {

// Opens the named stream, takes its whole content and loads it (loadSongFromMemory); null when
// the stream cannot be opened or the loader refuses the bytes, with the reason in loadFailure.
Song* loadSong(StreamName name, SampleLoader sampleLoader);
// Reads the open stream's whole content into the zero-filled song.
bool readXm(Song* song, StreamHandle* stream);

// Why the last loadSong or readXm failed, for tools that tell a user; the intro never reads it.
extern LoadFailure loadFailure;

}  // namespace duskwind
