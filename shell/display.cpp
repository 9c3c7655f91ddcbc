// Creating and destroying the display: window class, screen mode, window, device and GL
// contexts, projection, render state and quadric, with one message box per failure shown after
// the partial display is gone. Main thread only.
#include "shell/display.h"

#include "scene/render_state.h"
#include "shell/intro_loop.h"
#include "shell/window_proc.h"

namespace duskwind {

PlatformWindow* mainWindow = nullptr;
PlatformDc* deviceContext = nullptr;
PlatformGlContext* renderContext = nullptr;
GLUquadric* quadric = nullptr;

namespace {

// Set while the screen mode is changed and the cursor hidden for this display, so that a
// repeated teardown restores them once and the hide/show calls stay paired.
bool displayModeChanged = false;

bool failDisplay(const char* text) {
    destroyDisplay();
    messageBox(text, "ERROR", mbOk | mbIconExclamation);
    return false;
}

}  // namespace

bool createDisplay(const char* title, int width, int height, int bitsPerPixel, std::uint8_t fullscreenMode) {
    fullscreen = fullscreenMode;
    if (!registerWindowClass(moduleHandle, windowClassName, windowProc)) {
        messageBox("Failed to register the window class.", "ERROR", mbOk | mbIconExclamation);
        return false;
    }
    if (fullscreen == 1 && changeDisplayMode(width, height, bitsPerPixel) != dispChangeSuccessful) {
        if (messageBox("The requested fullscreen mode is not supported by\r\nyour video card. Use windowed mode instead ?",
                       "xt", mbYesNo | mbIconExclamation) == idYes) {
            fullscreen = 0;
        } else {
            messageBox("Program will now close", "ERROR", mbOk | mbIconStop);
            return false;
        }
    }

    WindowKind kind = WindowKind::windowedPopup;
    int x = 0;
    int y = 0;
    int windowWidth = width;
    int windowHeight = height;
    if (fullscreen == 1) {
        kind = WindowKind::fullscreenPopup;
        const ScreenRect adjusted = adjustWindowRect(kind, width, height);
        windowWidth = adjusted.right - adjusted.left;
        windowHeight = adjusted.bottom - adjusted.top;
        showCursor(false);
        displayModeChanged = true;
    } else {
        // Signed: on a screen smaller than the window the position is negative.
        x = screenWidth() / 2 - width / 2;
        y = screenHeight() / 2 - height / 2;
    }

    // The song starts inside this call, before any GL set-up.
    mainWindow = createWindow(windowClassName, title, kind, x, y, windowWidth, windowHeight, moduleHandle);
    if (mainWindow == nullptr) {
        return failDisplay("Window creation error.");
    }

    PixelFormatRequest request{};
    request.drawToWindow = true;
    request.supportOpenGl = true;
    request.doubleBuffer = true;
    request.colorBits = static_cast<std::uint8_t>(bitsPerPixel);
    request.depthBits = 16;

    deviceContext = getDeviceContext(mainWindow);
    if (deviceContext == nullptr) {
        return failDisplay("Can't create a GL device context.");
    }
    const int format = choosePixelFormat(deviceContext, request);
    if (format == 0) {
        return failDisplay("Can't find a suitable pixelformat.");
    }
    if (!setPixelFormat(deviceContext, format, request)) {
        return failDisplay("Can't set the pixelformat.");
    }
    renderContext = createGlContext(deviceContext);
    if (renderContext == nullptr) {
        return failDisplay("Can't create a GL rendering context.");
    }
    if (!makeGlContextCurrent(deviceContext, renderContext)) {
        return failDisplay("Can't activate the GL rendering context.");
    }

    showWindow(mainWindow);
    setForegroundWindow(mainWindow);
    setFocus(mainWindow);
    resizeScene(width, height);
    if (!initRenderState(moduleHandle)) {
        return failDisplay("Initialization Failed.");
    }

    quadric = gluNewQuadric();
    // gluNewQuadric fails only when memory runs out; the scene then draws no sphere rather than
    // handing GLU a null quadric.
    if (quadric != nullptr) {
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluQuadricDrawStyle(quadric, GLU_FILL);
    }
    return true;
}

void destroyDisplay() {
    if (quadric != nullptr) {
        gluDeleteQuadric(quadric);
        quadric = nullptr;
    }
    if (fullscreen == 1 && displayModeChanged) {
        restoreDisplayMode();
        showCursor(true);
        displayModeChanged = false;
    }
    if (renderContext != nullptr) {
        makeGlContextCurrent(nullptr, nullptr);
        deleteGlContext(renderContext);
        renderContext = nullptr;
    }
    if (deviceContext != nullptr) {
        releaseDeviceContext(mainWindow, deviceContext);
        deviceContext = nullptr;
    }
    if (mainWindow != nullptr) {
        destroyWindow(mainWindow);  // the song stops inside
        mainWindow = nullptr;
    }
    unregisterWindowClass(windowClassName, moduleHandle);
}

}  // namespace duskwind
