// PLAY, STOP and the position query over the null wave device, with the test module embedded
// as resource 3073. A failed PLAY leaves the output open or closed by where it failed, and never
// a song behind; LeakSanitizer checks that the rounds leave nothing allocated.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "output/music_control.h"
#include "music/stream_source.h"
#include "output/null/null_wave_control.h"
#include "output/output_device.h"

using namespace duskwind;

namespace {

constexpr std::uint32_t missingResourceId = 3074;

bool positionIsStart() {
    MusicPosition position = musicPosition();
    return position.order == 0 && position.row == 0;
}

// Lets the null device play a second and waits until the position query has moved on.
bool playOneSecond() {
    nullWaveSetBytesPlayed(44100ull * 4);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (positionIsStart()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class MusicControlTest : public ::testing::Test {
protected:
    void SetUp() override { nullWaveResetControls(); }
    void TearDown() override { musicCommand(musicStop, 0); }
};

TEST_F(MusicControlTest, PlayWithoutADeviceLoadsNothingAndStopOnlyCloses) {
    nullWaveFailNextOpen();
    registerStreamSource(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(musicCommand(musicPlay, songResourceId), 0u);
    EXPECT_TRUE(streamSourceComplete()) << "PLAY registers the source before it opens the output";
    EXPECT_EQ(loadedSong, nullptr);
    EXPECT_FALSE(nullWaveIsOpen());
    EXPECT_TRUE(positionIsStart());
    // Closing a device that never opened reports the close's failure, and nothing else happens.
    EXPECT_NE(musicCommand(musicStop, 0), 0u);
    EXPECT_EQ(loadedSong, nullptr);
    EXPECT_EQ(nullWaveCloseCount(), 0);
}

TEST_F(MusicControlTest, PlayOfAMissingResourceKeepsTheOutputOpenUntilStop) {
    for (std::uint32_t id : {missingResourceId, 0u, 0x10000u + songResourceId}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(musicCommand(musicPlay, id), 0u);
        EXPECT_EQ(loadedSong, nullptr);
        EXPECT_TRUE(nullWaveIsOpen());
        EXPECT_FALSE(nullWaveIsPlaying());
        EXPECT_EQ(musicCommand(musicStop, 0), 0u);
        EXPECT_FALSE(nullWaveIsOpen());
    }
}

TEST_F(MusicControlTest, EachPlayStartsTheSongFromItsBeginning) {
    EXPECT_TRUE(positionIsStart()) << "before the first PLAY";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::uintptr_t result = musicCommand(musicPlay, songResourceId);
        ASSERT_NE(result, 0u);
        EXPECT_EQ(result, reinterpret_cast<std::uintptr_t>(loadedSong));
        EXPECT_EQ(nullWaveRate(), 44100);
        EXPECT_TRUE(nullWaveIsPlaying());
        EXPECT_TRUE(positionIsStart());
        ASSERT_TRUE(playOneSecond());
        EXPECT_GT(musicPosition().row, 0);
        EXPECT_EQ(musicCommand(musicStop, 0), 0u);
        EXPECT_EQ(loadedSong, nullptr);
        EXPECT_EQ(liveOutput.streamThreadHandle, nullptr);
        EXPECT_FALSE(nullWaveIsOpen());
        EXPECT_TRUE(positionIsStart()) << "after STOP";
    }
}

// PLAY mixes at the rate the device plays without resampling (a browser's audio context may run
// at 48000), and the position heard keeps to the song's time at that rate.
TEST_F(MusicControlTest, PlayFollowsTheDevicesOwnRate) {
    for (std::int32_t rate : {44100, 48000, 22050}) {
        SCOPED_TRACE(rate);
        nullWaveResetControls();
        nullWaveSetPreferredRate(rate);
        ASSERT_NE(musicCommand(musicPlay, songResourceId), 0u);
        EXPECT_EQ(nullWaveRate(), rate);
        EXPECT_EQ(liveOutput.player.mixRate, rate);
        nullWaveSetBytesPlayed(static_cast<std::uint64_t>(rate) * 4);  // one second heard
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (heardPosition().seconds < 0.999 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NEAR(heardPosition().seconds, 1.0, 0.02);
        EXPECT_EQ(musicCommand(musicStop, 0), 0u);
    }
}

TEST_F(MusicControlTest, EveryCodeButPlayActsAsStop) {
    for (std::uint32_t code : {0u, musicStop, 0x504C4158u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        ASSERT_NE(musicCommand(musicPlay, songResourceId), 0u);
        EXPECT_EQ(musicCommand(code, songResourceId), 0u);
        EXPECT_EQ(loadedSong, nullptr);
        EXPECT_EQ(liveOutput.streamThreadHandle, nullptr);
        EXPECT_FALSE(nullWaveIsOpen());
    }
}

TEST_F(MusicControlTest, PlayWhilePlayingRestartsWithoutKeepingTheOldSong) {
    ASSERT_NE(musicCommand(musicPlay, songResourceId), 0u);
    ASSERT_TRUE(playOneSecond());
    ASSERT_NE(musicCommand(musicPlay, songResourceId), 0u);
    EXPECT_TRUE(positionIsStart());
    EXPECT_EQ(nullWaveOpenCount(), 2);
}

}  // namespace
