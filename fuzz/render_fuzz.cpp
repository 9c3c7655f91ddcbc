// libFuzzer target: opens the input bytes through the public API and renders a few hundred blocks
// of them (the sequencer, voice updates and mixer), at a low rate so that each input covers many
// rows, in pieces of varying size; seeks by row and by time (the song's index), renders floats
// and reads the channels' state; then measures one pass of the song, with a limit of ten minutes
// of music. Any crash, hang, sanitizer report or leak is a finding.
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
    // The calls built on the song's index and the channels' state, driven by the input too: a
    // seek to a row and to a time, then float output, a mute and the state of every channel.
    const std::uint8_t pick = size > 0 ? data[size / 2] : 0;
    dw_module_info info{};
    dw_player_info(player, &info);
    dw_player_seek(player, info.song_length > 0 ? pick % info.song_length : 0, pick % 7);
    dw_player_seek_time(player, static_cast<std::int64_t>(pick) * 977 * fuzzRate / 100);
    dw_player_set_channel_mute(player, pick % 32, 1);
    std::vector<float> floats(2 * 1000);
    dw_player_render_float(player, floats.data(), 1000);
    for (std::int32_t c = 0; c < 32; ++c) {
        dw_channel_state state;
        dw_player_channel_state(player, c, &state);
    }
    dw_player_close(player);

    Song* song = loadSongFromMemory(data, size, nullptr, nullptr);
    if (song != nullptr) {
        measureDuration(*song, fuzzRate, 600LL * fuzzRate);
        freeSong(song);
    }
    return 0;
}
