// The SDL2 wave device on SDL's dummy audio driver, whose callback runs at the real pace: the
// byte count starts with the looped buffer, counts on across its passes in whole frames and
// never runs backwards, and stands while the device is paused; its latency; reset and close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "output/platform_wave.h"

using namespace duskwind;

namespace {

constexpr std::int32_t rate = 44100;

class WaveSdl2Test : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(waveOpen(rate));
    }
    void TearDown() override { waveClose(); }
    // A short ring, so that the count passes its end many times.
    std::vector<std::int16_t> buffer = std::vector<std::int16_t>(2 * 400, 7);
};

TEST_F(WaveSdl2Test, CountsWholeFramesForwardAcrossThePasses) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(waveBytesPlayed(), 0u) << "nothing counts before a buffer is played";

    // A byte count that is not whole frames is cut to them.
    ASSERT_TRUE(wavePlayLooped(buffer.data(), static_cast<std::uint32_t>(buffer.size() * 2) + 3));
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t previous = 0;
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(400)) {
        const std::uint64_t bytes = waveBytesPlayed();
        ASSERT_GE(bytes, previous) << "the count ran backwards";
        ASSERT_EQ(bytes % 4, 0u);
        previous = bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(previous, 10u * buffer.size() * 2) << "the count goes on across the loop's passes";

    waveReset();
    EXPECT_EQ(waveBytesPlayed(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(waveBytesPlayed(), 0u) << "a reset device has nothing to play";
}

// Paused, SDL stops calling back: the count settles within one callback and then stands, also
// across a reset and a new buffer, until the device resumes.
TEST_F(WaveSdl2Test, TheCountStandsWhilePaused) {
    ASSERT_TRUE(wavePlayLooped(buffer.data(), static_cast<std::uint32_t>(buffer.size() * 2)));
    // The first callback that copies the buffer comes up to one callback period after it is
    // set (186 ms at this rate, longer on a loaded machine or under a sanitizer): wait for it.
    const auto started = std::chrono::steady_clock::now();
    while (waveBytesPlayed() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(waveBytesPlayed(), 0u) << "the device never took the buffer";
    wavePause();
    // The last callback's frames go on leaving for the sound system for one callback.
    const auto callbackMs = static_cast<int>(waveLatencyBytes() / 4 * 1000 / rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(callbackMs + 60));
    const std::uint64_t paused = waveBytesPlayed();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(waveBytesPlayed(), paused) << "the count moved while paused";
    waveReset();
    ASSERT_TRUE(wavePlayLooped(buffer.data(), static_cast<std::uint32_t>(buffer.size() * 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(waveBytesPlayed(), 0u) << "a new buffer does not resume a paused device";
    waveResume();
    std::uint64_t resumed = 0;
    const auto resumedAt = std::chrono::steady_clock::now();
    while (resumed == 0 && std::chrono::steady_clock::now() - resumedAt < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        resumed = waveBytesPlayed();
    }
    EXPECT_GT(resumed, 0u) << "the count goes on once resumed";
}

TEST_F(WaveSdl2Test, RefusesWhatCannotPlayAndClosesOnce) {
    EXPECT_FALSE(wavePlayLooped(nullptr, 1600));
    EXPECT_FALSE(wavePlayLooped(buffer.data(), 3)) << "less than one frame";
    EXPECT_EQ(waveClose(), 0);
    EXPECT_NE(waveClose(), 0) << "no device is open any more";
    EXPECT_FALSE(wavePlayLooped(buffer.data(), 1600));
    EXPECT_EQ(waveBytesPlayed(), 0u);
    EXPECT_FALSE(waveOpen(0));

    // Opened again at the same rate (the stream SDL kept plays on), the device starts afresh.
    ASSERT_TRUE(waveOpen(rate));
    EXPECT_EQ(waveBytesPlayed(), 0u);
    EXPECT_GT(waveLatencyBytes(), 0u);
    ASSERT_TRUE(wavePlayLooped(buffer.data(), static_cast<std::uint32_t>(buffer.size() * 2)));
    const auto started = std::chrono::steady_clock::now();
    while (waveBytesPlayed() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(waveBytesPlayed(), 0u) << "the reopened device plays";
}

// A sound server holds one callback's worth: long enough at every rate for an audio thread that
// runs late on a busy machine (23 ms let the server run dry, 186 ms did not), short enough for
// the position being heard to follow the song closely.
TEST(WaveSdl2Latency, IsOneBufferOfAtLeast160MsAtEveryRate) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(waveLatencyBytes(), 0u) << "no device, no latency";
    for (std::int32_t r : {8000, 22050, 44100, 48000, 96000}) {
        ASSERT_TRUE(waveOpen(r)) << r;
        const std::uint32_t bytes = waveLatencyBytes();
        EXPECT_EQ(bytes % 4, 0u) << r;
        const double ms = bytes / 4 * 1000.0 / r;
        EXPECT_GE(ms, 160.0) << r << " Hz";
        EXPECT_LE(ms, 400.0) << r << " Hz";
        EXPECT_EQ(waveClose(), 0);
        EXPECT_EQ(waveLatencyBytes(), 0u) << "a closed device holds nothing";
    }
}

}  // namespace
