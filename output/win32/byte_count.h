// Extends the wave device's 32-bit count of bytes played to 64 bits by counting its wraps, so the
// block under the play cursor stays right after 2^32 bytes (6 h 45 min at 44100 Hz). Portable,
// so it is tested on every build; only the Win32 wave backend uses it.
#pragma once

#include <cstdint>

namespace duskwind {

struct ByteCount {
    std::uint64_t total;  // the extended count last handed out
};

// A reading below the previous low 32 bits by more than half the range is a wrap. A smaller step
// back (a device that jitters) is not: the count then stays where it was, never moving backwards.
inline std::uint64_t extendByteCount(ByteCount& count, std::uint32_t reading) {
    const std::uint32_t low = static_cast<std::uint32_t>(count.total);
    const std::uint64_t high = count.total - low;
    if (reading >= low) {
        count.total = high + reading;
    } else if (low - reading > 0x80000000u) {
        count.total = high + 0x100000000ull + reading;
    }
    return count.total;
}

}  // namespace duskwind
