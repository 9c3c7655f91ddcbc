// Safe output on POSIX against what a user really has at the path: the mode of a new file and of
// a replaced one, links, /dev/null, /dev/full, FIFOs with a reader, standard output as a pipe, a
// file and a terminal, folders it may not write; and the stop signals arriving while a partial
// file exists.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "tests/tools/posix/file_test_support.h"
#include "tests/tools/tool_test_support.h"
#include "tools/common/output_file.h"

using namespace duskwind;

namespace {

// Reads a FIFO to its end on another thread, as a program at the other end of it would.
std::future<std::string> readFifo(const std::filesystem::path& path) {
    // The path is captured by value because the thread may outlive the caller's reference. Opening
    // the FIFO for reading blocks until a writer opens it, so it cannot be done on the test's own
    // thread.
    return std::async(std::launch::async, [path] { return readBytes(path); });
}

// Follows links, and gives 0 when the path cannot be examined.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Uses lstat, so a link reports itself and not its target. A missing path gives 0, which fails the
// S_ISLNK, S_ISCHR and S_ISFIFO checks made on it.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

TEST(OutputFilePosix, ANewFileGetsTheUmasksModeAndAReplacedOneKeepsItsOwn) {
    TestFolder folder;
    // The umask belongs to the whole process, so it is put back before any expectation runs. A new
    // file asks for 0666, and 0666 without the bits of 027 is 0640.
    const mode_t savedMask = ::umask(027);
    const std::string made = writeWhole(folder / "new.wav", {}, "render");
    ::umask(savedMask);
    EXPECT_EQ(made, "");
    EXPECT_EQ(modeOf(folder / "new.wav") & 07777, 0640u);

    const auto path = folder / "out.wav";
    writeBytes(path, "the user's own recording");
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    // Taken before the replacement, since the old inode cannot be reached by this path afterwards.
    // The old file exists until the commit, so the partial file beside it must have another inode
    // number.
    const ino_t original = inodeOf(path);
    EXPECT_EQ(writeWhole(path, OutputRequest{true, false}, "render"), "");
    EXPECT_EQ(readBytes(path), "render");
    EXPECT_EQ(modeOf(path) & 07777, 0604u);
    EXPECT_NE(inodeOf(path), original) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(folder.listing(), "new.wav\nout.wav\n");
}

TEST(OutputFilePosix, LinksAreFollowedAndStayLinks) {
    TestFolder folder;
    std::filesystem::create_directory(folder / "real");
    writeBytes(folder / "real" / "take.wav", "old take");
    std::filesystem::create_symlink(folder / "real" / "take.wav", folder / "link.wav");
    std::filesystem::create_symlink(folder / "real" / "missing.wav", folder / "dangling.wav");
    std::filesystem::create_symlink("/dev/null", folder / "null.wav");

    EXPECT_EQ(writeWhole(folder / "link.wav", {}, "new take"), "open: already exists (--force replaces it)");
    // The link has to be resolved first: a rename onto link.wav itself would turn the link into a
    // regular file and leave "old take" in the real folder.
    EXPECT_EQ(writeWhole(folder / "link.wav", OutputRequest{true, false}, "new take"), "");
    EXPECT_TRUE(S_ISLNK(modeOf(folder / "link.wav")));
    EXPECT_EQ(readBytes(folder / "real" / "take.wav"), "new take");

    // Force does not help here: the target is neither created nor is the link replaced.
    EXPECT_EQ(writeWhole(folder / "dangling.wav", OutputRequest{true, false}, "x"),
              "open: is a symbolic link to a file that does not exist");
    // Succeeds without force although the path exists, because the link leads to a device, which
    // is written through.
    EXPECT_EQ(writeWhole(folder / "null.wav", {}, "into the void"), "");
    EXPECT_TRUE(S_ISLNK(modeOf(folder / "null.wav")));
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
    EXPECT_EQ(folder.listing(), "dangling.wav\nlink.wav\nnull.wav\nreal\n");
    EXPECT_EQ(readBytes(folder / "real" / "take.wav"), "new take");
}

TEST(OutputFilePosix, DevicesAreWrittenThroughAndNeverReplaced) {
    // Forced or not, /dev/null stays the device: a tool run as root must not replace it.
    for (bool force : {false, true}) {
        OutputFile file;
        std::string reason;
        ASSERT_TRUE(openOutput("/dev/null", OutputRequest{force, true}, &file, &reason)) << reason;
        EXPECT_EQ(file.kind, OutputKind::device);
        // No partial file means there is nothing a commit could rename over the device.
        EXPECT_TRUE(file.partialPath.empty());
        ASSERT_TRUE(writeOutput(&file, "0123456789", 10));
        ASSERT_TRUE(seekOutput(&file, 0)) << "a WAV header is written back without a spool";
        ASSERT_TRUE(commitOutput(&file, &reason)) << reason;
        EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
    }
    // A write that fails says why.
    OutputFile full;
    std::string reason;
    // Opening /dev/full succeeds; the error comes with the first write. writeOutput takes no
    // reason argument, so the text is left in the file's failure field.
    ASSERT_TRUE(openOutput("/dev/full", {}, &full, &reason)) << reason;
    EXPECT_FALSE(writeOutput(&full, "x", 1));
    EXPECT_EQ(full.failure, "No space left on device");
    abandonOutput(&full);
}

TEST(OutputFilePosix, AFifoIsWrittenThroughAndSpooledForAWriterThatSeeks) {
    TestFolder folder;
    const auto fifo = folder / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (bool seekable : {false, true}) {
        // The reader starts before the open, because opening a FIFO for writing waits for a
        // reader, or fails at once if it is non-blocking.
        std::future<std::string> received = readFifo(fifo);
        OutputFile file;
        std::string reason;
        ASSERT_TRUE(openOutput(fifo.c_str(), OutputRequest{false, seekable}, &file, &reason)) << reason;
        EXPECT_EQ(file.kind, OutputKind::fifo);
        ASSERT_TRUE(writeOutput(&file, "xxxx-body", 9));
        // Where it cannot seek, a seek to where it stands still works; one elsewhere fails.
        EXPECT_TRUE(seekOutput(&file, 9));
        // Bytes sent into a FIFO cannot be taken back, so going from 9 to 0 works only if a
        // seekable output was requested and the bytes are still held in the spool.
        EXPECT_EQ(seekOutput(&file, 0), seekable);
        if (seekable) {
            ASSERT_TRUE(writeOutput(&file, "HEAD", 4));
        }
        ASSERT_TRUE(commitOutput(&file, &reason)) << reason;
        // get() returns once the reader has met the end of the FIFO, which needs the write end
        // closed by the commit. With the spool, "HEAD" has replaced "xxxx" before anything was
        // sent.
        EXPECT_EQ(received.get(), seekable ? "HEAD-body" : "xxxx-body");
        EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    }
    EXPECT_EQ(folder.listing(), "pipe.wav\n");
}

TEST(OutputFilePosix, StandardOutputAsAPipeAFileAndATerminal) {
    TestFolder folder;
    // Each case in a child whose standard output is what the case says; the child's exit code
    // is 0 when the output behaved.
    const auto withStandardOutput = [](int descriptor, const std::function<int()>& body) {
        // The redirection happens in the child, so the test program keeps its own standard output.
        // A death by signal is mapped above the exit codes used here: signal 11 gives 111.
        const int status = runInChild([&] { return ::dup2(descriptor, STDOUT_FILENO) < 0 ? 2 : body(); });
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    };
    // Each exit code names the step that failed: 3 the open, 4 the kind, 5 a write or the seek, 6
    // the commit.
    const auto writeHeaderBack = [] {
        OutputFile file;
        std::string reason;
        if (!openOutput("-", OutputRequest{false, true}, &file, &reason)) return 3;
        if (file.kind != OutputKind::standardOutput) return 4;
        if (!writeOutput(&file, "----body", 8) || !seekOutput(&file, 0) || !writeOutput(&file, "HEAD", 4)) return 5;
        return commitOutput(&file, &reason) ? 0 : 6;
    };

    // "-" and /dev/stdout, whose link leads to a pipe that no path names.
    for (const char* name : {"-", "/dev/stdout"}) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // The child ends before the parent reads anything; that works because 8 bytes fit in the
        // pipe's buffer.
        EXPECT_EQ(withStandardOutput(pipeEnds[1], [name] {
                      OutputFile file;
                      std::string reason;
                      if (!openOutput(name, OutputRequest{false, true}, &file, &reason)) return 3;
                      if (!writeOutput(&file, "----body", 8) || !seekOutput(&file, 0) || !writeOutput(&file, "HEAD", 4)) {
                          return 5;
                      }
                      return commitOutput(&file, &reason) ? 0 : 6;
                  }),
                  0)
            << name;
        ::close(pipeEnds[1]);
        // The parent's write end is closed by now and the child has ended, so read returns 0 after
        // the last byte. With a write end still open the loop would wait forever.
        std::string piped;
        char chunk[64];
        for (ssize_t got; (got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
            piped.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(pipeEnds[0]);
        EXPECT_EQ(piped, "HEADbody") << name << ": spooled and copied at the commit";
    }

    // A file opened for appending cannot take a write back at its start: spooled too.
    for (int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
        const auto path = folder / "stdout.wav";
        writeBytes(path, (flags & O_APPEND) != 0 ? "kept:" : "");
        const int descriptor = ::open(path.c_str(), flags, 0644);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(withStandardOutput(descriptor, writeHeaderBack), 0);
        ::close(descriptor);
        // With O_APPEND every write lands at the end of the file, whatever the position, so
        // writing the header back directly would give "kept:----bodyHEAD". The spool puts the
        // output in order first, and what the file held before stays in front.
        EXPECT_EQ(readBytes(path), (flags & O_APPEND) != 0 ? "kept:HEADbody" : "HEADbody");
    }

    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test run.
    // The follower side can be opened only after grantpt and unlockpt.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int follower = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(follower, 0);
    EXPECT_EQ(withStandardOutput(follower, [] {
                  OutputFile file;
                  std::string reason;
                  return !openOutput("-", {}, &file, &reason) &&
                                 reason == "standard output is a terminal: redirect it to a file or a program"
                             ? 0
                             : 1;
              }),
              0);
    ::close(follower);
    ::close(terminal);
}

TEST(OutputFilePosix, RefusesPathsThroughFilesAndFoldersItCannotWrite) {
    TestFolder folder;
    writeBytes(folder / "plain", "");
    EXPECT_EQ(writeWhole(folder / "plain" / "out.wav", {}, "x"), "open: cannot be written: Not a directory");

    std::filesystem::create_directory(folder / "locked");
    writeBytes(folder / "locked" / "old.wav", "old");
    // The folder can still be listed and entered, but no entry in it can be created, renamed or
    // removed.
    ASSERT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
    // Writable again afterwards, so an ordinary user's test run can remove the folder.
    struct Unlock {
        std::filesystem::path path;
        // Declared after the TestFolder, so it is destroyed before it, also when a skip leaves the
        // test early.
        ~Unlock() { ::chmod(path.c_str(), 0755); }
    } unlock{folder / "locked"};
    const std::string fresh = (folder / "locked" / "new.wav").string();
    const std::string old = (folder / "locked" / "old.wav").string();
    // An expectation that failed in a forked child would not reach the parent's results, so both
    // refusals are folded into the exit code.
    const int result = runUnprivileged([&] {
        const bool refusedNew = writeWhole(fresh, {}, "x") == "open: cannot be written: Permission denied";
        // Force is no help: replacing old.wav needs a new entry in the folder, which the folder's
        // mode forbids.
        const bool refusedOld = writeWhole(old, OutputRequest{true, false}, "x") == "open: cannot be written: Permission denied";
        return refusedNew && refusedOld ? 0 : 1;
    });
    if (result < 0) GTEST_SKIP() << "no unprivileged user to run the check as";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(old), "old");
}

// Names up to the folder's limit are written: where the target's name leaves no room for the
// partial file's suffix, the partial name is the target's cut short, and still ends in .partial.
TEST(OutputFilePosix, NamesUpToTheLimitAreWrittenWithAShortenedPartialName) {
    TestFolder folder;
    const long most = ::pathconf(folder.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(most, 20);
    // An ASCII name at the limit, and one of two-byte characters that is not cut inside one.
    const std::string ascii = std::string(static_cast<std::size_t>(most) - 4, 'a') + ".wav";
    std::string accented;
    while (accented.size() + 2 + 4 <= static_cast<std::size_t>(most)) accented += "\xc3\xa9";
    accented += ".wav";
    for (const std::string& name : {ascii, accented, std::string(241 - 4, 'b') + ".wav"}) {
        const std::string path = (folder / name).string();
        OutputFile file;
        std::string reason;
        ASSERT_TRUE(openOutput(path.c_str(), {}, &file, &reason)) << name.size() << ": " << reason;
        const std::string partial = file.partialPath.substr(file.partialPath.rfind('/') + 1);
        EXPECT_LE(partial.size(), static_cast<std::size_t>(most));
        EXPECT_EQ(partial.substr(partial.size() - 8), ".partial");
        EXPECT_EQ(partial.substr(0, 16), name.substr(0, 16)) << "recognisably the target's";
        ASSERT_TRUE(writeOutput(&file, "render", 6));
        ASSERT_TRUE(commitOutput(&file, &reason)) << reason;
        EXPECT_EQ(readBytes(path), "render");
        std::filesystem::remove(path);
    }
    EXPECT_EQ(folder.listing(), "");
}

// A FIFO where only a regular file will do is refused without opening it, which would wait for
// a reader that never comes.
TEST(OutputFilePosix, AFifoIsRefusedUnopenedWhereOnlyAFileWillDo) {
    TestFolder folder;
    const auto fifo = folder / "out.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    OutputRequest request;
    request.regularOnly = true;
    EXPECT_EQ(writeWhole(fifo, request, "x"), "open: is a FIFO, not a regular file");
    EXPECT_EQ(writeWhole("/dev/null", request, "x"), "open: is a device, not a regular file");
}

// A stop signal ignored when the tool started stays ignored: the output goes on and is put in
// place. The others still remove the partial file.
TEST(OutputFilePosix, ASignalIgnoredAtTheStartStaysIgnored) {
    TestFolder folder;
    const std::string path = (folder / "out.wav").string();
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        OutputFile file;
        std::string reason;
        if (!openOutput(path.c_str(), {}, &file, &reason)) ::_exit(3);
        if (!writeOutput(&file, "render", 6) || ::write(ready[1], "r", 1) != 1) ::_exit(4);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) ::_exit(5);
        ::_exit(commitOutput(&file, &reason) ? 0 : 6);
    }
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(::kill(child, SIGHUP), 0);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readBytes(path), "render");
    for (int descriptor : {ready[0], ready[1], go[0], go[1]}) ::close(descriptor);
}

TEST(OutputFilePosix, AStopSignalRemovesThePartialFileAndEndsByTheSignal) {
    TestFolder folder;
    writeBytes(folder / "kept.wav", "the user's own recording");
    struct Case {
        const char* name;
        bool force;
        int signal;
    };
    const Case cases[] = {{"new.wav", false, SIGINT}, {"kept.wav", true, SIGTERM}, {"other.wav", false, SIGHUP}};
    for (const Case& c : cases) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const std::string path = (folder / c.name).string();
        const pid_t child = ::fork();
        if (child == 0) {
            OutputFile file;
            std::string reason;
            // The child leaves by _exit on every failure; a return would let it carry on with the
            // test run as a second copy of the parent.
            if (!openOutput(path.c_str(), OutputRequest{c.force, false}, &file, &reason)) ::_exit(3);
            std::string block(1 << 16, 'a');
            if (!writeOutput(&file, block.data(), block.size())) ::_exit(4);
            // Sent only after the block is written, so the parent cannot signal before there is a
            // partial file to remove.
            if (::write(ready[1], "r", 1) != 1) ::_exit(5);
            for (;;) ::pause();  // rendering on, until the signal comes
        }
        ASSERT_GT(child, 0);
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own write end, so a child that exits early makes this read
        // return 0 instead of blocking.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << c.name << ": the child could not start its output";
        ::close(ready[0]);
        // Without this check the listing after the signal would also pass if no partial file had
        // ever existed.
        EXPECT_NE(folder.listing().find(".partial"), std::string::npos);
        ASSERT_EQ(::kill(child, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // An ordinary exit with 130 would fail here: the child must clean up and still die by the
        // signal itself, as its caller's wait status shows.
        EXPECT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        // The same in every round, as no output is ever committed: new.wav and other.wav never
        // appear, and kept.wav survives a forced output that was stopped.
        EXPECT_EQ(folder.listing(), "kept.wav\n") << c.name;
    }
    EXPECT_EQ(readBytes(folder / "kept.wav"), "the user's own recording");
}

}  // namespace
