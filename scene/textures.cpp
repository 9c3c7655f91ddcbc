// Turns the embedded bitmaps into GL textures of the current context: slots 0-4 sampled
// nearest, slot 5 (the 512 x 512 backdrop) linear. Main thread.
#include "scene/textures.h"

#include "scene/platform_bitmap.h"

namespace duskwind {

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

std::array<GLuint, 6> textureNames{};

bool loadTextures(PlatformModule* module) {
    glGenTextures(static_cast<GLsizei>(textureNames.size()), textureNames.data());
    for (std::size_t slot = 0; slot < textureNames.size(); ++slot) {
        PlatformBitmap* bitmap = loadBitmap(module, firstBitmapId + static_cast<int>(slot));
        if (bitmap == nullptr) {
            return false;
        }
        const GLint filter = slot == 5 ? GL_LINEAR : GL_NEAREST;
        glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
        // The rows are padded to 4 bytes, which is GL's default unpack alignment.
        glTexImage2D(GL_TEXTURE_2D, 0, 3, bitmap->width, bitmap->height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                     bitmap->pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // Nothing reads the bitmap after the upload.
        releaseBitmap(bitmap);
    }
    return true;
}

}  // namespace duskwind
