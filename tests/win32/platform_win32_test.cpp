// The Win32 platform pieces under Wine: whole-file reading, resources found in the test
// executable itself, the time-critical thread, and the wave device's refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "music/platform_file.h"
#include "output/platform_thread.h"
#include "output/platform_wave.h"
#include "resources/resource_table.h"

using namespace duskwind;

namespace {

std::string tempPath(const char* leaf) {
    const char* dir = std::getenv("TEMP");
    return std::string(dir != nullptr ? dir : ".") + "\\" + leaf;
}

TEST(Win32File, ReadsTheWholeFileWithATerminatingZero) {
    const std::string path = tempPath("duskwind_ten_bytes.bin");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite("0123456789", 1, 10, f);
        std::fclose(f);
    }
    FileBlock block = readWholeFile(path.c_str());
    std::remove(path.c_str());
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(block.size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), 10), "0123456789");
    EXPECT_EQ(block.data[10], 0);
    releaseFileBlock(block.data);
}

TEST(Win32File, EmptyAndMissingFiles) {
    const std::string path = tempPath("duskwind_empty.bin");
    std::fclose(std::fopen(path.c_str(), "wb"));
    FileBlock empty = readWholeFile(path.c_str());
    std::remove(path.c_str());
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.data[0], 0);
    releaseFileBlock(empty.data);

    FileBlock missing = readWholeFile(tempPath("duskwind_no_such_file.bin").c_str());
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.size, 0u);
    releaseFileBlock(nullptr);
}

// The test executable carries RCDATA 3073 ("0123456789") from its own resource script.
TEST(Win32Resources, FindsRawDataAndRefusesWhatIsNotThere) {
    ResourceData song = findResource(resourceTypeRawData, 3073);
    ASSERT_NE(song.data, nullptr);
    EXPECT_EQ(song.size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(song.data), song.size), "0123456789");

    struct Missing {
        int type;
        int id;
    };
    for (Missing m : {Missing{resourceTypeRawData, 3074}, Missing{resourceTypeBitmap, 3073},
                      Missing{resourceTypeRawData, 0}, Missing{resourceTypeRawData, 70000},
                      Missing{-1, 3073}}) {
        ResourceData none = findResource(m.type, m.id);
        EXPECT_EQ(none.data, nullptr) << m.type << ":" << m.id;
        EXPECT_EQ(none.size, 0u) << m.type << ":" << m.id;
    }
}

std::atomic<int> procedureRuns{0};

int countRun(void* parameter) {
    EXPECT_EQ(parameter, nullptr);
    procedureRuns.fetch_add(1);
    sleepMs(20);
    return 0;
}

TEST(Win32Thread, RunsTheProcedureOnceAndJoins) {
    procedureRuns = 0;
    PlatformThread* thread = startTimeCriticalThread(countRun);
    ASSERT_NE(thread, nullptr);
    joinThread(thread);
    EXPECT_EQ(procedureRuns.load(), 1);
    joinThread(nullptr);
    EXPECT_EQ(startTimeCriticalThread(nullptr), nullptr);
}

// Without an open device nothing plays and closing reports the invalid handle; a bad rate is
// refused before the device is asked. (Whether a device exists depends on the sound server.)
TEST(Win32Wave, RefusesWithoutADevice) {
    EXPECT_NE(waveClose(), 0);
    EXPECT_FALSE(waveOpen(0));
    EXPECT_FALSE(waveOpen(-44100));
    static const std::int16_t ring[8] = {};
    EXPECT_FALSE(wavePlayLooped(ring, sizeof ring));
    EXPECT_EQ(waveBytesPlayed(), 0u);
    waveReset();
    wavePause();
    waveResume();
    EXPECT_NE(waveClose(), 0);
}

}  // namespace
