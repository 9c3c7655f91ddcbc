// The live output against the null wave device: block and liveOutput.ring sizes per rate, the refusals of
// openOutput, fillBlock's tick spans across block boundaries, elapsedMs and the sync table, the
// position heard, and the start/stop/seek/pause lifecycle with the device's ring. The songs here are mostly bare records whose
// tick function the tests supply, so no module or mixer content is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "music/memory_source.h"
#include "music/stream_source.h"
#include "core/render.h"
#include "music/xm_loader.h"
#include "output/null/null_thread_control.h"
#include "output/null/null_wave_control.h"
#include "output/output_device.h"
#include "sequencer/channel.h"
#include "tests/support/test_song.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

namespace {

int ticksRun = 0;
std::int32_t nextTickFrames = 0;

// Counts the ticks; every tick moves the row on and asks for nextTickFrames frames.
void recordingTick(Player& player) {
    Song* song = player.song;
    ++ticksRun;
    song->currentRow += 1;
    song->currentOrder = song->currentRow / 3;
    song->samplesPerTick = nextTickFrames;
}

void registerSource() {
    registerStreamSource(fileOpen, fileClose, memoryRead, memorySeek, memoryTell);
}

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        nullWaveResetControls();
        registerSource();
        ticksRun = 0;
        song = Song{};
        song.defaultSpeed = 6;
        song.defaultBpm = 125;
        song.initialGlobalVolume = 64;
        song.songLength = 1;
        song.channelCount = 0;
        liveOutput.player.tickFunction = recordingTick;
    }
    void TearDown() override {
        stopSong(&song);
        closeOutput();
    }
    Song song{};
};

TEST_F(OutputTest, SizesFollowTheRate) {
    struct Case {
        std::int32_t rate, blockFrames, ringFrames, rampLength;
    };
    // 50 Hz is the lowest rate whose 20 ms hold a frame, and below 345 Hz a gain ramp has no
    // frame; the highest rate is the last whose rate x 128 fits in 32 bits.
    for (const Case c : {Case{44100, 884, 88400, 128}, Case{22050, 444, 44400, 64},
                         Case{8000, 160, 16000, 23}, Case{48000, 960, 96000, 139},
                         Case{50, 4, 400, 0}, Case{345, 8, 800, 1},
                         Case{16777215, 335544, 33554400, 48695}}) {
        liveOutput.player.voices[7].index = 99;
        liveOutput.player.voices[7].direction = -1;
        liveOutput.player.voices[255].frequency = 8363;
        ASSERT_TRUE(openOutput(c.rate, 0)) << c.rate;
        EXPECT_EQ(liveOutput.player.voices[7].index, 7) << "the voice table is reset";
        EXPECT_EQ(liveOutput.player.voices[7].direction, 1);
        EXPECT_EQ(liveOutput.player.voices[255].frequency, 0);
        EXPECT_EQ(liveOutput.player.mixRate, c.rate);
        EXPECT_EQ(liveOutput.player.blockFrames, c.blockFrames) << c.rate;
        EXPECT_EQ(liveOutput.ringFrames, c.ringFrames) << c.rate;
        EXPECT_EQ(liveOutput.blockCount, 100) << c.rate;
        EXPECT_EQ(liveOutput.player.rampLength, c.rampLength) << c.rate;
        if (c.rampLength > 0) {
            EXPECT_FLOAT_EQ(liveOutput.player.invRampLength, 1.0f / static_cast<float>(c.rampLength));
        }
        EXPECT_EQ(liveOutput.player.invMixRate, 1.0f / static_cast<float>(c.rate));
        EXPECT_EQ(nullWaveRate(), c.rate);
    }
    EXPECT_EQ(nullWaveOpenCount(), 7);
    EXPECT_EQ(nullWaveCloseCount(), 6) << "each open closes the device before";
}

// The output plays songs that come loaded: no stream source is needed to open it.
TEST_F(OutputTest, OpenRefusesWithoutDeviceOrUsableRateButNeedsNoStreamSource) {
    registerStreamSource(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(openOutput(44100, 0));
    EXPECT_EQ(nullWaveOpenCount(), 1);

    nullWaveFailNextOpen();
    EXPECT_FALSE(openOutput(44100, 0));
    EXPECT_NE(outputError(), "") << "a failed open says why";
    EXPECT_TRUE(openOutput(44100, 0)) << "only the next open was to fail";

    for (std::int32_t rate : {0, -44100, 49, 16777216, INT32_MAX}) {
        EXPECT_FALSE(openOutput(rate, 0)) << rate;
        EXPECT_FALSE(nullWaveIsOpen()) << "the old device was closed first";
    }
    EXPECT_NE(closeOutput(), 0) << "closing with no device open reports failure";
}

TEST_F(OutputTest, PrepareSongRendersTheWholeRingFromTheSongsStart) {
    ASSERT_TRUE(openOutput(44100, 0));
    nextTickFrames = 882;
    song.currentRow = 77;
    song.elapsedMs = 5000;
    song.samplesLeftInTick = 13;
    ASSERT_TRUE(prepareSong(&song));
    EXPECT_EQ(liveOutput.playingSong, &song);
    EXPECT_EQ(liveOutput.fillIndex, 0);
    EXPECT_EQ(liveOutput.playIndex.load(), 0);
    // The first tick asks for 882 frames (tempo 125 at 44100 Hz) and every later one too, so the
    // 88,400 frames of the liveOutput.ring hold 101 ticks, the last one begun 254 frames before the end.
    ASSERT_EQ(ticksRun, 101);
    EXPECT_EQ(song.samplesPerTick, 882);
    EXPECT_EQ(song.samplesLeftInTick, 101 * 882 - 88400);
    EXPECT_EQ(song.currentRow, 101) << "the reset put the row back to 0 before the first tick";
    EXPECT_EQ(song.bpm, 125);
    EXPECT_EQ(song.speed, 6);
    EXPECT_EQ(song.globalVolume, 64);
    EXPECT_FALSE(nullWaveIsPlaying()) << "prepareSong leaves the device alone";
}

TEST_F(OutputTest, TicksRunAcrossBlockBoundaries) {
    ASSERT_TRUE(openOutput(44100, 0));
    nextTickFrames = 500;
    ASSERT_TRUE(prepareSong(&song));
    song.samplesLeftInTick = 0;
    song.samplesPerTick = 500;
    // Blocks of 884 frames with ticks of 500: ticks begin at frames 0, 500 | 1000, 1500 | ...
    // A tick that changes samplesPerTick gets the new length at once: from the tick at frame
    // 1000 on they are 300 long, beginning at 1000, 1300, 1600 | 1900, 2200, 2500 | 2800 ...
    struct Expect {
        int ticks;
        std::int32_t leftInTick;
    };
    std::vector<Expect> seen;
    for (int b = 0; b < 3; ++b) {
        if (b == 1) {
            nextTickFrames = 300;
        }
        ticksRun = 0;
        fillBlock();
        seen.push_back({ticksRun, song.samplesLeftInTick});
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].ticks, 2);
    EXPECT_EQ(seen[0].leftInTick, 1000 - 884);
    EXPECT_EQ(seen[1].ticks, 3);
    EXPECT_EQ(seen[1].leftInTick, 1900 - 1768);
    EXPECT_EQ(seen[2].ticks, 3);
    EXPECT_EQ(seen[2].leftInTick, 2800 - 2652);
}

TEST_F(OutputTest, ElapsedTimeTruncatesEachSpan) {
    ASSERT_TRUE(openOutput(44100, 0));
    struct Case {
        std::int32_t leftInTick;  // frames of the running tick when the block begins
        std::int32_t tickFrames;  // frames of every tick begun within the block
        std::int32_t ms;          // what the block adds to elapsedMs
    };
    // 884 frames are 20.045 ms; 882 frames are 19.9999996 ms, truncated to 19, and the 2 frames
    // after them add 0.045 ms, truncated to 0; 442 + 442 frames add 10 + 10.
    for (const Case c : {Case{884, 884, 20}, Case{100000, 884, 20}, Case{882, 2, 19},
                         Case{442, 442, 20}, Case{1, 883, 20}, Case{2, 1, 0}}) {
        nextTickFrames = c.tickFrames;
        ASSERT_TRUE(prepareSong(&song));
        song.samplesLeftInTick = c.leftInTick;
        const std::int32_t before = song.elapsedMs;
        fillBlock();
        EXPECT_EQ(song.elapsedMs - before, c.ms) << c.leftInTick << " then " << c.tickFrames;
    }
}

TEST_F(OutputTest, SyncEntriesRecordThePositionAfterEachBlock) {
    ASSERT_TRUE(openOutput(44100, 0));
    // One tick per block, so block b ends at row b + 1 and order (b + 1) / 3.
    nextTickFrames = 884;
    ASSERT_TRUE(prepareSong(&song));
    for (int b = 0; b < liveOutput.blockCount; ++b) {
        EXPECT_EQ(liveOutput.syncTable[b].row.load(), static_cast<std::uint8_t>(b + 1)) << b;
        EXPECT_EQ(liveOutput.syncTable[b].order.load(), static_cast<std::uint8_t>((b + 1) / 3)) << b;
        EXPECT_EQ(liveOutput.syncTable[b].timeMs.load(), 20 * (b + 1)) << b;
        EXPECT_EQ(liveOutput.syncTable[b].frame.load(), 884 * (b + 1)) << b;
    }
    const HeardPosition heard = heardPosition();
    EXPECT_EQ(heard.frame, 0) << "block 0 is heard first, and nothing of it yet";
    EXPECT_DOUBLE_EQ(heard.seconds, 0.0);
    // Rows past 255 keep their low 8 bits.
    for (int b = 0; b < 200; ++b) {
        fillBlock();
    }
    EXPECT_EQ(liveOutput.syncTable[99].row.load(), static_cast<std::uint8_t>(300));
    EXPECT_EQ(liveOutput.syncTable[99].order.load(), static_cast<std::uint8_t>(100));
    EXPECT_EQ(getPlayingRow(&song), liveOutput.syncTable[0].row.load());
    EXPECT_EQ(getPlayingOrder(nullptr), 0);
    EXPECT_EQ(getPlayingRow(nullptr), 0);
}

TEST_F(OutputTest, TheSameSongRendersTheSameRingTwice) {
    ASSERT_TRUE(openOutput(44100, 0));
    nextTickFrames = 777;
    ASSERT_TRUE(prepareSong(&song));
    const std::vector<std::int16_t> first(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2);
    const std::int32_t firstElapsed = song.elapsedMs;
    ASSERT_TRUE(prepareSong(&song));
    EXPECT_EQ(std::vector<std::int16_t>(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2), first);
    EXPECT_EQ(song.elapsedMs, firstElapsed);
}

// A real module through the sequencer and mixer: starting it again without reopening the output
// renders the same liveOutput.ring, and a second song started after the first was freed plays none of the
// first one's samples (the sanitizers would see the freed sample data otherwise).
TEST_F(OutputTest, ModulesRenderTheSameRingOnEveryStart) {
    liveOutput.player.tickFunction = nullptr;
    const std::vector<std::uint8_t> bytes = writeXm(stressModule());
    Song* first = loadSongFromBytes(bytes);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(openOutput(44100, 0));
    ASSERT_TRUE(prepareSong(first));
    const std::vector<std::int16_t> ringOfFirst(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2);
    EXPECT_NE(ringOfFirst, std::vector<std::int16_t>(ringOfFirst.size(), 0));
    for (int b = 0; b < 37; ++b) {
        fillBlock();
    }
    ASSERT_TRUE(prepareSong(first));
    EXPECT_EQ(std::vector<std::int16_t>(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2), ringOfFirst);
    freeSong(first);

    Song* second = loadSongFromBytes(bytes);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(prepareSong(second));
    EXPECT_EQ(std::vector<std::int16_t>(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2), ringOfFirst);
    freeSong(second);
}

// At the lowest rates a tick is a frame or two and no gain ramp has a frame; the sanitizers
// watch the whole engine render a real module there.
TEST_F(OutputTest, ModulesRenderAtTheLowestRates) {
    liveOutput.player.tickFunction = nullptr;
    const std::vector<std::uint8_t> bytes = writeXm(stressModule());
    for (std::int32_t rate : {50, 345}) {
        SCOPED_TRACE(rate);
        Song* module = loadSongFromBytes(bytes);
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(openOutput(rate, 0));
        ASSERT_TRUE(prepareSong(module));
        for (int b = 0; b < 300; ++b) {
            fillBlock();
        }
        EXPECT_GT(module->elapsedMs, 0);
        freeSong(module);
    }
}

TEST_F(OutputTest, SongResetLinksTheSongsChannelsToTheirVoices) {
    ASSERT_TRUE(openOutput(44100, 0));
    song.channelCount = 4;
    liveOutput.player.channels[2].volume = 50;
    liveOutput.player.channels[4].volume = 33;
    nextTickFrames = 884;
    ASSERT_TRUE(prepareSong(&song));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(liveOutput.player.channels[i].voice, &liveOutput.player.voices[i]);
        EXPECT_EQ(liveOutput.player.channels[i].voiceIndex, i);
        EXPECT_EQ(liveOutput.player.channels[i].fadeoutLevel, 0);
    }
    EXPECT_EQ(liveOutput.player.channels[2].volume, 0);
    EXPECT_EQ(liveOutput.player.channels[4].volume, 33) << "channels past channelCount are left alone";
}

TEST_F(OutputTest, PrepareRefusesANullSongOrAnUnopenedOutput) {
    EXPECT_FALSE(prepareSong(nullptr));
    EXPECT_FALSE(startSong(nullptr));
    EXPECT_FALSE(stopSong(nullptr));
    closeOutput();
    liveOutput.blockCount = 0;  // as in a process that never opened the output
    EXPECT_FALSE(prepareSong(&song));
    EXPECT_EQ(liveOutput.playingSong, nullptr);
}

class OutputLifecycleTest : public OutputTest {};

TEST_F(OutputLifecycleTest, StartHandsTheRingToTheDeviceAndStopKeepsItLooping) {
    ASSERT_TRUE(openOutput(44100, 0));
    nextTickFrames = 884;
    ASSERT_TRUE(startSong(&song));
    EXPECT_TRUE(nullWaveIsPlaying());
    EXPECT_EQ(nullWaveBuffer(), liveOutput.ring);
    EXPECT_EQ(nullWaveBufferBytes(), 353600u);
    EXPECT_EQ(liveOutput.stopRequest.load(), 0);

    EXPECT_FALSE(stopSong(nullptr));
    EXPECT_EQ(liveOutput.stopRequest.load(), 0) << "a null song stops nothing";
    EXPECT_EQ(liveOutput.playingSong, &song);
    EXPECT_NE(liveOutput.streamThreadHandle, nullptr);
    EXPECT_NE(liveOutput.syncTable, nullptr);

    EXPECT_TRUE(stopSong(&song));
    EXPECT_EQ(liveOutput.streamThreadHandle, nullptr) << "the thread was joined";
    EXPECT_EQ(liveOutput.playingSong, nullptr);
    EXPECT_EQ(liveOutput.syncTable, nullptr);
    EXPECT_TRUE(nullWaveIsPlaying()) << "the device goes on looping the liveOutput.ring until it is reset";
    EXPECT_EQ(nullWaveBuffer(), liveOutput.ring);
    EXPECT_EQ(getPlayingOrder(&song), 0) << "no table, no position";

    EXPECT_TRUE(stopSong(&song)) << "a second stop finds nothing to do";
    const int resetsBefore = nullWaveResetCount();

    // Starting again without closing takes the old loop back from the device first.
    ASSERT_TRUE(startSong(&song));
    EXPECT_EQ(nullWaveResetCount(), resetsBefore + 1);
    EXPECT_EQ(nullWavePlayCount(), 2);
    EXPECT_EQ(nullWaveBuffer(), liveOutput.ring);

    // Closing while playing stops the song before the liveOutput.ring goes.
    EXPECT_EQ(closeOutput(), 0);
    EXPECT_EQ(liveOutput.playingSong, nullptr);
    EXPECT_EQ(liveOutput.ring, nullptr);
    EXPECT_FALSE(nullWaveIsPlaying());
    EXPECT_FALSE(nullWaveIsOpen());
}

// Waits, with a bound of about two seconds, until the streaming thread has caught up.
template <typename Condition>
bool becomesTrue(Condition condition) {
    for (int k = 0; k < 2000; ++k) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits for the streaming thread to follow the device's cursor to the block.
bool heardBlockBecomes(std::int32_t block) {
    return becomesTrue([block] { return liveOutput.playIndex.load() == block; });
}

// A real module: the position heard follows the device, a pause holds it, and a seek renders
// the ring anew from the order, exactly as a player started there renders it, and hands it to
// the device from its first frame.
TEST_F(OutputLifecycleTest, SeekRestartsTheRingAndPauseHoldsTheCursor) {
    liveOutput.player.tickFunction = nullptr;
    XmModule module = plainModule();
    module.orders = {0, 1, 0, 1};
    const std::vector<std::uint8_t> bytes = writeXm(module);
    Song* played = loadSongFromBytes(bytes);
    ASSERT_NE(played, nullptr);
    ASSERT_TRUE(openOutput(44100, 0));
    ASSERT_TRUE(startSong(played));
    const std::uint64_t blockBytes = 884 * 4;
    nullWaveAdvanceBytes(5 * blockBytes);
    ASSERT_TRUE(heardBlockBecomes(5));
    EXPECT_EQ(heardPosition().frame, 5 * 884) << "the frame being heard: block 5's first";

    pauseOutput(true);
    EXPECT_TRUE(nullWaveIsPaused());
    nullWaveAdvanceBytes(20 * blockBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(liveOutput.playIndex.load(), 5) << "held while paused";
    pauseOutput(false);
    EXPECT_FALSE(nullWaveIsPaused());

    const int playsBefore = nullWavePlayCount();
    ASSERT_TRUE(seekSong(2));
    EXPECT_EQ(nullWavePlayCount(), playsBefore + 1);
    EXPECT_EQ(nullWaveBuffer(), liveOutput.ring);
    EXPECT_EQ(liveOutput.playIndex.load(), 0);
    Song* offline = loadSongFromBytes(bytes);
    ASSERT_NE(offline, nullptr);
    auto player = std::make_unique<Player>();
    ASSERT_TRUE(openPlayer(*player, 44100));
    startPlayback(*player, offline);
    ASSERT_TRUE(seekOrder(*player, 2));
    const std::int64_t orderStart = player->songFrame;
    std::vector<std::int16_t> expected(static_cast<std::size_t>(liveOutput.ringFrames) * 2);
    renderFrames(*player, expected.data(), static_cast<std::size_t>(liveOutput.ringFrames));
    EXPECT_EQ(std::vector<std::int16_t>(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2), expected);
    EXPECT_EQ(heardPosition().order, 2);
    EXPECT_EQ(heardPosition().frame, orderStart);
    closePlayer(*player);
    freeSong(offline);

    pauseOutput(true);
    ASSERT_TRUE(seekSong(1));
    EXPECT_TRUE(nullWaveIsPaused()) << "a seek keeps the pause";
    EXPECT_FALSE(seekSong(4));
    EXPECT_FALSE(seekSong(-1));
    pauseOutput(false);
    stopSong(played);
    EXPECT_FALSE(seekSong(0)) << "no song plays";
    closeOutput();
    freeSong(played);
}

// Without its streaming thread the device would loop the first ring for ever: a start or a seek
// whose thread cannot be made fails, says why, and leaves nothing playing and no song started.
TEST_F(OutputLifecycleTest, AStartOrSeekWhoseThreadCannotBeMadeFailsAndPlaysNothing) {
    nextTickFrames = 884;
    for (const bool seek : {false, true}) {
        ASSERT_TRUE(openOutput(44100, 0));
        if (seek) {
            ASSERT_TRUE(startSong(&song));
        }
        nullThreadFailNextStart();
        EXPECT_FALSE(seek ? seekSong(0) : startSong(&song)) << (seek ? "seek" : "start");
        EXPECT_NE(outputError().find("streaming thread could not be started"), std::string::npos) << outputError();
        EXPECT_FALSE(nullWaveIsPlaying()) << "the device let go of the ring";
        EXPECT_EQ(liveOutput.playingSong, nullptr);
        EXPECT_EQ(liveOutput.streamThreadHandle, nullptr);
        EXPECT_EQ(heardPosition().frame, 0);
        EXPECT_TRUE(startSong(&song)) << "the next start has its thread";
        closeOutput();
    }
}

// Waits, with a bound, until the streaming thread has seen the device's count.
bool heardFramesBecome(std::int64_t frames) {
    return becomesTrue([frames] { return liveOutput.heardFrames.load() == frames; });
}

// A limit counts the music heard: the ring holds the song up to it and silence after, a seek
// does not start the count again, and the limit is heard once the device has played all of it.
// The song's end silences what follows it in the song's time. A device that goes away is
// reported.
TEST_F(OutputLifecycleTest, APlayLimitEndsTheMusicWithSilenceAcrossASeek) {
    liveOutput.player.tickFunction = nullptr;
    XmModule module = plainModule();
    module.orders = {0, 1, 0, 1};
    const std::vector<std::uint8_t> bytes = writeXm(module);
    Song* played = loadSongFromBytes(bytes);
    ASSERT_NE(played, nullptr);
    ASSERT_TRUE(openOutput(44100, 0));
    const std::int64_t limit = 3 * 884 + 100;
    setPlayLimit(limit);
    ASSERT_TRUE(startSong(played));
    const std::vector<std::int16_t> ring(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2);
    auto sounding = [](const std::vector<std::int16_t>& frames, std::int64_t from, std::int64_t to) {
        return std::any_of(frames.begin() + from * 2, frames.begin() + to * 2, [](std::int16_t v) { return v != 0; });
    };
    EXPECT_TRUE(sounding(ring, 0, limit)) << "the song plays up to the limit";
    EXPECT_FALSE(sounding(ring, limit, liveOutput.ringFrames)) << "and is silent after it";

    nullWaveAdvanceBytes(2 * 884 * 4);
    ASSERT_TRUE(heardFramesBecome(2 * 884));
    EXPECT_EQ(framesHeard(), 2 * 884);
    EXPECT_FALSE(playLimitHeard());
    ASSERT_TRUE(seekSong(1));
    const std::vector<std::int16_t> after(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2);
    const std::int64_t left = limit - 2 * 884;
    EXPECT_TRUE(sounding(after, 0, left)) << "after the seek the rest of the limit plays";
    EXPECT_FALSE(sounding(after, left, liveOutput.ringFrames));
    nullWaveAdvanceBytes(static_cast<std::uint64_t>(left) * 4 - 4);
    ASSERT_TRUE(heardFramesBecome(left - 1));
    EXPECT_FALSE(playLimitHeard()) << "one frame is still to be heard";
    nullWaveAdvanceBytes(4);
    ASSERT_TRUE(heardFramesBecome(left));
    EXPECT_TRUE(playLimitHeard());

    // The song's end silences the ring from that point of the song's time on.
    setPlayLimit(-1);
    const std::int64_t end = 2 * 884 + 50;
    setSongEnd(end);
    ASSERT_TRUE(startSong(played));
    const std::vector<std::int16_t> ended(liveOutput.ring, liveOutput.ring + liveOutput.ringFrames * 2);
    EXPECT_TRUE(sounding(ended, 0, end));
    EXPECT_FALSE(sounding(ended, end, liveOutput.ringFrames)) << "nothing after the song's end";
    setSongEnd(-1);

    EXPECT_FALSE(outputLost());
    nullWaveLoseDevice();
    EXPECT_TRUE(outputLost());
    EXPECT_NE(outputError(), "");
    setPlayLimit(-1);
    stopSong(played);
    closeOutput();
    freeSong(played);
}

}  // namespace
