// Module files as users name them: real files, folders, FIFOs, devices, links, sparse files far
// beyond the size limit, unreadable files, other formats and XM files cut short; each refusal
// with its reason, and nothing read beyond the identification when the file is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/posix/file_test_support.h"
#include "tools/common/module_file.h"

using namespace duskwind;

namespace {

const std::string xmStart = "Extended Module: Dusk theme\x1a";

std::string moduleBytes() {
    std::string bytes = xmStart;
    for (int i = 0; bytes.size() < 5000; ++i) bytes += static_cast<char>(i * 7);
    return bytes;
}

std::string withTagAt(std::size_t offset, const std::string& tag) {
    std::string bytes(2000, '\0');
    bytes.replace(offset, tag.size(), tag);
    return bytes;
}

// A file of the given size that holds only its first bytes; the rest is a hole.
void makeSparse(const std::filesystem::path& path, const std::string& start, off_t size) {
    writeBytes(path, start);
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

std::string refusalFor(const std::string& path) {
    std::vector<std::uint8_t> bytes(3, 1);
    std::string reason;
    if (readModuleFile(path.c_str(), &bytes, &reason)) return "(read " + std::to_string(bytes.size()) + " bytes)";
    EXPECT_TRUE(bytes.empty()) << path;
    return reason;
}

TEST(ModuleFile, ReadsARegularFileWholeAndThroughALink) {
    TestFolder folder;
    const std::string bytes = moduleBytes();
    writeBytes(folder / "song.xm", bytes);
    std::filesystem::create_symlink(folder / "song.xm", folder / "link.xm");
    for (const char* name : {"song.xm", "link.xm"}) {
        std::vector<std::uint8_t> read;
        std::string reason;
        ASSERT_TRUE(readModuleFile((folder / name).c_str(), &read, &reason)) << name << ": " << reason;
        EXPECT_EQ(std::string(read.begin(), read.end()), bytes) << name;
    }
}

TEST(ModuleFile, RefusesWhatIsNoModuleFileWithItsReason) {
    TestFolder folder;
    std::filesystem::create_directory(folder / "folder.xm");
    writeBytes(folder / "empty.xm", "");
    writeBytes(folder / "text.xm", "this is not a module at all, just some text\n");
    writeBytes(folder / "short.xm", "Extended Mod");
    writeBytes(folder / "song.mod", withTagAt(1080, "M.K."));
    writeBytes(folder / "song.s3m", withTagAt(44, "SCRM"));
    writeBytes(folder / "song.it", withTagAt(0, "IMPM"));
    ASSERT_EQ(::mkfifo((folder / "fifo.xm").c_str(), 0644), 0);
    std::filesystem::create_symlink(folder / "gone.xm", folder / "dangling.xm");
    // 3 GiB and the first size over the limit, both holes: refused from their size alone.
    makeSparse(folder / "huge.xm", xmStart, off_t{3} << 30);
    makeSparse(folder / "over.xm", xmStart, off_t{1} << 31);

    struct Case {
        std::string path, reason;
    };
    const std::vector<Case> cases = {
        {(folder / "missing.xm").string(), "No such file or directory"},
        {(folder / "dangling.xm").string(), "No such file or directory"},
        {(folder / "song.xm" / "inner.xm").string(), "No such file or directory"},
        {(folder / "empty.xm" / "inner.xm").string(), "Not a directory"},
        {(folder / "folder.xm").string(), "is a directory"},
        {(folder / "empty.xm").string(), "empty file"},
        {(folder / "text.xm").string(), "not an XM module: it does not begin with \"Extended Module: \""},
        {(folder / "short.xm").string(), "cut short: 12 bytes, less than the 17-byte XM identification"},
        {(folder / "song.mod").string(), "MOD module (only XM modules are read)"},
        {(folder / "song.s3m").string(), "S3M module (only XM modules are read)"},
        {(folder / "song.it").string(), "IT module (only XM modules are read)"},
        // No writer: a blocking open or read would never return.
        {(folder / "fifo.xm").string(), "is a FIFO, not a module file (only regular files are read)"},
        {"/dev/null", "is a character device, not a module file"},
        {"/dev/zero", "is a character device, not a module file"},
        {(folder / "huge.xm").string(), "too large: 3221225472 bytes, more than the 2147483647 a module may have"},
        {(folder / "over.xm").string(), "too large: 2147483648 bytes, more than the 2147483647 a module may have"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalFor(c.path), c.reason) << c.path;
    }
}

TEST(ModuleFile, TheLargestSizeIsAcceptedAndOnlyTheIdentificationRead) {
    TestFolder folder;
    // 2^31 - 1 bytes passes the size check; reading it whole would take 2 GiB, so it is given a
    // start that is no XM identification: the refusal shows the size was accepted and nothing
    // but the identification and the signatures was read.
    makeSparse(folder / "largest.xm", "not an XM module", off_t{0x7FFFFFFF});
    EXPECT_EQ(refusalFor((folder / "largest.xm").string()),
              "not an XM module: it does not begin with \"Extended Module: \"");
}

TEST(ModuleFile, AnUnreadableFileGivesTheSystemsReason) {
    TestFolder folder;
    writeBytes(folder / "locked.xm", moduleBytes());
    ASSERT_EQ(::chmod((folder / "locked.xm").c_str(), 0), 0);
    const std::string path = (folder / "locked.xm").string();
    // As root the check runs in a child that has given up root; its exit code is 0 when the
    // refusal carried the system's reason.
    const int result = runUnprivileged([&path] {
        std::vector<std::uint8_t> bytes;
        std::string reason;
        return !readModuleFile(path.c_str(), &bytes, &reason) && reason == "Permission denied" ? 0 : 1;
    });
    if (result < 0) GTEST_SKIP() << "no unprivileged user to run the check as";
    EXPECT_EQ(result, 0);
}

}  // namespace
