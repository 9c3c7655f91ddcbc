// The intro's scene drawn frame by frame for a capture: the projection and render state of a
// new display, then one drawScene per video frame with time standing still inside it. Main
// thread, with the offscreen GL context current.
#pragma once

#include <cstdint>
#include <string>

namespace duskwind {

// Sets the projection for a width x height picture as a new display does, the render state and
// the textures, and puts the animation back to its start; false with the reason.
bool beginCaptureScene(int width, int height, bool details, std::string* error);
// Draws frame frameIndex; frames must come in order from 0. Frame 0 always has the details on,
// as the intro's first frame does (its keys are read only after a frame).
void drawCaptureFrame(std::int64_t frameIndex);
// Releases the quadric; the textures go with the GL context.
void endCaptureScene();

}  // namespace duskwind
