// Reading a module file for the tools. What the path names is checked before anything is read:
// a regular file, not empty and within the size the engine can address; then the first bytes
// must be an XM header before the rest is read. Each refusal carries its reason: the system's
// text, or what the file is instead. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

// The largest module file read: the loader reads through a stream whose positions are signed
// 32-bit, so no byte beyond 2^31 - 1 could ever be reached. A larger file is refused from its
// size alone, without reading it, however it was made (a sparse file costs nothing to create).
constexpr std::uint64_t maxModuleBytes = 0x7FFFFFFF;

// A FIFO, a device or a socket is refused rather than read: it has no size to check, and one
// with no writer would block the tool for ever.
bool readModuleFile(const char* path, std::vector<std::uint8_t>* bytes, std::string* reason);

}  // namespace duskwind
