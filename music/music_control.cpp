// STUB: replaced by the music control.
#include "music/music_control.h"
Song* loadedSong = nullptr;
std::uintptr_t musicCommand(std::uint32_t, std::uint32_t) { return 0; }
MusicPosition musicPosition() { return {0, 0}; }
