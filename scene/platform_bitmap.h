// The embedded bitmaps the textures are made from, as width, height and pixel rows: bottom row
// first, three bytes per pixel in blue, green, red order, each row padded to a multiple of 4
// bytes. One backend per build (embedded BMP files on Linux). Main thread only.
#pragma once

#include <cstdint>

namespace duskwind {

struct PlatformModule;

struct PlatformBitmap {
    std::int32_t width;
    std::int32_t height;
    const std::uint8_t* pixels;  // height rows of rowBytes, valid until releaseBitmap
    std::int32_t rowBytes;       // width * 3 rounded up to a multiple of 4
};

// Loads the bitmap resource with that identifier from the module; null when there is none or
// it is not an uncompressed 24-bit bottom-up picture.
PlatformBitmap* loadBitmap(PlatformModule* module, int id);
// Null does nothing.
void releaseBitmap(PlatformBitmap* bitmap);

}  // namespace duskwind
