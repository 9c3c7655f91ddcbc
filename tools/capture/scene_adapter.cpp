// Drives the scene for a capture. The frame's clock reads the frame number times 20 ms and the
// pacing sleep returns at once, so no frame waits and every frame is the one the intro draws at
// that step. The quadric is made as a display makes it. Main thread.
#include "tools/capture/scene_adapter.h"

#include <GL/glu.h>

#include "scene/projection.h"
#include "scene/render_state.h"
#include "scene/scene_frame.h"

namespace duskwind {

namespace {

constexpr std::uint32_t frameMs = 20;

std::uint32_t frameTime = 0;
bool captureDetails = true;
GLUquadric* captureQuadric = nullptr;

std::uint32_t captureTickCount() { return frameTime; }

void skipSleep(std::uint32_t) {}

}  // namespace

bool beginCaptureScene(int width, int height, bool details, std::string* error) {
    resetSceneAnimation();
    frameTime = 0;
    captureDetails = details;
    resizeScene(width, height);
    // The embedded bitmaps are found without a module.
    if (!initRenderState(nullptr)) {
        *error = "the scene's embedded bitmaps cannot be loaded";
        return false;
    }
    captureQuadric = gluNewQuadric();
    if (captureQuadric == nullptr) {
        *error = "out of memory for the scene's quadric";
        return false;
    }
    gluQuadricNormals(captureQuadric, GLU_SMOOTH);
    gluQuadricDrawStyle(captureQuadric, GLU_FILL);
    return true;
}

void drawCaptureFrame(std::int64_t frameIndex) {
    frameTime = static_cast<std::uint32_t>(frameIndex) * frameMs;
    const std::uint8_t details = frameIndex == 0 || captureDetails ? 1 : 0;
    drawScene(SceneFrameContext{details, captureQuadric, captureTickCount, skipSleep});
}

void endCaptureScene() {
    if (captureQuadric != nullptr) {
        gluDeleteQuadric(captureQuadric);
        captureQuadric = nullptr;
    }
}

}  // namespace duskwind
