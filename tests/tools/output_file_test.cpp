// Safe output in every build (the Windows one runs it under Wine): a new file appears only when
// complete and never over a file that appeared meanwhile, an existing file is kept unless forced
// and then replaced whole, abandoning leaves nothing, folders are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/tool_test_support.h"
#include "tools/common/output_file.h"

using namespace duskwind;

namespace {

// An output goes through openOutput, writeOutput with an optional seekOutput, and then either
// commitOutput or abandonOutput. Until the commit the data sits in a partial file in the
// destination's folder, and the path itself keeps what it had. The tests read both the path and
// the folder's listing at these steps, since a leftover partial file would show in the listing.
// The first field of OutputRequest is what lets an output replace an existing file.
TEST(OutputFile, ANewFileAppearsOnlyWhenComplete) {
    TestFolder folder;
    OutputFile file;
    std::string reason;
    const std::string path = (folder / "out.wav").string();
    ASSERT_TRUE(openOutput(path.c_str(), {}, &file, &reason)) << reason;
    EXPECT_EQ(file.kind, OutputKind::newFile);
    EXPECT_TRUE(file.seekable);
    ASSERT_TRUE(writeOutput(&file, "header--data", 12));
    // Going back to the start overwrites 6 of the 12 bytes and keeps the rest, as when a header is
    // filled in after its data: "header--data" becomes "HEADER--data".
    ASSERT_TRUE(seekOutput(&file, 0));
    ASSERT_TRUE(writeOutput(&file, "HEADER", 6));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing at the path before the commit";
    EXPECT_EQ(folder.listing(), std::filesystem::path(file.partialPath).filename().string() + "\n");
    ASSERT_TRUE(commitOutput(&file, &reason)) << reason;
    EXPECT_EQ(readBytes(path), "HEADER--data");
    EXPECT_EQ(folder.listing(), "out.wav\n");
}

TEST(OutputFile, AnExistingFileIsKeptUnlessForcedThenReplacedWhole) {
    TestFolder folder;
    const std::string path = (folder / "out.wav").string();
    writeBytes(path, "the user's own recording");
    // Without force the refusal comes at the opening, before any data is written, and the listing
    // below shows that no partial file stays behind.
    EXPECT_EQ(writeWhole(path, {}, "render"), "open: already exists (--force replaces it)");
    EXPECT_EQ(readBytes(path), "the user's own recording");
    EXPECT_EQ(folder.listing(), "out.wav\n");

    OutputFile file;
    std::string reason;
    ASSERT_TRUE(openOutput(path.c_str(), OutputRequest{true, false}, &file, &reason)) << reason;
    EXPECT_EQ(file.kind, OutputKind::replacedFile);
    ASSERT_TRUE(writeOutput(&file, "render", 6));
    EXPECT_EQ(readBytes(path), "the user's own recording") << "the old file stays whole until the commit";
    ASSERT_TRUE(commitOutput(&file, &reason)) << reason;
    EXPECT_EQ(readBytes(path), "render");
    EXPECT_EQ(folder.listing(), "out.wav\n");
}

TEST(OutputFile, AFileThatAppearsMeanwhileIsNotReplaced) {
    TestFolder folder;
    const std::string path = (folder / "out.wav").string();
    OutputFile file;
    std::string reason;
    // The path is still free here, so the opening succeeds and the conflict can first be noticed
    // at the commit.
    ASSERT_TRUE(openOutput(path.c_str(), {}, &file, &reason)) << reason;
    ASSERT_TRUE(writeOutput(&file, "render", 6));
    writeBytes(path, "written by someone else meanwhile");
    // The failed commit also removes the partial file: the test does not call abandonOutput, yet
    // the listing holds out.wav alone.
    EXPECT_FALSE(commitOutput(&file, &reason));
    EXPECT_EQ(reason, "appeared while the output was written; it was left as it is (--force replaces it)");
    EXPECT_EQ(readBytes(path), "written by someone else meanwhile");
    EXPECT_EQ(folder.listing(), "out.wav\n");
}

// Forced, the finished output replaces whatever is at the path by then: a file that appeared
// meanwhile, or the output of another forced run onto the same new path (the last to finish
// wins, and neither fails).
TEST(OutputFile, ForcedTheFinishedOutputReplacesWhateverIsThere) {
    TestFolder folder;
    const std::string path = (folder / "out.wav").string();
    const OutputRequest forced{true, false};
    OutputFile first, second;
    std::string reason;
    ASSERT_TRUE(openOutput(path.c_str(), forced, &first, &reason)) << reason;
    // Both outputs are open for the same path at once, so they need partial files of their own;
    // with a shared one, "first" and "second" would overwrite each other before either commit.
    ASSERT_TRUE(openOutput(path.c_str(), forced, &second, &reason)) << reason;
    ASSERT_TRUE(writeOutput(&first, "first", 5));
    ASSERT_TRUE(writeOutput(&second, "second", 6));
    writeBytes(path, "written by someone else meanwhile");
    ASSERT_TRUE(commitOutput(&first, &reason)) << reason;
    EXPECT_EQ(readBytes(path), "first");
    ASSERT_TRUE(commitOutput(&second, &reason)) << reason;
    EXPECT_EQ(readBytes(path), "second");
    EXPECT_EQ(folder.listing(), "out.wav\n");
}

TEST(OutputFile, AbandoningLeavesNothing) {
    TestFolder folder;
    writeBytes(folder / "kept.wav", "kept");
    // One name is free and the other taken, so abandoning is checked both for a new file and for a
    // replacement, where the old content has to survive.
    for (const char* name : {"new.wav", "kept.wav"}) {
        OutputFile file;
        std::string reason;
        // The temporary string ends with this call, so the pointer passed in is no longer valid
        // when abandonOutput runs.
        ASSERT_TRUE(openOutput((folder / name).string().c_str(), OutputRequest{true, false}, &file, &reason)) << reason;
        ASSERT_TRUE(writeOutput(&file, "partial", 7));
        abandonOutput(&file);
    }
    EXPECT_EQ(folder.listing(), "kept.wav\n");
    EXPECT_EQ(readBytes(folder / "kept.wav"), "kept");
}

TEST(OutputFile, RefusesFoldersAndMissingFolders) {
    TestFolder folder;
    std::filesystem::create_directory(folder / "sub");
    // Force replaces files, not folders: this request is forced and still refused.
    EXPECT_EQ(writeWhole((folder / "sub").string(), OutputRequest{true, false}, "x"), "open: is a directory");
    // Missing parent folders are not created, which the listing confirms: it still shows just
    // "sub".
    EXPECT_EQ(writeWhole((folder / "no" / "such" / "out.wav").string(), {}, "x"),
              "open: cannot be written: No such file or directory");
    EXPECT_EQ(folder.listing(), "sub\n");
}

}  // namespace
