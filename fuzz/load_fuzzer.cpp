// libFuzzer target: serves the input bytes through the memory source, loads them as a module
// and frees the song. Any crash, sanitizer report or leak is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/xm_loader.h"
#include "tests/support/test_song.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    freeSong(loadSongFromBytes(bytes));
    return 0;
}
