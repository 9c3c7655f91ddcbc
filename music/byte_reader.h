// Reading from one block of memory with a position: the loader's view of a module's bytes, and
// the built-in stream sources' read, seek and tell. Positions are signed 32-bit; a block beyond
// 2 GiB is served only up to there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace duskwind {

struct ByteReader {
    const std::uint8_t* data;  // null reads nothing
    std::size_t size;
    std::int32_t position;     // kept within 0..the served size
};

// Copies the smaller of count and the bytes left from the position and advances past them;
// returns the bytes copied, 0 at the end.
std::uint32_t readBytes(ByteReader& reader, void* destination, std::uint32_t count);
// Mode 0 from the start, 1 from the position, 2 from the end; only the low 8 bits of the mode are
// looked at, and any other mode leaves the position. A position past the end stops at the end,
// one below the start at 0.
void seekBytes(ByteReader& reader, std::int32_t offset, int mode);

}  // namespace duskwind
