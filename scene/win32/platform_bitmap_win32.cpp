// The embedded bitmaps over Win32: BITMAP resources loaded as DIB sections with LoadImageA, their
// size and pixel bytes read with GetObjectA. Main thread only.
#include <windows.h>

#include <new>

#include "scene/platform_bitmap.h"

namespace duskwind {

namespace {

struct LoadedBitmap {
    PlatformBitmap bitmap;  // first, so the record's address is the bitmap's
    HBITMAP handle;
};

}  // namespace

PlatformBitmap* loadBitmap(PlatformModule* module, int id) {
    if (id <= 0 || id > 0xFFFF) {
        return nullptr;
    }
    auto* handle = static_cast<HBITMAP>(LoadImageA(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEA(id),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (handle == nullptr) {
        return nullptr;
    }
    // The section's own header tells a bottom-up, uncompressed 24-bit picture from anything else.
    DIBSECTION section{};
    if (GetObjectA(handle, sizeof section, &section) != sizeof section || section.dsBm.bmBits == nullptr ||
        section.dsBm.bmBitsPixel != 24 || section.dsBmih.biCompression != BI_RGB ||
        section.dsBmih.biHeight <= 0 || section.dsBm.bmWidth <= 0) {
        DeleteObject(handle);
        return nullptr;
    }
    auto* loaded = new (std::nothrow) LoadedBitmap{};
    if (loaded == nullptr) {
        DeleteObject(handle);
        return nullptr;
    }
    loaded->handle = handle;
    loaded->bitmap.width = section.dsBm.bmWidth;
    loaded->bitmap.height = section.dsBm.bmHeight;
    loaded->bitmap.pixels = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
    loaded->bitmap.rowBytes = section.dsBm.bmWidthBytes;
    return &loaded->bitmap;
}

void releaseBitmap(PlatformBitmap* bitmap) {
    if (bitmap == nullptr) {
        return;
    }
    auto* loaded = reinterpret_cast<LoadedBitmap*>(bitmap);
    DeleteObject(loaded->handle);
    delete loaded;
}

}  // namespace duskwind
