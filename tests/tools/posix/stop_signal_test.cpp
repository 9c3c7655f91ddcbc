// The stop signals as xmplay meets them: the signal is told apart, a wait ends at once, and the
// tool, once it has cleaned up, ends as killed by that signal, so its caller sees 130 or 143.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "tests/tools/posix/file_test_support.h"
#include "tools/terminal/terminal.h"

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

}  // namespace
