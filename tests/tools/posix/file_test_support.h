// Child processes for the POSIX file tests, among them one that has given up root: as root,
// permission bits stop no read or write, so a refusal for permissions is checked as nobody.
#pragma once

#include <functional>

#include "tests/tools/tool_test_support.h"

namespace duskwind {

// Runs the check in a child process that has given up root (as nobody) when the tests run as
// root, or directly otherwise; returns its result (0..254), or -1 when no such child could run.
int runUnprivileged(const std::function<int()>& check);
// Runs the body in a child process and returns its wait status, or -1.
int runInChild(const std::function<int()>& body);

}  // namespace duskwind
