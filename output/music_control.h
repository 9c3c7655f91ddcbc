// The one entry through which the shell starts and stops the music, and the position query.
// Main thread only.
#pragma once

#include <cstdint>

#include "music/song.h"

namespace duskwind {

constexpr std::uint32_t musicPlay = 0x504C4159;  // 'PLAY'
constexpr std::uint32_t musicStop = 0x53544F50;  // 'STOP'
constexpr std::uint32_t songResourceId = 3073;

struct MusicPosition {
    std::uint8_t order;
    std::uint8_t row;
};

extern Song* loadedSong;

// PLAY loads the song resource named by the argument and starts it (result: non-zero on
// success); any other code stops and releases the song and closes the output.
std::uintptr_t musicCommand(std::uint32_t code, std::uint32_t argument);
MusicPosition musicPosition();

}  // namespace duskwind
