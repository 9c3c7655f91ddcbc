// What the file tests of the tool library share: a fresh folder per test, files made in it, and
// running a check as an ordinary user when the tests run as root (for whom permission bits do
// not stop a read or a write).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    // The names in the folder, sorted.
    std::string listing() const;

private:
    std::filesystem::path path_;
};

void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string readBytes(const std::filesystem::path& path);

// Runs the check in a child process that has given up root (as nobody) when the tests run as
// root, or directly otherwise; returns its result (0..255), or -1 when no such child could run.
int runUnprivileged(const std::function<int()>& check);
// Runs the body in a child process and returns its wait status.
int runInChild(const std::function<int()>& body);
