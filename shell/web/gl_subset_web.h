// The GL 1.1 and GLU subset the scene draws with, carried out over WebGL: the matrix stacks'
// top matrices, immediate-mode quads, triangles and line strips, the current colour, normal and
// texture coordinate, one positional light, RGB textures, additive blending, and GLU's
// perspective and wire sphere. Vertices are transformed and lit here in 32-bit floats, in the
// order a desktop fixed-function pipeline does it, and WebGL only rasterises, textures and
// blends. Main thread only (WebGL belongs to the page's thread).
#pragma once

namespace duskwind {

// Creates the GL state over the canvas's WebGL context (made at the first call, kept for the
// page's life: a canvas has only one); false when the browser gives no WebGL.
bool glSubsetCreate(const char* canvasSelector, bool preserveDrawing);
// Deletes the textures and puts every piece of state back to GL's defaults, as a deleted
// context leaves a new one.
void glSubsetReset();

}  // namespace duskwind
