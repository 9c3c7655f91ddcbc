// The windowing operations in a browser: the one window is the page's 640 x 480 canvas, its
// messages come from the page's key and mouse events, its GL context is the GL subset over the
// canvas's WebGL, and fullscreen is the Fullscreen API on the canvas. Main thread only.
// Done: creation and destruction messages sent synchronously; key down and up by key code (the
//   browser's key codes are the system's virtual-key codes); F for fullscreen beside F12, which
//   a browser may keep for its developer tools; mouse button and move events, with nothing to
//   move (a canvas stays in its page); a press and release within one frame act once (the
//   release waits for the next pass); message boxes as lines on the page; leaving fullscreen
//   by the browser's own Escape treated as F12, so the intro follows the screen it is on.
// Gaps: message boxes do not wait: a yes/no question is answered yes (go on windowed) and says
//   so on the page; the buffer swap is the browser's, after each frame's task, so a frame
//   drawn before Escape is presented too.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <deque>

#include "shell/platform_window.h"
#include "shell/web/gl_subset_web.h"
#include "shell/web/page_web.h"

namespace duskwind {

struct PlatformModule {};
struct PlatformWindow {};
struct PlatformDc {};
struct PlatformGlContext {};

namespace {

constexpr const char* canvasSelector = "#canvas";
// The page's second key for fullscreen: F.
constexpr std::uint32_t keyCodeF = 0x46;

PlatformModule module;
PlatformWindow canvasWindow;
PlatformDc canvasDc;
PlatformGlContext canvasContext;

WindowProcedure procedure = nullptr;
bool windowExists = false;
bool contextExists = false;
bool callbacksSet = false;
bool displayModeActive = false;  // between a successful changeDisplayMode and restoreDisplayMode
bool leavingFullscreen = false;  // restoreDisplayMode asked the browser to leave
ScreenPoint cursor{0, 0};
std::deque<WindowMessage> queue;

void post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    queue.push_back(WindowMessage{&canvasWindow, message, wParam, lParam});
}

bool isIntroKey(std::uint32_t code) { return code == vkF1 || code == vkF12 || code == vkEscape || code == keyCodeF; }

EM_BOOL onKey(int eventType, const EmscriptenKeyboardEvent* event, void*) {
    std::uint32_t code = event->keyCode;
    if (code == keyCodeF) code = vkF12;
    if (code >= 256) return EM_FALSE;
    if (eventType == EMSCRIPTEN_EVENT_KEYDOWN) {
        // The request must come from inside the key's own handler; the main loop then builds
        // the fullscreen display, whose mode change finds the canvas fullscreen.
        if (code == vkF12 && !displayModeActive && windowExists) pageRequestFullscreen(true);
        post(wmKeyDown, code, 0);
    } else {
        post(wmKeyUp, code, 0);
    }
    // The browser keeps every other key (and its F12, where it has developer tools).
    return isIntroKey(event->keyCode) ? EM_TRUE : EM_FALSE;
}

EM_BOOL onMouse(int eventType, const EmscriptenMouseEvent* event, void*) {
    cursor = ScreenPoint{static_cast<std::int32_t>(event->screenX), static_cast<std::int32_t>(event->screenY)};
    const std::intptr_t client = static_cast<std::intptr_t>((event->targetY & 0xFFFF) << 16 | (event->targetX & 0xFFFF));
    if (eventType == EMSCRIPTEN_EVENT_MOUSEDOWN && event->button == 0) post(wmLButtonDown, 1, client);
    if (eventType == EMSCRIPTEN_EVENT_MOUSEUP && event->button == 0) post(wmLButtonUp, 0, client);
    if (eventType == EMSCRIPTEN_EVENT_MOUSEMOVE) post(wmMouseMove, 0, client);
    return EM_FALSE;
}

EM_BOOL onFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void*) {
    if (event->isFullscreen == 0 && displayModeActive && !leavingFullscreen) {
        post(wmKeyDown, vkF12, 0);  // the browser left fullscreen by itself (its Escape)
    }
    if (event->isFullscreen == 0) leavingFullscreen = false;
    return EM_FALSE;
}

void setCallbacks() {
    if (callbacksSet) return;
    callbacksSet = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onKey);
    emscripten_set_mousedown_callback(canvasSelector, nullptr, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(canvasSelector, nullptr, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback(canvasSelector, nullptr, EM_TRUE, onMouse);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onFullscreenChange);
}

}  // namespace

PlatformModule* getModuleHandle() { return &module; }

bool registerWindowClass(PlatformModule*, const char*, WindowProcedure windowProcedure) {
    if (windowProcedure == nullptr) return false;
    procedure = windowProcedure;
    setCallbacks();
    return true;
}

void unregisterWindowClass(const char*, PlatformModule*) {}

// The canvas was asked to go fullscreen by the key or button that chose the mode.
int changeDisplayMode(int, int, int) {
    EmscriptenFullscreenChangeEvent status{};
    if (emscripten_get_fullscreen_status(&status) != EMSCRIPTEN_RESULT_SUCCESS || status.fullscreenEnabled == 0) {
        return -2;
    }
    displayModeActive = true;
    return dispChangeSuccessful;
}

void restoreDisplayMode() {
    if (!displayModeActive) return;
    displayModeActive = false;
    if (pageFullscreenActive()) {
        leavingFullscreen = true;
        pageRequestFullscreen(false);
    }
}

void showCursor(bool) {}

ScreenRect adjustWindowRect(WindowKind, int width, int height) { return ScreenRect{0, 0, width, height}; }

int screenWidth() { return 640; }
int screenHeight() { return 480; }

PlatformWindow* createWindow(const char*, const char*, WindowKind, int, int, int width, int height, PlatformModule*) {
    if (procedure == nullptr || windowExists) return nullptr;
    windowExists = true;
    queue.clear();
    procedure(&canvasWindow, wmCreate, 0, 0);
    procedure(&canvasWindow, wmSize, 0, static_cast<std::intptr_t>((height & 0xFFFF) << 16 | (width & 0xFFFF)));
    return &canvasWindow;
}

bool destroyWindow(PlatformWindow* window) {
    if (window != &canvasWindow || !windowExists) return false;
    procedure(&canvasWindow, wmDestroy, 0, 0);
    windowExists = false;
    return true;
}

void showWindow(PlatformWindow*) {}
void setForegroundWindow(PlatformWindow*) {}
void setFocus(PlatformWindow*) {}

// Keys whose press was handed out since the last frame. Their release waits for the next pass:
// the loop reads keys once per frame, and a press and release that arrive within one frame
// (a quick tap, or a test's synthetic key) must still act once.
static std::array<bool, 256> pressedThisPass{};

bool peekMessage(WindowMessage* message) {
    if (!queue.empty() && queue.front().message == wmKeyUp && queue.front().wParam < 256 &&
        pressedThisPass[queue.front().wParam]) {
        pressedThisPass.fill(false);
        return false;
    }
    if (queue.empty()) {
        pressedThisPass.fill(false);
        return false;
    }
    *message = queue.front();
    queue.pop_front();
    if (message->message == wmKeyDown && message->wParam < 256) pressedThisPass[message->wParam] = true;
    return true;
}

void translateMessage(const WindowMessage&) {}

std::intptr_t dispatchMessage(const WindowMessage& message) {
    if (message.window == nullptr || procedure == nullptr || !windowExists) return 0;
    return procedure(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t defaultWindowProc(PlatformWindow*, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

void postQuitMessage(int) { queue.push_back(WindowMessage{nullptr, wmQuit, 0, 0}); }

int messageBox(const char* text, const char* caption, std::uint32_t flags) {
    const bool question = (flags & mbYesNo) != 0;
    pageSay(question ? "question" : "error", text);
    (void)caption;
    return question ? idYes : idOk;
}

PlatformDc* getDeviceContext(PlatformWindow* window) { return window == &canvasWindow ? &canvasDc : nullptr; }
void releaseDeviceContext(PlatformWindow*, PlatformDc*) {}
int choosePixelFormat(PlatformDc* dc, const PixelFormatRequest&) { return dc == &canvasDc ? 1 : 0; }
bool setPixelFormat(PlatformDc* dc, int format, const PixelFormatRequest&) { return dc == &canvasDc && format == 1; }

// The canvas keeps its picture after each frame, so that tests and screenshots read back the
// frame last drawn.
bool webPreserveDrawing = true;

PlatformGlContext* createGlContext(PlatformDc* dc) {
    if (dc != &canvasDc || contextExists) return nullptr;
    if (!glSubsetCreate(canvasSelector, webPreserveDrawing)) return nullptr;
    contextExists = true;
    return &canvasContext;
}

bool makeGlContextCurrent(PlatformDc* dc, PlatformGlContext* context) {
    if (dc == nullptr && context == nullptr) return true;
    return dc == &canvasDc && context == &canvasContext && contextExists;
}

void deleteGlContext(PlatformGlContext* context) {
    if (context != &canvasContext || !contextExists) return;
    glSubsetReset();
    contextExists = false;
}

void swapBuffers(PlatformDc*) {}

ScreenPoint getCursorPos() { return cursor; }

ScreenRect getWindowRect(PlatformWindow*) { return ScreenRect{0, 0, 640, 480}; }

void moveWindow(PlatformWindow*, int, int, int, int, bool) {}

void exitProcess(int code) { emscripten_force_exit(code); }

// The page's fullscreen button: F12 pressed and released, from inside the click's handler.
extern "C" EMSCRIPTEN_KEEPALIVE void duskwind_toggle_fullscreen() {
    if (!windowExists) return;
    if (!displayModeActive) pageRequestFullscreen(true);
    post(wmKeyDown, vkF12, 0);
    post(wmKeyUp, vkF12, 0);
}

}  // namespace duskwind
