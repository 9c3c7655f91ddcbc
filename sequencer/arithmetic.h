// Integer helpers the sequencer's files share: saturation into 32 bits and the nibbles of an
// effect parameter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace duskwind {

// Holds a wider result to the signed 32-bit range: values a module can drive out of range (an
// envelope point far above 64, a slide repeated for ever) stop at the edge instead of wrapping.
inline std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

inline std::uint8_t hiNibble(std::uint8_t value) { return static_cast<std::uint8_t>(value >> 4); }
inline std::uint8_t loNibble(std::uint8_t value) { return static_cast<std::uint8_t>(value & 0x0F); }

// A slide by a remembered speed byte: the upper nibble raises the value (at most to top), else
// the lower nibble lowers it (not below 0); a speed of 0 leaves it as it is. Effects A, 5 and 6
// slide the volume this way, H the global volume and P the panning.
inline std::int32_t slideBySpeed(std::int32_t value, std::uint8_t speed, std::int32_t top) {
    if (hiNibble(speed) != 0) return std::min(value + hiNibble(speed), top);
    if (loNibble(speed) != 0) return std::max(value - loNibble(speed), 0);
    return value;
}

}  // namespace duskwind
