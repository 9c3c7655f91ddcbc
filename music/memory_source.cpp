// The memory-served stream state shared by the built-in sources, its read, seek and tell, and
// the file-backed source that fills it from a whole file. Main thread only.
#include "music/memory_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "music/platform_file.h"

const std::uint8_t* memoryData = nullptr;
std::uint32_t memorySize = 0;
std::int32_t memoryPosition = 0;

namespace {

// The block fileOpen took from readWholeFile; fileClose releases only this, never a resource.
std::uint8_t* fileData = nullptr;

// The largest position the signed 32-bit position can hold inside the data; a block beyond
// 2 GiB is served only up to there.
std::int64_t positionLimit() {
    return std::min<std::int64_t>(memorySize, std::numeric_limits<std::int32_t>::max());
}

}  // namespace

void* fileOpen(StreamName name) {
    fileClose(nullptr);
    // An integer name carries no text to open; it names no file.
    if (!name || isIntegerName(name)) return nullptr;
    FileBlock block = readWholeFile(name);
    fileData = block.data;
    memoryData = block.data;
    memorySize = block.data ? block.size : 0;
    memoryPosition = 0;
    return fileData;
}

void fileClose(void*) {
    if (!fileData) return;
    if (memoryData == fileData) {
        memoryData = nullptr;
        memorySize = 0;
        memoryPosition = 0;
    }
    releaseFileBlock(fileData);
    fileData = nullptr;
}

std::uint32_t memoryRead(void* destination, std::uint32_t count, void*) {
    if (!memoryData || !destination || memoryPosition < 0) return 0;
    std::uint32_t position = static_cast<std::uint32_t>(memoryPosition);
    if (position >= memorySize) return 0;
    std::uint32_t copied = std::min(count, memorySize - position);
    copied = static_cast<std::uint32_t>(std::min<std::int64_t>(copied, positionLimit() - position));
    std::memcpy(destination, memoryData + position, copied);
    memoryPosition += static_cast<std::int32_t>(copied);
    return copied;
}

// Positions are worked out in 64 bits so that no offset can overflow. A position beyond the end
// stops at the end; one below the start is clamped to 0, so no read can come before the data.
void memorySeek(void*, std::int32_t offset, int mode) {
    std::int64_t position;
    switch (mode & 0xFF) {
    case 0: position = offset; break;
    case 1: position = std::int64_t{memoryPosition} + offset; break;
    case 2: position = std::int64_t{memorySize} + offset; break;
    default: return;
    }
    position = std::clamp<std::int64_t>(position, 0, positionLimit());
    memoryPosition = static_cast<std::int32_t>(position);
}

std::int32_t memoryTell(void*) { return memoryPosition; }
