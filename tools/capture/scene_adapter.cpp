// Drives the scene for the capture through what the shell owns today: its details flag and
// quadric, its projection (resizeScene) and the scene's clock. The frame's time is the frame
// number times 20 ms and the pacing sleep returns at once, so no frame waits and every frame is
// the one the intro draws at that step. This is the only capture file that touches the shell.
#include "tools/capture/scene_adapter.h"

#include <GL/glu.h>

#include "scene/render_state.h"
#include "scene/scene_frame.h"
#include "shell/display.h"
#include "shell/intro_loop.h"
#include "shell/platform_clock.h"

namespace {

constexpr std::uint32_t frameMs = 20;

std::uint32_t frameTime = 0;
bool captureDetails = true;

}  // namespace

std::uint32_t tickCount() { return frameTime; }

void sleepMilliseconds(std::uint32_t) {}

bool beginCaptureScene(int width, int height, bool details, std::string* error) {
    resetSceneAnimation();
    frameTime = 0;
    captureDetails = details;
    showDetails = 1;
    resizeScene(width, height);
    if (!initRenderState()) {
        *error = "the scene's embedded bitmaps cannot be loaded";
        return false;
    }
    quadric = gluNewQuadric();
    if (quadric == nullptr) {
        *error = "out of memory for the scene's quadric";
        return false;
    }
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    return true;
}

void drawCaptureFrame(std::int64_t frameIndex) {
    frameTime = static_cast<std::uint32_t>(frameIndex) * frameMs;
    showDetails = frameIndex == 0 || captureDetails ? 1 : 0;
    drawScene();
}

void endCaptureScene() {
    if (quadric != nullptr) {
        gluDeleteQuadric(quadric);
        quadric = nullptr;
    }
}
