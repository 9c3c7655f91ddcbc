// STUB: replaced by the memory-served sources.
#include "music/memory_source.h"
const std::uint8_t* memoryData = nullptr;
std::uint32_t memorySize = 0;
std::int32_t memoryPosition = 0;
void* resourceOpen(StreamName) { return nullptr; }
void resourceClose(void*) {}
void* fileOpen(StreamName) { return nullptr; }
void fileClose(void*) {}
std::uint32_t memoryRead(void*, std::uint32_t, void*) { return 0; }
void memorySeek(void*, std::int32_t, int) {}
std::int32_t memoryTell(void*) { return 0; }
