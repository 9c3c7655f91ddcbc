// Test folders under the system's temporary folder with a name no other run picks, and the
// output written whole.
#include "tests/tools/tool_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace duskwind {

namespace fs = std::filesystem;

TestFolder::TestFolder() {
    std::random_device entropy;
    for (;;) {
        path_ = fs::temp_directory_path() / ("duskwind_tools_" + std::to_string(entropy()));
        if (fs::create_directory(path_)) break;
    }
    // Searchable by everyone, so a test's child that has given up root can reach the files.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TestFolder::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string writeWhole(const std::string& path, const OutputRequest& request, const std::string& bytes) {
    OutputFile file;
    std::string reason;
    if (!openOutput(path.c_str(), request, &file, &reason)) return "open: " + reason;
    if (!writeOutput(&file, bytes.data(), bytes.size())) {
        abandonOutput(&file);
        return "write: " + file.failure;
    }
    if (!commitOutput(&file, &reason)) return "commit: " + reason;
    return "";
}

}  // namespace duskwind
