// stopSong against a streaming thread that is still rendering: it must not return, and so the
// music control must not free the song, before the thread's fillBusy flag has cleared.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "music/xm_loader.h"
#include "output/output_device.h"
#include "tests/support/test_song.h"

using namespace duskwind;

namespace {

TEST(StopSongTest, WaitsUntilTheRenderingBlockIsDone) {
    Song* song = loadSongFromModule(oneChannelModule({XmCell{49, 1, 0, 0, 0}}, rampSample(64)));
    ASSERT_NE(song, nullptr);
    std::atomic<bool> blockDone{false};
    liveOutput.fillBusy.store(1, std::memory_order_release);
    std::thread renderer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Still "rendering": the song must be intact.
        EXPECT_EQ(song->instruments[0].samples[0]->data[63], 63);
        blockDone.store(true);
        liveOutput.fillBusy.store(0, std::memory_order_release);
    });
    EXPECT_TRUE(stopSong(song));
    EXPECT_TRUE(blockDone.load());
    EXPECT_TRUE(freeSong(song));
    renderer.join();
}

}  // namespace
