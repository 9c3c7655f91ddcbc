// Resources embedded in the executable by the resource compiler, found with FindResourceA in the
// executable itself. Bitmaps (type 2) come without their BMP file header, as Windows stores them.
#include <windows.h>

#include "resources/resource_table.h"

namespace duskwind {

ResourceData findResource(int type, int id) {
    if (type <= 0 || type > 0xFFFF || id <= 0 || id > 0xFFFF) {
        return {nullptr, 0};
    }
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    if (found == nullptr) {
        return {nullptr, 0};
    }
    const DWORD size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    // The loaded resource is mapped with the executable for the life of the process.
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return {nullptr, 0};
    }
    return {static_cast<const std::uint8_t*>(data), size};
}

}  // namespace duskwind
