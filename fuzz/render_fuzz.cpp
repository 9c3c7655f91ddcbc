// libFuzzer target: plays the input bytes as a module in every playing mode, at a low rate so
// that each input covers many rows. Per mode it renders a few hundred blocks in pieces of varying
// size (the sequencer, voice updates and mixer), seeks to an order the input names and renders
// on from there, and measures the passes (one pass, and a few from that order) with a limit of
// ten minutes of music. The public call covers the default mode as embedders open it. Any crash,
// hang, sanitizer report or leak is a finding.
// DUSKWIND_FUZZ_MODE=ft2 (or intro) plays only that mode, for a campaign that spends all its time
// on one mode's rules; unset, every mode plays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/duration.h"
#include "core/render.h"
#include "duskwind/duskwind.h"
#include "music/xm_loader.h"

using namespace duskwind;

namespace {

constexpr std::int32_t fuzzRate = 8000;   // 160 frames per block, a tick of 160 frames at 125 BPM
constexpr std::size_t framesRendered = 300 * 160;
constexpr std::size_t framesAfterSeek = 50 * 160;
constexpr std::int64_t frameLimit = 600LL * fuzzRate;

// The input's bytes, read round and round: the piece sizes and the seek's order come from them,
// so splits and seeks are fuzzed too.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return size_ > 0 ? data_[k_++ % size_] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t k_ = 0;
};

void renderFor(Player& player, std::size_t count, InputBytes& bytes, std::vector<std::int16_t>& frames) {
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = 1 + std::size_t{bytes.next()} * 3;
        const std::size_t got = renderFrames(player, frames.data(), piece);
        if (got == 0) return;
        done += got;
    }
}

void playInMode(const std::uint8_t* data, std::size_t size, PlayMode mode) {
    LoadFailure failure = LoadFailure::none;
    Song* song = loadSongFromMemory(data, size, nullptr, &failure);
    if (song == nullptr) return;
    const int orders = std::max<int>(song->songLength, 0);  // a hostile header may give any value
    auto player = std::make_unique<Player>();
    if (openPlayer(*player, fuzzRate)) {
        player->mode = mode;
        startPlayback(*player, song);
        InputBytes bytes(data, size);
        std::vector<std::int16_t> frames(2 * 1000);
        renderFor(*player, framesRendered, bytes, frames);
        // An order past the song's end is refused; one it never reaches starts at time 0.
        seekOrder(*player, bytes.next() % (orders + 2));
        renderFor(*player, framesAfterSeek, bytes, frames);
        closePlayer(*player);
    }
    measureDuration(*song, fuzzRate, frameLimit);
    measurePasses(*song, fuzzRate, size > 0 ? data[size - 1] % (orders + 1) : 0, 3, frameLimit);
    freeSong(song);
}

// Which modes the environment asks for, read once.
struct Modes {
    bool intro = true;
    bool ft2 = true;
};

Modes modesAsked() {
    const char* only = std::getenv("DUSKWIND_FUZZ_MODE");
    if (only == nullptr || *only == '\0') return Modes{};
    return Modes{std::strcmp(only, "intro") == 0, std::strcmp(only, "ft2") == 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Modes modes = modesAsked();
    if (modes.intro) playInMode(data, size, PlayMode::intro);
    if (modes.ft2) playInMode(data, size, PlayMode::ft2);
    if (!modes.intro) return 0;
    dw_player* player = dw_player_open(data, size, fuzzRate, nullptr, 0);
    if (player == nullptr) {
        return 0;
    }
    std::vector<std::int16_t> frames(2 * 1000);
    for (std::size_t done = 0, k = 0; done < framesRendered / 4; ++k) {
        const std::size_t piece = 1 + (size > 0 ? data[k % size] : 0) * 3;
        done += dw_player_render(player, frames.data(), piece);
    }
    dw_player_duration(player, nullptr);
    dw_player_close(player);
    return 0;
}
