// Bitmaps read from whole BMP files embedded in the executable (findResource, type 2). The
// pixel rows are used where they lie; only the 24-bit uncompressed bottom-up kind is accepted.
// Done: BITMAPINFOHEADER and later headers, row padding, bounds of every row against the file.
// Gaps: no palettes, other depths, compression or top-down rows; those are refused.
#include "scene/platform_bitmap.h"

#include <cstdlib>

#include "resources/resource_table.h"

namespace duskwind {

namespace {

constexpr std::uint32_t fileHeaderBytes = 14;
constexpr std::uint32_t minInfoHeaderBytes = 40;
// Limits a hostile header cannot push past: GL textures larger than this are of no use here,
// and it keeps rowBytes * height far from overflowing.
constexpr std::int32_t maxSide = 16384;

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

PlatformBitmap* loadBitmap(PlatformModule*, int id) {
    const ResourceData file = findResource(resourceTypeBitmap, id);
    if (file.data == nullptr || file.size < fileHeaderBytes + minInfoHeaderBytes) {
        return nullptr;
    }
    const std::uint8_t* bytes = file.data;
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        return nullptr;
    }
    const std::uint32_t pixelOffset = readU32(bytes + 10);
    const std::uint32_t infoBytes = readU32(bytes + 14);
    if (infoBytes < minInfoHeaderBytes || infoBytes > file.size - fileHeaderBytes) {
        return nullptr;
    }
    const auto width = static_cast<std::int32_t>(readU32(bytes + 18));
    const auto height = static_cast<std::int32_t>(readU32(bytes + 22));
    const std::uint16_t planes = readU16(bytes + 26);
    const std::uint16_t bitsPerPixel = readU16(bytes + 28);
    const std::uint32_t compression = readU32(bytes + 30);
    const std::uint32_t paletteColours = readU32(bytes + 46);
    // Positive height means bottom-up rows; compression 0 is BI_RGB.
    if (planes != 1 || bitsPerPixel != 24 || compression != 0 || paletteColours != 0 || width <= 0 ||
        height <= 0 || width > maxSide || height > maxSide) {
        return nullptr;
    }
    const std::int32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height);
    if (pixelOffset < fileHeaderBytes + infoBytes || pixelOffset > file.size ||
        pixelBytes > file.size - pixelOffset) {
        return nullptr;
    }
    auto* bitmap = static_cast<PlatformBitmap*>(std::calloc(1, sizeof(PlatformBitmap)));
    if (bitmap == nullptr) {
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels = bytes + pixelOffset;
    bitmap->rowBytes = rowBytes;
    return bitmap;
}

void releaseBitmap(PlatformBitmap* bitmap) {
    std::free(bitmap);
}

}  // namespace duskwind
