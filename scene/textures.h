// The six scene textures of the current GL context: slot i holds bitmap 600 + i. Main thread.
#pragma once

#include <array>

#include <GL/gl.h>

namespace duskwind {

extern std::array<GLuint, 6> textureNames;

inline constexpr int firstBitmapId = 600;

struct PlatformModule;

// Uploads bitmaps 600..605 of the module into new texture names; false at the first bitmap that
// cannot be loaded (the ones already uploaded stay in the context).
bool loadTextures(PlatformModule* module);

}  // namespace duskwind
