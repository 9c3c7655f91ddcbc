// The fixed GL state every scene frame relies on, set once per GL context. Main thread.
#pragma once

namespace duskwind {

struct PlatformModule;

// Loads the textures from the module's bitmaps, then sets texturing, shading, clear values, the
// half-alpha white current colour, additive blending and light 1; false when a bitmap cannot be
// loaded.
bool initRenderState(PlatformModule* module);

}  // namespace duskwind
