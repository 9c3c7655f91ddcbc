// The length of one pass of a song: from its start to the first jump back to an order already
// played, found by running the song's sequencer on a private copy without mixing.
#pragma once

#include <cstdint>

#include "music/song.h"

struct SongDuration {
    std::int64_t frames;  // at the rate asked for
    bool loopsBack;       // false: no jump back came within the frame limit, which frames then is
};

// The song's own playback fields are not touched; the patterns and instruments are only read.
SongDuration measureDuration(const Song& song, std::int32_t rate, std::int64_t frameLimit);
