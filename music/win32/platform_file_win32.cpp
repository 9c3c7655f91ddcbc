// Reading a whole file into one zero-terminated block over Win32 (CreateFileA, GetFileSize,
// GlobalAlloc, ReadFile): the platform piece under the file-backed stream source.
#include <windows.h>

#include "music/platform_file.h"

namespace duskwind {

FileBlock readWholeFile(const char* name) {
    if (name == nullptr) {
        return {nullptr, 0};
    }
    HANDLE file = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {nullptr, 0};
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // The size is the low 32 bits. A file of 4 GiB or more would be read only in part, and for the
    // largest 32-bit size (also GetFileSize's failure value) size + 1 wraps to 0, so the read
    // would write far past a tiny block: such files are refused.
    if (high != 0 || size == INVALID_FILE_SIZE) {
        CloseHandle(file);
        return {nullptr, size};
    }
    auto* block = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size) + 1));
    if (block == nullptr) {
        CloseHandle(file);
        return {nullptr, size};
    }
    DWORD delivered = 0;
    if (!ReadFile(file, block, size, &delivered, nullptr) || delivered != size) {
        GlobalFree(block);
        block = nullptr;
    }
    CloseHandle(file);
    return {block, size};
}

void releaseFileBlock(std::uint8_t* data) {
    if (data != nullptr) {
        GlobalFree(data);
    }
}

}  // namespace duskwind
