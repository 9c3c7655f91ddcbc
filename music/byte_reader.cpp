// Reading, seeking and telling over one block of memory, all in 64-bit arithmetic so that no
// offset can overflow the position.
#include "music/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace duskwind {

namespace {

// The size as a signed 64-bit value, for arithmetic with signed offsets.
std::int64_t sizeOf(const ByteReader& reader) {
    const auto size = static_cast<std::uint64_t>(reader.size);
    return size > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(size);
}

// The largest position the signed 32-bit position can hold inside the data.
std::int64_t positionLimit(const ByteReader& reader) {
    return std::min<std::int64_t>(sizeOf(reader), std::numeric_limits<std::int32_t>::max());
}

}  // namespace

std::uint32_t readBytes(ByteReader& reader, void* destination, std::uint32_t count) {
    if (!reader.data || !destination || reader.position < 0) return 0;
    const std::int64_t position = reader.position;
    const std::int64_t left = positionLimit(reader) - position;
    if (left <= 0) return 0;
    const auto copied = static_cast<std::uint32_t>(std::min<std::int64_t>(count, left));
    std::memcpy(destination, reader.data + position, copied);
    reader.position += static_cast<std::int32_t>(copied);
    return copied;
}

void seekBytes(ByteReader& reader, std::int32_t offset, int mode) {
    std::int64_t position;
    switch (mode & 0xFF) {
    case 0: position = offset; break;
    case 1: position = std::int64_t{reader.position} + offset; break;
    case 2: position = sizeOf(reader) + offset; break;
    default: return;
    }
    reader.position = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, positionLimit(reader)));
}

}  // namespace duskwind
