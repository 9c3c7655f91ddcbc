// libFuzzer target: plays the input bytes as a module through the public API in every playing
// mode, at a low rate so that each input covers many rows. Per mode one player renders a few
// hundred blocks in pieces of varying size (16-bit and float, the sequencer, voice updates and
// mixer), mutes a channel and reads every channel's state, asks for the duration and the passes
// (the song's index), seeks by order, by order and row and by time and renders on after each
// seek; a second player with a repeat count renders to the song's end when that end is near, and
// must stop exactly where the passes say. The sizes, seek targets and repeat count come from the
// input's own bytes, so they are fuzzed too. Any crash, hang, sanitizer report or leak is a
// finding.
// DUSKWIND_FUZZ_MODE=ft2 (or default) plays only that mode, for a campaign that spends all its
// time on one mode's rules; unset, every mode plays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "duskwind/duskwind.h"

namespace {

constexpr std::int32_t fuzzRate = 8000;  // 160 frames per block, a tick of 160 frames at 125 BPM
constexpr std::int64_t framesRendered = 300 * 160;
constexpr std::int64_t framesAfterSeek = 40 * 160;
constexpr std::int64_t nearEnd = 600 * 160;  // a song's end this close is rendered up to

// The input's bytes, read round and round.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return size_ > 0 ? data_[k_++ % size_] : 0; }
    std::uint32_t next16() { return std::uint32_t{next()} | std::uint32_t{next()} << 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t k_ = 0;
};

// Renders up to count frames in pieces of 1 to 766 frames, every fourth as floats; the frames
// it got (fewer once the song ends).
std::int64_t renderFor(dw_player* player, std::int64_t count, InputBytes& bytes) {
    static std::vector<std::int16_t> frames(2 * 1000);
    static std::vector<float> floats(2 * 1000);
    std::int64_t done = 0;
    for (std::uint32_t k = 0; done < count; ++k) {
        const std::size_t piece = 1 + std::size_t{bytes.next()} * 3;
        const std::size_t got = k % 4 == 3 ? dw_player_render_float(player, floats.data(), piece)
                                           : dw_player_render(player, frames.data(), piece);
        done += static_cast<std::int64_t>(got);
        if (got < piece) break;
    }
    return done;
}

[[noreturn]] void fail(const char* what, long long got, long long expected) {
    std::fprintf(stderr, "render_fuzzer: %s: %lld, expected %lld\n", what, got, expected);
    std::abort();
}

void playInMode(dw_module* module, std::int32_t mode, InputBytes bytes) {
    dw_player_options options;
    dw_player_options_init(&options);
    options.rate = fuzzRate;
    options.mode = mode;
    dw_player* player = dw_player_create(module, &options, nullptr);
    if (player == nullptr) return;
    dw_module_info info{};
    dw_player_info(player, &info);
    const std::int32_t orders = std::max(info.song_length, 1);

    renderFor(player, framesRendered, bytes);
    dw_player_set_channel_mute(player, bytes.next() % 32, 1);
    for (std::int32_t c = 0; c < 32; ++c) {
        dw_channel_state state{};
        dw_player_channel_state(player, c, &state);
    }
    std::int32_t loopsBack = 0;
    const std::int64_t duration = dw_player_duration(player, &loopsBack);
    dw_player_passes_duration(player, 1 + bytes.next() % 4, nullptr);
    // Seeks inside the song and just past its ends, which are refused.
    dw_player_seek_order(player, static_cast<std::int32_t>(bytes.next() % (orders + 1)));
    renderFor(player, framesAfterSeek, bytes);
    dw_player_seek(player, static_cast<std::int32_t>(bytes.next() % (orders + 1)),
                   static_cast<std::int32_t>(bytes.next16() % 300));
    renderFor(player, framesAfterSeek, bytes);
    const std::int64_t span = std::max<std::int64_t>(duration, 1) * 2;
    dw_player_seek_time(player, static_cast<std::int64_t>(bytes.next16()) * span / 65536);
    renderFor(player, framesAfterSeek, bytes);
    // A repeat count ends the song where the passes say it does, to the frame. The passes come
    // from this player's index, so that a song whose end is far costs no second dry run.
    const std::int32_t repeatCount = bytes.next() % 3;
    const std::int64_t end = dw_player_passes_duration(player, repeatCount + 1, nullptr);
    dw_player_close(player);
    if (end <= 0 || end > nearEnd) return;
    options.repeat_count = repeatCount;
    dw_player* ending = dw_player_create(module, &options, nullptr);
    if (ending == nullptr) return;
    const std::int64_t got = renderFor(ending, nearEnd + 1, bytes);
    if (got != end) fail("frames rendered to the end", got, end);
    if (dw_player_ended(ending) == 0) fail("ended after its passes", 0, 1);
    dw_player_close(ending);
}

// Which modes the environment asks for, read once.
struct Modes {
    bool intro = true;
    bool ft2 = true;
};

Modes modesAsked() {
    const char* only = std::getenv("DUSKWIND_FUZZ_MODE");
    if (only == nullptr || *only == '\0') return Modes{};
    return Modes{std::strcmp(only, "default") == 0, std::strcmp(only, "ft2") == 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Modes modes = modesAsked();
    dw_module* module = dw_module_open(data, size, nullptr, nullptr, 0);
    if (module == nullptr) return 0;
    // The control bytes are read from the input's end, where the samples lie, so that the
    // patterns and headers at its start stay a module as they mutate.
    const std::size_t tail = std::min<std::size_t>(size, 64);
    const InputBytes bytes(data + size - tail, tail);
    if (modes.intro) playInMode(module, DW_MODE_DEFAULT, bytes);
    if (modes.ft2) playInMode(module, DW_MODE_FT2, bytes);
    dw_module_close(module);
    return 0;
}
