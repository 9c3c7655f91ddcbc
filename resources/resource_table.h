// Resources embedded in the executable, found by type and integer identifier: the six bitmaps
// (600-605) and the song (3073) in the intro, test files in tests.
#pragma once

#include <cstdint>

namespace duskwind {

constexpr int resourceTypeBitmap = 2;   // a 24-bit BMP file
constexpr int resourceTypeRawData = 10;

struct ResourceData {
    const std::uint8_t* data;  // null when there is no such resource
    std::uint32_t size;
};

ResourceData findResource(int type, int id);

}  // namespace duskwind
