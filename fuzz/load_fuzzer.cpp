// libFuzzer target: loads the input bytes as a module straight from memory and frees the song.
// Any crash, sanitizer report or leak is a finding.
#include <cstddef>
#include <cstdint>

#include "music/xm_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    freeSong(loadSongFromMemory(data, size, nullptr, nullptr));
    return 0;
}
