// What the tool library's file tests share: a fresh folder per test, files made and read in it,
// and an output written whole.
#pragma once

#include <filesystem>
#include <string>

#include "tools/common/output_file.h"

namespace duskwind {

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    // The names in the folder, sorted, one a line.
    std::string listing() const;

private:
    std::filesystem::path path_;
};

void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string readBytes(const std::filesystem::path& path);

// Opens, writes and commits; the reason of the first step that failed ("open: ...", "write: ...",
// "commit: ..."), or "" when all worked.
std::string writeWhole(const std::string& path, const OutputRequest& request, const std::string& bytes);

}  // namespace duskwind
