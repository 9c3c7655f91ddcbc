// The stream registry and wrappers, the memory-served read/seek/tell, the resource-backed source
// over a module embedded as resource 3073, and the file-backed source over real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "music/memory_source.h"
#include "music/platform_file.h"
#include "music/stream_source.h"
#include "music/xm_stream_loader.h"
#include "resources/resource_table.h"
#include "tools/make_fuzz_seeds/seed_modules.h"

using namespace duskwind;

namespace {

// The resource tests compare this resource byte for byte with writeXm(seedModules()[0].module), so
// the embedded copy, the writer and the first seed module have to change together.
constexpr std::uint16_t embeddedModuleId = 3073;

// Shared by the tests that install the counting functions, so a test that checks exact counts sets
// both to 0 first. The address of openCalls also serves as the opened source.
int openCalls = 0;
int closeCalls = 0;
// Counts failed opens as well as successful ones. Integer name 5 is the one that fails;
// isIntegerName comes first so that a text pointer is not compared with 5. The non-null result is
// the address of openCalls, which a test can recognise again in handle->source.
void* countingOpen(StreamName name) {
    ++openCalls;
    return isIntegerName(name) && reinterpret_cast<std::uintptr_t>(name) == 5 ? nullptr : &openCalls;
}
void countingClose(void*) { ++closeCalls; }

// The registry is global and outlasts a test, so each test installs the source it needs instead of
// relying on the one before. Opening and closing go to the resource functions, while read, seek
// and tell work on the shared memory block.
void useResourceSource() { registerStreamSource(resourceOpen, resourceClose, memoryRead, memorySeek, memoryTell); }

TEST(StreamSourceTest, RegistryHoldsAllFiveOrNone) {
    registerStreamSource(countingOpen, countingClose, memoryRead, memorySeek, memoryTell);
    EXPECT_TRUE(streamSourceComplete());
    EXPECT_EQ(streamSource.open, &countingOpen);
    EXPECT_EQ(streamSource.tell, &memoryTell);
    for (int missing = 0; missing < 5; ++missing) {
        // A complete set goes in before each incomplete one, so the null checks below prove that a
        // partial registration clears what was installed, not merely that the registry was still
        // empty.
        registerStreamSource(countingOpen, countingClose, memoryRead, memorySeek, memoryTell);
        registerStreamSource(missing == 0 ? nullptr : countingOpen, missing == 1 ? nullptr : countingClose,
                             missing == 2 ? nullptr : memoryRead, missing == 3 ? nullptr : memorySeek,
                             missing == 4 ? nullptr : memoryTell);
        EXPECT_FALSE(streamSourceComplete()) << missing;
        EXPECT_EQ(streamSource.open, nullptr);
        EXPECT_EQ(streamSource.close, nullptr);
        EXPECT_EQ(streamSource.read, nullptr);
        EXPECT_EQ(streamSource.seek, nullptr);
        EXPECT_EQ(streamSource.tell, nullptr);
    }
    // Nothing installed: the open fails without calling anything, and the wrappers are inert.
    EXPECT_EQ(streamOpen(resourceName(1), 0, 0), nullptr);
    // The 7 is a marker: a read with no source must return 0 and leave the buffer alone.
    std::uint8_t byte = 7;
    EXPECT_EQ(streamRead(&byte, 1, nullptr), 0u);
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(streamTell(nullptr), 0);
    // These two calls have no result to check; they only have to return with a null handle and an
    // empty registry.
    streamSeek(nullptr, 3, 0);
    streamClose(nullptr);
}

TEST(StreamSourceTest, OpenKeepsTheOpenersValuesAndReleasesAFailedHandle) {
    registerStreamSource(countingOpen, countingClose, memoryRead, memorySeek, memoryTell);
    openCalls = closeCalls = 0;
    // The handle keeps the low 8 bits of the mode, so 0x1234 becomes 0x34, while the signed user
    // value comes back whole.
    StreamHandle* handle = streamOpen(resourceName(1), 0x1234, -42);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->mode, 0x34);
    EXPECT_EQ(handle->userValue, -42);
    EXPECT_EQ(handle->source, &openCalls);
    streamClose(handle);
    EXPECT_EQ(closeCalls, 1);
    EXPECT_EQ(streamOpen(resourceName(5), 0, 0), nullptr);  // LeakSanitizer: the handle is released
    EXPECT_EQ(openCalls, 2);
    // Still 1: the failed open gave no source, so there is nothing for the close function to
    // receive.
    EXPECT_EQ(closeCalls, 1);
}

TEST(StreamSourceTest, MemoryReadCopiesWhatRemains) {
    const std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    memoryData = data;
    memorySize = 10;
    // Two of the ten bytes remain, so a request for 4 returns 2, leaves out[2] at its 0xAA filler
    // and stops the position at 10.
    memoryPosition = 8;
    std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(memoryRead(out, 4, nullptr), 2u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(out[2], 0xAA);
    EXPECT_EQ(memoryTell(nullptr), 10);
    std::uint8_t untouched[2] = {0x55, 0x55};
    EXPECT_EQ(memoryRead(untouched, 2, nullptr), 0u);
    EXPECT_EQ(untouched[0], 0x55);
    memoryPosition = 0;
    // A read of 0 bytes must not move the position: the next read still starts at byte 0 and puts
    // 2 in out[2].
    EXPECT_EQ(memoryRead(out, 0, nullptr), 0u);
    EXPECT_EQ(memoryRead(out, 3, nullptr), 3u);
    EXPECT_EQ(out[2], 2);
    // The data is a local array, so the shared pointer is cleared before the array goes out of
    // scope.
    memoryData = nullptr;
    memorySize = 0;
    memoryPosition = 0;
}

TEST(StreamSourceTest, MemorySeekStaysInsideTheData) {
    struct Case {
        std::int32_t from, offset;
        int mode;
        std::int32_t to;
    };
    // Mode 0 counts from the start, 1 from the current position and 2 from the end: offset -3 in
    // mode 2 gives 100 - 3 = 97. Another mode, such as 7, leaves the position at 4. For 0x301 and
    // -255 the low byte is 1, so both give 4 + 9 = 13.
    const Case cases[] = {
        {4, 3, 0, 3},     {4, 3, 1, 7},     {4, -3, 2, 97},   {4, 0, 2, 100},
        {4, 500, 0, 100}, {4, 97, 1, 100},  {4, 1, 2, 100},   {4, 9, 7, 4},
        {4, 9, 0x100, 9},  // only the low 8 bits of the mode count
        {4, 9, 0x301, 13}, {4, 9, -255, 13},
        // Below the start: clamped to 0, so no read can come before the data.
        {4, -5, 0, 0},    {4, -5, 1, 0},    {4, -101, 2, 0},
        // Sums that would overflow 32 bits stop at an end.
        {100, 0x7FFFFFFF, 1, 100}, {0, -0x7FFFFFFF - 1, 1, 0}, {4, 0x7FFFFFFF, 2, 100},
    };
    const std::uint8_t data[100] = {};
    memoryData = data;
    memorySize = 100;
    for (const Case& c : cases) {
        // The position is set directly, so no case depends on where the previous seek ended.
        memoryPosition = c.from;
        memorySeek(nullptr, c.offset, c.mode);
        EXPECT_EQ(memoryTell(nullptr), c.to) << "from " << c.from << " offset " << c.offset << " mode " << c.mode;
    }
    memoryData = nullptr;
    memorySize = 0;
    memoryPosition = 0;
}

TEST(StreamSourceTest, ResourceSourceServesTheEmbeddedModule) {
    const std::vector<std::uint8_t> expected = writeXm(seedModules()[0].module);
    useResourceSource();
    StreamHandle* handle = streamOpen(resourceName(embeddedModuleId), 0, 0);
    ASSERT_NE(handle, nullptr);
    // This has to stop the test on a mismatch, because the memcmp below reads expected.size()
    // bytes from the resource.
    ASSERT_EQ(memorySize, expected.size());
    EXPECT_EQ(std::memcmp(memoryData, expected.data(), expected.size()), 0);
    EXPECT_EQ(streamTell(handle), 0);
    char text[17] = {};
    EXPECT_EQ(streamRead(text, 17, handle), 17u);
    // The 17 characters fill the array and leave no terminating zero, so the string is built with
    // an explicit length.
    EXPECT_EQ(std::string(text, 17), "Extended Module: ");
    streamClose(handle);

    EXPECT_EQ(streamOpen(resourceName(3074), 0, 0), nullptr);
    // After a failed open no data is on offer, so a later read cannot be served from the module
    // opened earlier.
    EXPECT_EQ(memoryData, nullptr);
    EXPECT_EQ(memorySize, 0u);
    EXPECT_EQ(streamOpen("3073", 0, 0), nullptr);  // a text name finds nothing
    EXPECT_EQ(streamOpen(resourceName(0), 0, 0), nullptr);
}

TEST(StreamSourceTest, EmbeddedModuleLoadsAndItsReadsEndAtTheResourcesEnd) {
    useResourceSource();
    Song* song = loadSong(resourceName(embeddedModuleId), nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(memoryTell(nullptr), static_cast<std::int32_t>(memorySize));
    EXPECT_EQ(song->channelCount, 4);
    EXPECT_EQ(song->patternCount, 4);
    EXPECT_EQ(song->instrumentCount, 3);
    EXPECT_EQ(song->instruments[2].samples[0]->length, 100u);
    EXPECT_TRUE(freeSong(song));

    EXPECT_EQ(loadSong(resourceName(3074), nullptr), nullptr);
    EXPECT_EQ(loadFailure, LoadFailure::cannotOpen);
}

// Gives each test its own temporary directory and removes it afterwards with everything in it. The
// test's name keeps the directories of different tests apart even where std::rand yields the same
// number.
class FileSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = (std::filesystem::temp_directory_path() /
                     ("duskwind_file_" + std::string(test->name()) + "_" + std::to_string(std::rand())))
                        .string();
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    // Binary mode and the explicit size keep module bytes unchanged, zeros included. The check is
    // an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    std::string makeFile(const std::string& name, const std::string& contents) {
        std::string path = directory + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fwrite(contents.data(), 1, contents.size(), file);
            std::fclose(file);
        }
        return path;
    }
    // A sparse file: its size costs no disk space.
    std::string makeSparseFile(const std::string& name, std::uintmax_t size) {
        std::string path = makeFile(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    }
    std::string directory;
};

TEST_F(FileSourceTest, WholeFileBlockIsZeroTerminated) {
    FileBlock block = readWholeFile(makeFile("ten", "0123456789").c_str());
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(block.size, 10u);
    EXPECT_EQ(std::memcmp(block.data, "0123456789", 10), 0);
    EXPECT_EQ(block.data[10], 0);  // ASan: the block has 11 bytes
    releaseFileBlock(block.data);

    // An empty file still gives a block, holding just the terminating zero. Null data therefore
    // means failure, and size 0 alone does not.
    FileBlock empty = readWholeFile(makeFile("empty", "").c_str());
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.data[0], 0);
    releaseFileBlock(empty.data);

    // The directory itself is tried too, since some platforms let fopen open a directory for
    // reading.
    for (const std::string& missing : {directory + "/missing", directory}) {
        FileBlock none = readWholeFile(missing.c_str());
        EXPECT_EQ(none.data, nullptr) << missing;
        EXPECT_EQ(none.size, 0u) << missing;
    }
    EXPECT_EQ(readWholeFile(nullptr).data, nullptr);
}

TEST_F(FileSourceTest, FilesWhoseSizeDoesNotFitAreRefused) {
    // 4 GiB - 1 bytes would wrap size + 1 to 0; 4 GiB + 10 would report 10 and read short of
    // the end. Neither may give a block.
    FileBlock wrap = readWholeFile(makeSparseFile("wrap", 0xFFFFFFFFull).c_str());
    EXPECT_EQ(wrap.data, nullptr);
    // The size is reported even when the file is refused, cut to 32 bits: 0x10000000A below
    // becomes 10. Callers have to test data, not size.
    EXPECT_EQ(wrap.size, 0xFFFFFFFFu);
    FileBlock big = readWholeFile(makeSparseFile("big", 0x10000000Aull).c_str());
    EXPECT_EQ(big.data, nullptr);
    EXPECT_EQ(big.size, 10u);
}

TEST_F(FileSourceTest, FileSourceServesAFileAndReleasesIt) {
    registerStreamSource(fileOpen, fileClose, memoryRead, memorySeek, memoryTell);
    std::string path = makeFile("module.xm", "abcdef");
    StreamHandle* handle = streamOpen(path.c_str(), 0, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(memorySize, 6u);
    // Two back from the end of 6 bytes is position 4, so the read of 4 returns 2. The zeros
    // already in tail end the string for the comparison.
    streamSeek(handle, -2, 2);
    char tail[4] = {};
    EXPECT_EQ(streamRead(tail, 4, handle), 2u);
    EXPECT_STREQ(tail, "ef");
    streamClose(handle);  // LeakSanitizer: the block is released
    EXPECT_EQ(memoryData, nullptr);
    fileClose(nullptr);  // a repeated close does nothing

    // An integer name is never taken for a text pointer.
    EXPECT_EQ(streamOpen(resourceName(embeddedModuleId), 0, 0), nullptr);
    EXPECT_EQ(streamOpen((directory + "/missing").c_str(), 0, 0), nullptr);
    EXPECT_EQ(memoryData, nullptr);

    // A module file loads through it like the embedded one.
    std::vector<std::uint8_t> bytes = writeXm(seedModules()[0].module);
    std::string modulePath = makeFile("full.xm", std::string(bytes.begin(), bytes.end()));
    // The file functions registered at the top of this test are still installed, so loadSong takes
    // the name as a path.
    Song* song = loadSong(modulePath.c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instrumentCount, 3);
    freeSong(song);
}

}  // namespace
