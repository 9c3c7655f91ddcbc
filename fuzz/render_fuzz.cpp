// libFuzzer target: opens the input bytes through the public API and renders a few hundred blocks
// of them (the sequencer, voice updates and mixer), at a low rate so that each input covers many
// rows, in pieces of varying size; then measures one pass of the song, with a limit of ten
// minutes of music. Any crash, hang, sanitizer report or leak is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/duration.h"
#include "duskwind/duskwind.h"
#include "music/xm_loader.h"

using namespace duskwind;

namespace {

constexpr std::int32_t fuzzRate = 8000;   // 160 frames per block, a tick of 160 frames at 125 BPM
constexpr std::size_t framesRendered = 300 * 160;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dw_player* player = dw_player_open(data, size, fuzzRate, nullptr, 0);
    if (player == nullptr) {
        return 0;
    }
    std::vector<std::int16_t> frames(2 * 1000);
    // The piece sizes come from the input, so splits are fuzzed too.
    for (std::size_t done = 0, k = 0; done < framesRendered; ++k) {
        const std::size_t piece = 1 + (size > 0 ? data[k % size] : 0) * 3;
        done += dw_player_render(player, frames.data(), piece);
    }
    dw_player_close(player);

    Song* song = loadSongFromMemory(data, size, nullptr, nullptr);
    if (song != nullptr) {
        measureDuration(*song, fuzzRate, 600LL * fuzzRate);
        freeSong(song);
    }
    return 0;
}
