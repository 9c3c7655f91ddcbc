// Child processes for the file tests, plain and unprivileged.
#include "tests/tools/posix/file_test_support.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duskwind {

// runInChild hands back the raw wait status, which runUnprivileged decodes into the check's exit
// code; _exit keeps the child from running the parent's exit handlers.
int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return status;
}

int runUnprivileged(const std::function<int()>& check) {
    if (::geteuid() != 0) return check();
    const int status = runInChild([&check] {
        constexpr uid_t nobody = 65534;
        // The user ID goes last, because without root the groups could no longer be changed. 255
        // marks a failed drop, so a check must not return it.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) return 255;
        return check();
    });
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

}  // namespace duskwind
