// The signals as xmplay meets them: a stop signal is told apart, a wait ends at once, and the
// tool, once it has cleaned up, ends as killed by that signal, so its caller sees 130 or 143; a
// resize ends one wait only.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "tests/tools/posix/file_test_support.h"
#include "tools/terminal/terminal.h"

using namespace duskwind;

namespace {

TEST(StopSignal, IsToldApartAndEndsTheToolAsKilledByIt) {
    for (int number : {SIGINT, SIGTERM}) {
        const int status = runInChild([number] {
            beginTerminal();
            if (stopSignalled() || stopSignalNumber() != 0) return 3;
            ::raise(number);
            if (!stopSignalled() || stopSignalNumber() != number) return 4;
            if (waitForKey(60000) != 0) return 5;  // returns at once: the stop has come
            endTerminal();
            endBySignal(stopSignalNumber());
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << number << ": exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), number);
    }
}

// Whether or not the caller draws anything on a resize (xmplay --quiet does not), the wait after
// the one that the resize ended waits again, instead of every wait returning at once.
TEST(StopSignal, AResizeEndsOneWaitOnly) {
    const int status = runInChild([] {
        beginTerminal();
        ::raise(SIGWINCH);
        const auto start = std::chrono::steady_clock::now();
        if (waitForKey(60000) != 0) return 3;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) return 4;  // it waited
        const auto second = std::chrono::steady_clock::now();
        waitForKey(200);
        if (std::chrono::steady_clock::now() - second < std::chrono::milliseconds(150)) return 5;  // it did not
        endTerminal();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a key was read, 4: the resize did not end the wait, 5: the next "
                                         "wait ended at once";
}

}  // namespace
