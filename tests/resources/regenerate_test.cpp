// The committed bitmaps and song are exactly what the generators make: both are run into a fresh
// folder and every file is compared byte for byte with resources/.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/gen_bitmaps/intro_bitmaps.h"
#include "tools/gen_song/intro_song.h"

using namespace duskwind;

namespace {

// A file that can't be opened gives the same empty vector as an empty file, so callers must rule
// out empty results before they trust a comparison.
std::vector<unsigned char> readAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    unsigned char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

class Regenerated : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "duskwind_resources_XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy of
        // the pattern.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        // Set only once the directory exists; until then it stays empty, which TearDown relies on.
        folder = name.data();
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp fails, and then there is no folder to
        // remove.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // Where the first difference lies, or -1 when the files are equal.
    static long firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        std::size_t common = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < common; ++i) {
            if (a[i] != b[i]) return static_cast<long>(i);
        }
        // When one file is a prefix of the other, the difference lies where the shorter ends:
        // sizes 10 and 12 with ten equal bytes give 10.
        return a.size() == b.size() ? -1 : static_cast<long>(common);
    }

    std::string folder;
};

TEST_F(Regenerated, BitmapsMatchTheCommittedFiles) {
    ASSERT_TRUE(writeIntroBitmaps(folder));
    for (int id = firstIntroBitmap; id <= lastIntroBitmap; ++id) {
        std::string name = introBitmapFileName(id);
        std::vector<unsigned char> made = readAll(folder + "/" + name);
        std::vector<unsigned char> committed = readAll(std::string(DUSKWIND_RESOURCE_DIR) + "/" + name);
        // Without this, a file missing on both sides would compare as equal. If only the generated
        // one is missing, the comparison below reports 0.
        ASSERT_FALSE(committed.empty()) << name;
        EXPECT_EQ(firstDifference(made, committed), -1) << name << " differs; regenerate the resources";
    }
}

TEST_F(Regenerated, SongMatchesTheCommittedFile) {
    std::string path = folder + "/song_3073.xm";
    ASSERT_TRUE(writeIntroSong(path));
    std::vector<unsigned char> made = readAll(path);
    std::vector<unsigned char> committed = readAll(std::string(DUSKWIND_RESOURCE_DIR) + "/song_3073.xm");
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(firstDifference(made, committed), -1) << "song_3073.xm differs; regenerate the resources";
}

TEST_F(Regenerated, AnUnwritableFolderIsRefused) {
    // None of these nested folders exist, so both writers must return false rather than create
    // them.
    std::string missing = folder + "/no/such/folder";
    EXPECT_FALSE(writeIntroBitmaps(missing));
    EXPECT_FALSE(writeIntroSong(missing + "/song.xm"));
}

}  // namespace
