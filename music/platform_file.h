// Reading a whole file into one zero-terminated block: the platform piece under the file-backed
// stream source. One backend per build (POSIX now).
#pragma once

#include <cstdint>

namespace duskwind {

struct FileBlock {
    std::uint8_t* data;  // size + 1 bytes, the last one 0; null when the file could not be read
    std::uint32_t size;  // bytes in the file (low 32 bits); 0 when it could not be opened
};

FileBlock readWholeFile(const char* name);
void releaseFileBlock(std::uint8_t* data);

}  // namespace duskwind
