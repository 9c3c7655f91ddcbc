// libFuzzer target: loads the input bytes as a module and renders a few hundred blocks of it
// through fillBlock (the sequencer, voice updates and mixer), at a low rate so that each input
// covers many rows. Any crash, hang, sanitizer report or leak is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/xm_loader.h"
#include "output/output_device.h"
#include "tests/support/test_song.h"

namespace {

constexpr std::int32_t fuzzRate = 8000;  // 160 frames per block, a tick of 160 frames at 125 BPM
constexpr int blocksAfterRing = 200;     // after the ring's 100 blocks

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    Song* song = loadSongFromBytes(bytes);
    if (song == nullptr) {
        return 0;
    }
    // The output stays open from one input to the next; prepareSong starts each song afresh.
    static const bool opened = openOutput(fuzzRate, 0);
    if (opened && prepareSong(song)) {
        for (int b = 0; b < blocksAfterRing; ++b) {
            fillBlock();
        }
    }
    freeSong(song);
    return 0;
}
