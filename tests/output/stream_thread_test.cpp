// The streaming thread against the null wave device, whose play position the tests move by hand:
// which blocks it renders again for each cursor position, liveOutput.playIndex and the getters, and the
// stop handshake. The song is a bare record whose tick marks every block it renders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "music/memory_source.h"
#include "music/stream_source.h"
#include "output/null/null_wave_control.h"
#include "output/output_device.h"

using namespace duskwind;

namespace {

// Ticks rendered so far, on either thread; the tick also makes each block one whole tick.
std::atomic<int> ticks{0};
// The block the last tick rendered into. liveOutput.fillIndex itself belongs to the streaming thread while
// it runs, so the tests read it only through this copy or after the stop.
std::atomic<std::int32_t> lastBlock{-1};
// While armed, a tick on the streaming thread signals that it is inside and waits for the gate.
std::atomic<bool> gateArmed{false};
std::atomic<bool> insideTick{false};
std::atomic<bool> gateOpen{false};

void markingTick(Player& player) {
    Song* song = player.song;
    int count = ticks.fetch_add(1, std::memory_order_relaxed) + 1;
    lastBlock.store(liveOutput.fillIndex, std::memory_order_relaxed);
    // The row byte records how many ticks had run when the block was rendered.
    song->currentRow = count;
    song->currentOrder = count >> 8;
    song->samplesPerTick = liveOutput.player.blockFrames;
    if (gateArmed.load()) {
        insideTick.store(true);
        while (!gateOpen.load()) std::this_thread::yield();
    }
}

template <typename Predicate>
bool waitFor(Predicate done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Long enough for several 5 ms polls, for the checks that the thread renders nothing.
void letThreadPoll() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

class StreamThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        nullWaveResetControls();
        registerStreamSource(resourceOpen, resourceClose, memoryRead, memorySeek, memoryTell);
        ASSERT_TRUE(openOutput(44100, 0));
        song = Song{};
        song.defaultSpeed = 6;
        song.defaultBpm = 125;
        song.initialGlobalVolume = 64;
        song.songLength = 1;
        liveOutput.player.tickFunction = markingTick;
        ticks = 0;
        gateArmed = false;
        insideTick = false;
        gateOpen = false;
    }

    void TearDown() override {
        gateOpen = true;
        stopSong(&song);
        closeOutput();
    }

    void start() {
        ASSERT_TRUE(startSong(&song));
        ASSERT_EQ(ticks.load(), liveOutput.blockCount);  // the whole liveOutput.ring, before the thread starts
    }

    // Puts the cursor a few frames into the block of the given pass of the ring.
    static void moveCursor(std::uint64_t pass, std::int32_t block) {
        std::uint64_t frames = pass * static_cast<std::uint64_t>(liveOutput.ringFrames) +
                               static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(liveOutput.player.blockFrames) + 10;
        nullWaveSetBytesPlayed(frames * 4);
    }

    // Moves the cursor and waits until the thread has caught up with it.
    static void followTo(std::uint64_t pass, std::int32_t block) {
        moveCursor(pass, block);
        ASSERT_TRUE(waitFor([block] { return liveOutput.playIndex.load(std::memory_order_acquire) == block; }))
            << "liveOutput.playIndex stayed at " << liveOutput.playIndex.load() << " for block " << block;
    }

    // Stops, closes and reopens, for tests that play several rounds.
    static void restart() {
        stopSong(liveOutput.playingSong);
        closeOutput();
        nullWaveResetControls();
        ASSERT_TRUE(openOutput(44100, 0));
        ticks = 0;
    }

    int renderedByThread() const { return ticks.load() - liveOutput.blockCount; }

    Song song{};
};

TEST_F(StreamThreadTest, FollowsTheCursorOneBlockBehindAndReportsTheBlockBeingHeard) {
    start();
    EXPECT_EQ(liveOutput.playIndex.load(), 0);
    EXPECT_EQ(getPlayingRow(&song), liveOutput.syncTable[0].row.load());
    letThreadPoll();
    EXPECT_EQ(renderedByThread(), 0) << "the cursor in block 0 leaves everything to play";

    for (std::int32_t block = 1; block <= 5; ++block) {
        followTo(0, block);
        EXPECT_EQ(lastBlock.load(), block - 1);
        EXPECT_EQ(renderedByThread(), block);
        // Block block - 1 was rendered again just now; block block still holds its first pass.
        EXPECT_EQ(liveOutput.syncTable[block - 1].row.load(), static_cast<std::uint8_t>(liveOutput.blockCount + block));
        EXPECT_EQ(getPlayingRow(&song), liveOutput.syncTable[block].row.load());
        EXPECT_EQ(getPlayingOrder(&song), liveOutput.syncTable[block].order.load());
    }
    // Several blocks at once, and a count far beyond 32 bits whose block is the next one.
    followTo(0, 9);
    EXPECT_EQ(renderedByThread(), 9);
    followTo(50000, 10);
    EXPECT_EQ(renderedByThread(), 10);
    EXPECT_EQ(lastBlock.load(), 9);
    stopSong(&song);
    EXPECT_EQ(liveOutput.fillIndex, 10);
}

// A device whose sound system holds frames before the listener: the thread follows the block
// being heard, the count less that latency, so a block's sync entry stays as it was rendered
// until the block has been heard, and nothing is rendered again before the latency has passed.
TEST_F(StreamThreadTest, FollowsTheBlockHeardBehindTheDevicesLatency) {
    const std::uint32_t latencyFrames = 8192;  // 9.3 blocks of 884 frames
    nullWaveSetLatencyBytes(latencyFrames * 4);
    start();
    nullWaveSetBytesPlayed((latencyFrames - 1) * 4);
    letThreadPoll();
    EXPECT_EQ(renderedByThread(), 0) << "the listener has not left block 0 yet";
    EXPECT_EQ(liveOutput.playIndex.load(), 0);

    // The device has counted block 20 and a few frames; the listener is in block 10.
    const std::uint64_t counted = 20 * static_cast<std::uint64_t>(liveOutput.player.blockFrames) + 10;
    nullWaveSetBytesPlayed(counted * 4);
    const std::int32_t heard = static_cast<std::int32_t>((counted - latencyFrames) / liveOutput.player.blockFrames);
    ASSERT_EQ(heard, 10);
    ASSERT_TRUE(waitFor([heard] { return liveOutput.playIndex.load(std::memory_order_acquire) == heard; }));
    letThreadPoll();
    EXPECT_EQ(renderedByThread(), heard) << "blocks the listener left, and no more";
    EXPECT_EQ(getPlayingRow(&song), liveOutput.syncTable[heard].row.load());
    EXPECT_EQ(liveOutput.syncTable[heard].row.load(), static_cast<std::uint8_t>(heard + 1))
        << "the block being heard keeps the entry of its first rendering";
}

TEST_F(StreamThreadTest, CatchesUpAcrossTheRingsEnd) {
    struct Case {
        std::int32_t cursorBlock;  // in the ring's next pass
        int blocksRendered;        // from liveOutput.fillIndex 98 round to the cursor
        std::int32_t lastRendered;
    };
    for (Case c : {Case{1, 3, 0}, Case{0, 2, 99}}) {
        SCOPED_TRACE(c.cursorBlock);
        start();
        followTo(0, 98);
        int before = renderedByThread();
        followTo(1, c.cursorBlock);
        EXPECT_EQ(renderedByThread() - before, c.blocksRendered);
        EXPECT_EQ(lastBlock.load(), c.lastRendered);
        stopSong(&song);
        EXPECT_EQ(liveOutput.fillIndex, c.cursorBlock);
        restart();
    }
}

TEST_F(StreamThreadTest, AThreadThatFellBehindPastBlockTwoWaitsForTheCursorToComeRound) {
    start();
    followTo(0, 98);
    int before = renderedByThread();
    moveCursor(1, 2);
    letThreadPoll();
    EXPECT_EQ(renderedByThread(), before);
    moveCursor(1, 50);
    letThreadPoll();
    EXPECT_EQ(renderedByThread(), before) << "the device repeats the ring's old contents meanwhile";
    // Back at liveOutput.fillIndex, then one block past it: rendering resumes where it stopped.
    moveCursor(1, 98);
    letThreadPoll();
    EXPECT_EQ(renderedByThread(), before);
    followTo(1, 99);
    EXPECT_EQ(renderedByThread(), before + 1);
    EXPECT_EQ(lastBlock.load(), 98);
}

TEST_F(StreamThreadTest, StopWaitsForTheBlockBeingRenderedAndNothingRunsAfterIt) {
    start();
    gateArmed = true;
    moveCursor(0, 1);
    ASSERT_TRUE(waitFor([] { return insideTick.load(); }));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        stopSong(&song);
        stopped = true;
    });
    letThreadPoll();
    EXPECT_FALSE(stopped.load()) << "stopSong returned while a block was still being rendered";
    gateOpen = true;
    stopper.join();

    EXPECT_EQ(renderedByThread(), 1);
    EXPECT_EQ(liveOutput.threadStopped.load(), 1);
    EXPECT_EQ(liveOutput.streamThreadHandle, nullptr);
    EXPECT_EQ(liveOutput.playingSong, nullptr);
    moveCursor(0, 10);
    letThreadPoll();
    EXPECT_EQ(renderedByThread(), 1);
}

TEST_F(StreamThreadTest, AThreadThatFindsTheStopBeforeItsFirstPollTouchesNothing) {
    start();
    stopSong(&song);
    // Run the procedure itself with the stop already requested and the cursor far ahead.
    moveCursor(0, 40);
    std::int32_t fillBefore = liveOutput.fillIndex;
    std::int32_t playBefore = liveOutput.playIndex.load();
    int ticksBefore = ticks.load();
    EXPECT_EQ(streamThread(nullptr), 0);
    EXPECT_EQ(liveOutput.threadStopped.load(), 1);
    EXPECT_EQ(liveOutput.fillIndex, fillBefore);
    EXPECT_EQ(liveOutput.playIndex.load(), playBefore);
    EXPECT_EQ(ticks.load(), ticksBefore);
}

TEST_F(StreamThreadTest, StartAndStopInQuickSuccessionEndEveryThreadAndFreeItsBuffers) {
    for (int round = 0; round < 20; ++round) {
        start();
        moveCursor(0, round % 4);
        stopSong(&song);
        EXPECT_EQ(liveOutput.threadStopped.load(), 1);
        EXPECT_EQ(liveOutput.streamThreadHandle, nullptr);
        EXPECT_EQ(liveOutput.syncTable, nullptr);
        EXPECT_EQ(liveOutput.playingSong, nullptr);
        restart();
    }
    EXPECT_EQ(getPlayingOrder(nullptr), 0);
    EXPECT_EQ(getPlayingRow(nullptr), 0);
}

}  // namespace
