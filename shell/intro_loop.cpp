// The main loop: drains the window messages, and on every idle pass draws a frame, acts on F1,
// Escape and F12 and presents the frame. Main thread only.
#include "shell/intro_loop.h"

#include "scene/scene_frame.h"
#include "shell/display.h"
#include "shell/platform_clock.h"

namespace duskwind {

std::array<std::uint8_t, 256> keyDown{};
std::uint8_t fullscreen = 0;
std::uint8_t showDetails = 0;
PlatformModule* moduleHandle = nullptr;

void runIntro() {
    if (!createDisplay(introTitle, introWidth, introHeight, introBitsPerPixel, fullscreen)) {
        return;
    }
    bool running = true;
    while (running) {
        WindowMessage message{};
        if (peekMessage(&message)) {
            if (message.message == wmQuit) {
                running = false;
            } else {
                translateMessage(message);
                dispatchMessage(message);
            }
            continue;
        }
        drawScene(SceneFrameContext{showDetails, quadric, tickCount, sleepMilliseconds});
        if (keyDown[vkF1] != 0) {
            keyDown[vkF1] = 0;
            showDetails = showDetails != 0 ? 0 : 1;
        }
        if (keyDown[vkEscape] != 0) {
            running = false;  // the frame just drawn is not presented
        } else {
            swapBuffers(deviceContext);
        }
        // Runs even when Escape has just ended the loop: the display is recreated, then torn
        // down below.
        if (keyDown[vkF12] != 0) {
            keyDown[vkF12] = 0;
            destroyDisplay();
            fullscreen = fullscreen != 0 ? 0 : 1;
            if (!createDisplay(introTitle, introWidth, introHeight, introBitsPerPixel, fullscreen)) {
                return;
            }
        }
    }
    destroyDisplay();
}

}  // namespace duskwind
