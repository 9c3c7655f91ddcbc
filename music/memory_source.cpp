// The memory-served stream state shared by the built-in sources, its read, seek and tell, and
// the file-backed source that fills it from a whole file. Main thread only.
#include "music/memory_source.h"

#include <cstdint>

#include "music/byte_reader.h"
#include "music/platform_file.h"

namespace duskwind {

const std::uint8_t* memoryData = nullptr;
std::uint32_t memorySize = 0;
std::int32_t memoryPosition = 0;

namespace {

// The block fileOpen took from readWholeFile; fileClose releases only this, never a resource.
std::uint8_t* fileData = nullptr;

ByteReader memoryReader() { return ByteReader{memoryData, memorySize, memoryPosition}; }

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
    ByteReader reader = memoryReader();
    const std::uint32_t copied = readBytes(reader, destination, count);
    memoryPosition = reader.position;
    return copied;
}

void memorySeek(void*, std::int32_t offset, int mode) {
    ByteReader reader = memoryReader();
    seekBytes(reader, offset, mode);
    memoryPosition = reader.position;
}

std::int32_t memoryTell(void*) { return memoryPosition; }

}  // namespace duskwind
