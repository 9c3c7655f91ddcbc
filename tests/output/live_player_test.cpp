// The live output playing a tool's dw_player against the null wave device: the ring holds the
// player's own frames, the gain, side swap and channel mutes asked for from the main thread
// reach the ring through the player, a seek by time lands on the row the library's seek lands
// on and is heard at once, and the song's end and the play limit hold after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <duskwind/duskwind.h>
#include "output/live_player.h"
#include "output/null/null_wave_control.h"
#include "output/output_device.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

namespace {

struct PlayerCloser {
    void operator()(dw_player* player) const { dw_player_close(player); }
};
using PlayerHandle = std::unique_ptr<dw_player, PlayerCloser>;

class LivePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        nullWaveResetControls();
        bytes = writeXm(stressModule());
        module = dw_module_open(bytes.data(), bytes.size(), nullptr, nullptr, 0);
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(openOutput(44100, 0));
    }
    void TearDown() override {
        stopPlayer();
        closeOutput();
        requestGain(1.0f);
        requestSwapStereo(false);
        requestChannelMutes(0);
        setSongEnd(-1);
        setPlayLimit(-1);
        dw_module_close(module);
    }
    PlayerHandle makePlayer() const { return PlayerHandle(dw_player_create(module, nullptr, nullptr)); }
    std::vector<std::int16_t> ring() const {
        return {liveOutput.ring, liveOutput.ring + static_cast<std::size_t>(liveOutput.ringFrames) * 2};
    }
    // What a player of the module renders next, the ring's length of it.
    std::vector<std::int16_t> reference(dw_player* player) const {
        std::vector<std::int16_t> frames(static_cast<std::size_t>(liveOutput.ringFrames) * 2);
        dw_player_render(player, frames.data(), static_cast<std::size_t>(liveOutput.ringFrames));
        return frames;
    }
    std::vector<std::uint8_t> bytes;
    dw_module* module = nullptr;
};

bool heardFramesBecome(std::int64_t frames) {
    for (int k = 0; k < 2000; ++k) {
        if (liveOutput.heardFrames.load() == frames) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(LivePlayerTest, TheRingHoldsThePlayersFramesWithTheLevelsAskedFor) {
    const PlayerHandle played = makePlayer();
    ASSERT_TRUE(startPlayer(played.get()));
    const PlayerHandle plain = makePlayer();
    EXPECT_EQ(ring(), reference(plain.get())) << "at a gain of 1 the ring is the player's own 16-bit output";
    stopPlayer();

    // -6 dB and the sides swapped: the float mix scaled and converted as the engine converts it.
    const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    requestGain(gain);
    requestSwapStereo(true);
    const PlayerHandle scaled = makePlayer();
    ASSERT_TRUE(startPlayer(scaled.get()));
    const PlayerHandle floats = makePlayer();
    std::vector<float> mix(static_cast<std::size_t>(liveOutput.ringFrames) * 2);
    dw_player_render_float(floats.get(), mix.data(), static_cast<std::size_t>(liveOutput.ringFrames));
    std::vector<std::int16_t> expected(mix.size());
    for (std::size_t k = 0; k < mix.size(); ++k) {
        const float value = std::nearbyint(mix[k ^ 1] * gain * 32768.0f);
        expected[k] = static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f));
    }
    EXPECT_EQ(ring(), expected);
    stopPlayer();
    requestGain(1.0f);
    requestSwapStereo(false);

    // Channel 3 muted through the player: the ring is a player's with that channel muted, and
    // every channel muted is silence.
    requestChannelMutes(std::uint32_t{1} << 2);
    const PlayerHandle muted = makePlayer();
    ASSERT_TRUE(startPlayer(muted.get()));
    EXPECT_EQ(dw_player_channel_muted(muted.get(), 2), 1);
    const PlayerHandle mutedByHand = makePlayer();
    dw_player_set_channel_mute(mutedByHand.get(), 2, 1);
    const std::vector<std::int16_t> withoutThree = reference(mutedByHand.get());
    EXPECT_EQ(ring(), withoutThree);
    EXPECT_NE(withoutThree, reference(makePlayer().get()));
    stopPlayer();
    requestChannelMutes(0xFFFFFFFFU);
    const PlayerHandle silent = makePlayer();
    ASSERT_TRUE(startPlayer(silent.get()));
    const std::vector<std::int16_t> frames = ring();
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](std::int16_t v) { return v == 0; }));
}

// The streaming thread takes a request up between blocks: a mute asked for while the ring plays
// silences the blocks it renders from then on.
TEST_F(LivePlayerTest, ARequestWhilePlayingReachesTheBlocksRenderedAfterIt) {
    const PlayerHandle played = makePlayer();
    ASSERT_TRUE(startPlayer(played.get()));
    requestChannelMutes(0xFFFFFFFFU);
    const std::int64_t blockFrames = liveOutput.player.blockFrames;
    nullWaveAdvanceBytes(static_cast<std::uint64_t>(blockFrames) * 4 * 4);
    ASSERT_TRUE(heardFramesBecome(blockFrames * 4));
    // Block 0..3 were heard and rendered anew after the request; the mixer's short ramp takes the
    // first frames of the first of them down.
    for (int k = 0; k < 2000 && liveOutput.playIndex.load(std::memory_order_acquire) != 4; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopPlayer();
    const std::vector<std::int16_t> frames = ring();
    const auto rampEnd = static_cast<std::size_t>(blockFrames) * 2 / 2;
    EXPECT_TRUE(std::all_of(frames.begin() + static_cast<std::ptrdiff_t>(rampEnd),
                            frames.begin() + static_cast<std::ptrdiff_t>(blockFrames * 4 * 2),
                            [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::any_of(frames.begin() + blockFrames * 4 * 2, frames.end(), [](std::int16_t v) { return v != 0; }))
        << "the blocks not yet rendered again still sound";
}

TEST_F(LivePlayerTest, ASeekByTimeLandsOnTheLibrarysRowAndKeepsTheSongsEnd) {
    const PlayerHandle played = makePlayer();
    dw_player_duration(played.get(), nullptr);
    ASSERT_TRUE(startPlayer(played.get()));
    // A time inside a row: the library lands on the row that begins at or before it.
    const std::int64_t target = 44100 * 5 + 333;
    ASSERT_TRUE(seekPlayerTime(target));
    const PlayerHandle seeking = makePlayer();
    ASSERT_EQ(dw_player_seek_time(seeking.get(), target), DW_OK);
    const std::int64_t landed = dw_player_song_time(seeking.get());
    EXPECT_LE(landed, target);
    const std::vector<std::int16_t> expected = reference(seeking.get());
    EXPECT_EQ(ring(), expected) << "the ring is rendered anew from the row";
    const LivePosition heard = livePosition();
    EXPECT_EQ(heard.frame, landed) << "what is heard first is the row's start";
    EXPECT_GT(heard.order, 0) << "ten seconds in, past the first order";
    EXPECT_LT(landed, target) << "the seek lands on a row's start, not at the time asked for";
    EXPECT_GT(landed, target - 44100);

    // A song end in the song's time holds after the seek: the ring falls silent where it ends.
    const std::int64_t end = landed + 3000;
    setSongEnd(end);
    ASSERT_TRUE(seekPlayerTime(target));
    const std::vector<std::int16_t> ended = ring();
    EXPECT_TRUE(std::any_of(ended.begin(), ended.begin() + 3000 * 2, [](std::int16_t v) { return v != 0; }));
    EXPECT_TRUE(std::all_of(ended.begin() + 3000 * 2, ended.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_FALSE(seekPlayerTime(-1));
    setSongEnd(-1);

    // The play limit counts the music heard across seeks by time: what was heard before the seek
    // counts, what the ring had rendered ahead does not.
    const std::int64_t limit = 3 * 884 + 100;
    setPlayLimit(limit);
    const PlayerHandle limited = makePlayer();
    dw_player_duration(limited.get(), nullptr);
    ASSERT_TRUE(startPlayer(limited.get()));
    nullWaveAdvanceBytes(2 * 884 * 4);
    ASSERT_TRUE(heardFramesBecome(2 * 884));
    ASSERT_TRUE(seekPlayerTime(target));
    const std::vector<std::int16_t> after = ring();
    const std::int64_t left = limit - 2 * 884;
    EXPECT_TRUE(std::any_of(after.begin(), after.begin() + left * 2, [](std::int16_t v) { return v != 0; }));
    EXPECT_TRUE(std::all_of(after.begin() + left * 2, after.end(), [](std::int16_t v) { return v == 0; }));
    setPlayLimit(-1);
}

}  // namespace
