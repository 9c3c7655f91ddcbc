// The intro's entry in a browser. A page's thread may not loop forever, so the main loop runs
// one pass per browser timer: the window messages queued since the last pass are drained, then
// one frame is drawn and F1, Escape and F12 are acted on, as on the desktop. The timer is set
// for the rest of the frame's 20 ms, rounded up, so a frame lasts at least 20 ms as there. The
// page (index.html) calls the exported functions: start (after its start button, the user
// gesture a browser asks before it plays sound) and the frame hook (?frame=N); the position
// heard is shown under the canvas. Escape ends the show: the display goes, which stops the
// music, and the page says so and offers a new start, which plays the song from its start.
#include <emscripten.h>

#include <cmath>
#include <cstdint>

#include "output/music_control.h"
#include "scene/scene_frame.h"
#include "shell/display.h"
#include "shell/intro_loop.h"
#include "shell/platform_clock.h"
#include "shell/web/page_web.h"

namespace duskwind {

namespace {

constexpr int frameMs = 20;

bool running = false;
int loopGeneration = 0;    // a pass scheduled for an earlier show does nothing
double frameStartMs = 0;
int framesDrawn = 0;       // since the page loaded, for the frame rate the page reports
int detailsFromFrame = -1; // the first frame drawn with the details of the last F1
int shownOrder = -1;
int shownRow = -1;

void endShow() {
    running = false;
    destroyDisplay();
    pageShowEnded();
}

void showHeardPosition() {
    const MusicPosition position = musicPosition();
    if (position.order != shownOrder || position.row != shownRow) {
        shownOrder = position.order;
        shownRow = position.row;
        pageShowPosition(position.order, position.row);
    }
}

void introPass();

void scheduleNextPass() {
    double wait = frameStartMs + frameMs - emscripten_get_now();
    if (wait < 0) wait = 0;
    emscripten_async_call([](void* generation) {
        if (running && reinterpret_cast<std::intptr_t>(generation) == loopGeneration) introPass();
    }, reinterpret_cast<void*>(static_cast<std::intptr_t>(loopGeneration)), static_cast<int>(std::ceil(wait)));
}

// One pass of the desktop's loop: the messages first, then the frame.
void introPass() {
    if (emscripten_get_now() - frameStartMs < frameMs) {
        scheduleNextPass();  // a timer that fired early
        return;
    }
    WindowMessage message{};
    while (peekMessage(&message)) {
        if (message.message == wmQuit) {
            endShow();
            return;
        }
        translateMessage(message);
        dispatchMessage(message);
    }
    frameStartMs = emscripten_get_now();
    drawScene(SceneFrameContext{showDetails, quadric, tickCount, sleepMilliseconds});
    ++framesDrawn;
    bool ending = false;
    if (keyDown[vkF1] != 0) {
        keyDown[vkF1] = 0;
        showDetails = showDetails != 0 ? 0 : 1;
        detailsFromFrame = framesDrawn;
    }
    if (keyDown[vkEscape] != 0) {
        keyDown[vkEscape] = 0;  // a new start must not end at once
        ending = true;
    }
    if (keyDown[vkF12] != 0) {
        keyDown[vkF12] = 0;
        destroyDisplay();
        fullscreen = fullscreen != 0 ? 0 : 1;
        if (!createDisplay(introTitle, introWidth, introHeight, introBitsPerPixel, fullscreen)) {
            running = false;  // the page shows why, and offers a new start
            pageShowEnded();
            return;
        }
    }
    if (ending) {
        endShow();
        return;
    }
    showHeardPosition();
    scheduleNextPass();
}

std::uint32_t stoppedClock = 0;
std::uint32_t stoppedTickCount() { return stoppedClock; }
void noSleep(std::uint32_t) {}

}  // namespace

extern "C" {

// Starts the show in the page (fullscreenMode 0) or fullscreen (1: the page has asked for the
// canvas's fullscreen in the same click); 0 when no display could be made, which the page has
// then been told.
EMSCRIPTEN_KEEPALIVE int duskwind_start(int fullscreenMode) {
    if (running) return 1;
    fullscreen = fullscreenMode != 0 ? 1 : 0;
    shownOrder = shownRow = -1;
    if (!createDisplay(introTitle, introWidth, introHeight, introBitsPerPixel, fullscreen)) return 0;
    running = true;
    ++loopGeneration;
    frameStartMs = emscripten_get_now() - frameMs;
    scheduleNextPass();
    return 1;
}

// The frame hook: frames 0 to n drawn with the clock stopped at n x 20 ms and the details on,
// and left on the canvas; the page opens no sound for it, so the song's PLAY finds no device.
// 0 when no display could be made.
EMSCRIPTEN_KEEPALIVE int duskwind_draw_frame(int n) {
    if (n < 0) return 0;
    resetSceneAnimation();
    fullscreen = 0;
    if (!createDisplay(introTitle, introWidth, introHeight, introBitsPerPixel, 0)) return 0;
    stoppedClock = static_cast<std::uint32_t>(n) * frameMs;
    for (int frame = 0; frame <= n; ++frame) {
        drawScene(SceneFrameContext{1, quadric, stoppedTickCount, noSleep});
    }
    return 1;
}

// For the page's tests and measurements: frames drawn since the page loaded (the canvas holds
// frame count - 1), and the frame from which the last F1 took effect (-1: none yet).
EMSCRIPTEN_KEEPALIVE int duskwind_frames_drawn() { return framesDrawn; }
EMSCRIPTEN_KEEPALIVE int duskwind_details_from_frame() { return detailsFromFrame; }

}  // extern "C"

}  // namespace duskwind

int main() {
    using namespace duskwind;
    moduleHandle = getModuleHandle();
    showDetails = 1;
    fullscreen = 0;
    // The page's start button (or its hooks) call in from here on; the runtime stays.
    emscripten_exit_with_live_runtime();
}
