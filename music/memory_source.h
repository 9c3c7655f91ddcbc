// The two built-in stream sources, both serving one block of memory: the resource-backed source
// (a module embedded in the executable) and the file-backed source (a whole file read first).
// They share one process-wide position, so one stream is open at a time. Main thread only.
#pragma once

#include <cstdint>

#include "music/stream_source.h"

namespace duskwind {

extern const std::uint8_t* memoryData;  // null before the first open and after a failed one
extern std::uint32_t memorySize;
extern std::int32_t memoryPosition;     // kept within 0..memorySize

void* resourceOpen(StreamName name);
void resourceClose(void* source);
void* fileOpen(StreamName name);
void fileClose(void* source);
std::uint32_t memoryRead(void* destination, std::uint32_t count, void* source);
void memorySeek(void* source, std::int32_t offset, int mode);
std::int32_t memoryTell(void* source);

}  // namespace duskwind
