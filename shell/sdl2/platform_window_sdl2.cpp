// The window-manager operations over SDL2 with a GL 1.1 compatibility context, for the intro on
// Linux. Main thread only.
// Done: class registration (starts SDL video), hidden window with synchronous create/size and
// destroy notifications, a non-blocking queue of translated SDL events (keys by virtual-key code,
// Alt and F10 as system keys, mouse, size, close), default handling of Alt+F4 and the close
// request, the 640 x 480 fullscreen mode and its restore, cursor hiding, message boxes, GL
// context and swap, cursor position, window rectangle and move.
// Gaps: the pixel format is fixed when the window is made (16-bit colour, 16-bit depth, double
// buffered, as the shell asks), so choosing and setting it only check the request. The screen
// depth is asked for, not forced: X11 has no per-mode depth switch, so a 640 x 480 mode of any
// depth is accepted. The mode switch itself happens when the window is shown. A close request
// from the desktop or a termination signal arrives as wmClose. While the left button is held the
// pointer is read from the X server on every empty poll and moves are synthesised, because SDL
// loses motion events when the window follows the pointer and its global position goes stale
// under synthetic input.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include "shell/platform_window.h"

namespace duskwind {

struct PlatformModule {
    int unused;
};

struct PlatformWindow {
    SDL_Window* sdlWindow;
};

struct PlatformDc {
    PlatformWindow* window;
};

struct PlatformGlContext {
    SDL_GLContext sdlContext;
};

namespace {

constexpr int dispChangeBadMode = -2;
constexpr std::uintptr_t mkLButton = 0x0001;

struct SdlWindowState {
    bool videoReady = false;
    bool videoFailed = false;
    std::string videoError;
    std::string className;         // empty while no class is registered
    WindowProcedure procedure = nullptr;
    PlatformWindow window{};       // the one live window when liveWindow is set
    bool liveWindow = false;
    PlatformDc dc{};
    bool dcTaken = false;
    bool modePending = false;      // a fullscreen mode was granted for the next fullscreen window
    SDL_DisplayMode mode{};
    int cursorCount = 0;           // shown while >= 0
    bool leftHeld = false;
    ScreenPoint lastPointer{0, 0};
    std::deque<WindowMessage> queue;
};

SdlWindowState state;
PlatformModule module{};

std::intptr_t packPair(int low, int high) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16 |
                                      (static_cast<std::uint32_t>(low) & 0xFFFFu));
}

bool isLive(const PlatformWindow* window) { return state.liveWindow && window == &state.window; }

std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!state.liveWindow || state.procedure == nullptr) {
        return 0;
    }
    return state.procedure(&state.window, message, wParam, lParam);
}

void post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    state.queue.push_back(WindowMessage{&state.window, message, wParam, lParam});
}

// Virtual-key code of an SDL key; 0 for keys the shell has no code for.
std::uint32_t virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return 0x41 + static_cast<std::uint32_t>(key - SDLK_a);
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return 0x30 + static_cast<std::uint32_t>(key - SDLK_0);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return vkF1 + static_cast<std::uint32_t>(key - SDLK_F1);
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return 0x61 + static_cast<std::uint32_t>(key - SDLK_KP_1);
    }
    switch (key) {
    case SDLK_ESCAPE: return vkEscape;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_0: return 0x60;
    default: return 0;
    }
}

void postKey(const SDL_KeyboardEvent& key) {
    const std::uint32_t code = virtualKey(key.keysym.sym);
    if (code == 0) {
        return;
    }
    const bool up = key.type == SDL_KEYUP;
    // Keys pressed or released while Alt is held, Alt itself and F10 are system keys, which
    // never reach the key messages.
    const bool system = (key.keysym.mod & KMOD_ALT) != 0 || code == 0x12 || code == vkF10;
    std::uint32_t bits = 1;  // repeat count
    if ((key.keysym.mod & KMOD_ALT) != 0) {
        bits |= 1u << 29;
    }
    if (up || key.repeat != 0) {
        bits |= 1u << 30;
    }
    if (up) {
        bits |= 1u << 31;
    }
    const std::uint32_t message = system ? (up ? wmSysKeyUp : wmSysKeyDown) : (up ? wmKeyUp : wmKeyDown);
    post(message, code, static_cast<std::intptr_t>(static_cast<std::int32_t>(bits)));
}

void postWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        post(wmSize, 0, packPair(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        post(wmSize, 1, packPair(0, 0));
        break;
    case SDL_WINDOWEVENT_RESTORED: {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(state.window.sdlWindow, &width, &height);
        post(wmSize, 0, packPair(width, height));
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        post(wmActivate, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        post(wmActivate, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        post(wmClose, 0, 0);
        break;
    default:
        break;
    }
}

// Without a window manager SDL may not learn which window has the keyboard, and reports key
// events for window 0; the program has only one window, so those are its too.
bool forLiveWindow(std::uint32_t windowId) {
    return state.liveWindow && (windowId == 0 || windowId == SDL_GetWindowID(state.window.sdlWindow));
}

// Turns one SDL event into the messages the window would receive.
void translateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        if (state.liveWindow) {
            post(wmClose, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT:
        if (forLiveWindow(event.window.windowID)) {
            postWindowEvent(event.window);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (forLiveWindow(event.key.windowID)) {
            postKey(event.key);
        }
        break;
    case SDL_MOUSEMOTION:
        if (forLiveWindow(event.motion.windowID)) {
            post(wmMouseMove, state.leftHeld ? mkLButton : 0, packPair(event.motion.x, event.motion.y));
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (forLiveWindow(event.button.windowID) && event.button.button == SDL_BUTTON_LEFT) {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            state.leftHeld = down;
            state.lastPointer = getCursorPos();
            post(down ? wmLButtonDown : wmLButtonUp, down ? mkLButton : 0, packPair(event.button.x, event.button.y));
        }
        break;
    default:
        break;
    }
}

// While the left button is held, a pointer position the X server reports that differs from
// the last one becomes a mouse move.
void synthesiseDragMove() {
    if (!state.leftHeld || !state.liveWindow) {
        return;
    }
    const ScreenPoint pointer = getCursorPos();
    if (pointer.x == state.lastPointer.x && pointer.y == state.lastPointer.y) {
        return;
    }
    state.lastPointer = pointer;
    int windowX = 0;
    int windowY = 0;
    SDL_GetWindowPosition(state.window.sdlWindow, &windowX, &windowY);
    post(wmMouseMove, mkLButton, packPair(pointer.x - windowX, pointer.y - windowY));
}

bool findMode(int width, int height, int bitsPerPixel, SDL_DisplayMode* found) {
    const int count = SDL_GetNumDisplayModes(0);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w != width || mode.h != height) {
            continue;
        }
        if (!any || static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == bitsPerPixel) {
            *found = mode;
            any = true;
        }
    }
    return any;
}

// A box that cannot be shown becomes one line on stderr. Without a display, that is the whole
// story: the box it would have been (the window class could not be registered) names a step
// that means nothing to the user.
void printBoxLine(const char* text, const char* caption) {
    if (state.videoFailed) {
        std::fprintf(stderr, "duskwind: cannot open a display (%s)\n", state.videoError.c_str());
        return;
    }
    // Copied character by character: std::string::replace here sets off a false -Wrestrict
    // alarm in GCC 12 at -O3.
    std::string line;
    for (const char* at = text; *at != '\0'; ++at) {
        if (at[0] == '\r' && at[1] == '\n') {
            line += ' ';
            ++at;
        } else {
            line += *at;
        }
    }
    std::fprintf(stderr, "duskwind: %s: %s\n", caption, line.c_str());
}

// Starts SDL video on a real display. Unless the user names a driver, only X11 and Wayland
// are tried, and only when their display variable is set: SDL would otherwise fall back to its
// offscreen driver and "succeed" with no screen at all.
bool startVideo() {
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (named != nullptr && named[0] != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            state.videoReady = true;
            return true;
        }
        state.videoError = SDL_GetError();
    } else {
        state.videoError = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        const char* const drivers[2][2] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};
        for (const auto& driver : drivers) {
            const char* display = SDL_getenv(driver[1]);
            if (display == nullptr || display[0] == '\0') {
                continue;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver[0]);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                state.videoReady = true;
                state.videoFailed = false;
                return true;
            }
            state.videoError = std::string(driver[0]) + ": " + SDL_GetError();
        }
    }
    state.videoFailed = true;
    return false;
}

}  // namespace

PlatformModule* getModuleHandle() { return &module; }

bool registerWindowClass(PlatformModule*, const char* className, WindowProcedure procedure) {
    if (!state.className.empty() || procedure == nullptr) {
        return false;
    }
    if (!state.videoReady && !startVideo()) {
        return false;
    }
    state.className = className;
    state.procedure = procedure;
    return true;
}

void unregisterWindowClass(const char* className, PlatformModule*) {
    // Like the system, a class with a live window stays registered.
    if (state.className == className && !state.liveWindow) {
        state.className.clear();
        state.procedure = nullptr;
    }
}

int changeDisplayMode(int width, int height, int bitsPerPixel) {
    SDL_DisplayMode mode{};
    if (!state.videoReady || !findMode(width, height, bitsPerPixel, &mode)) {
        return dispChangeBadMode;
    }
    state.mode = mode;
    state.modePending = true;
    return dispChangeSuccessful;
}

void restoreDisplayMode() {
    if (state.liveWindow && (SDL_GetWindowFlags(state.window.sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(state.window.sdlWindow, 0);
    }
    state.modePending = false;
}

void showCursor(bool show) {
    state.cursorCount += show ? 1 : -1;
    if (state.videoReady) {
        SDL_ShowCursor(state.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
}

ScreenRect adjustWindowRect(WindowKind, int width, int height) {
    return ScreenRect{0, 0, width, height};  // neither kind has a frame
}

int screenWidth() {
    SDL_DisplayMode mode{};
    return state.videoReady && SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.w : 0;
}

int screenHeight() {
    SDL_DisplayMode mode{};
    return state.videoReady && SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.h : 0;
}

PlatformWindow* createWindow(const char* className, const char* title, WindowKind kind, int x, int y, int width,
                             int height, PlatformModule*) {
    if (state.className.empty() || state.className != className || state.liveWindow) {
        return nullptr;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    const bool fullscreenWindow = kind == WindowKind::fullscreenPopup && state.modePending;
    if (fullscreenWindow) {
        flags |= SDL_WINDOW_FULLSCREEN;  // takes effect when the window is shown
    }
    SDL_Window* sdlWindow = SDL_CreateWindow(title, x, y, width, height, flags);
    if (sdlWindow == nullptr) {
        return nullptr;
    }
    if (fullscreenWindow) {
        SDL_SetWindowDisplayMode(sdlWindow, &state.mode);
    }
    state.window = PlatformWindow{sdlWindow};
    state.liveWindow = true;
    send(wmCreate, 0, 0);
    send(wmSize, 0, packPair(width, height));
    return &state.window;
}

bool destroyWindow(PlatformWindow* window) {
    if (!isLive(window)) {
        return false;
    }
    send(wmDestroy, 0, 0);
    // Messages still queued for the window die with it.
    std::deque<WindowMessage> kept;
    for (const WindowMessage& message : state.queue) {
        if (message.window == nullptr) {
            kept.push_back(message);
        }
    }
    state.queue.swap(kept);
    SDL_DestroyWindow(state.window.sdlWindow);
    state.window = PlatformWindow{};
    state.liveWindow = false;
    state.leftHeld = false;
    return true;
}

void showWindow(PlatformWindow* window) {
    if (isLive(window)) {
        SDL_ShowWindow(window->sdlWindow);
    }
}

void setForegroundWindow(PlatformWindow* window) {
    if (isLive(window)) {
        SDL_RaiseWindow(window->sdlWindow);
    }
}

void setFocus(PlatformWindow* window) {
    if (isLive(window)) {
        SDL_SetWindowInputFocus(window->sdlWindow);
    }
}

bool peekMessage(WindowMessage* message) {
    if (state.queue.empty() && state.videoReady) {
        SDL_Event event;
        while (state.queue.empty() && SDL_PollEvent(&event) != 0) {
            translateEvent(event);
        }
        if (state.queue.empty()) {
            synthesiseDragMove();
        }
    }
    if (state.queue.empty()) {
        return false;
    }
    *message = state.queue.front();
    state.queue.pop_front();
    return true;
}

void translateMessage(const WindowMessage&) {
    // Character messages are not used by the shell, so none are made.
}

std::intptr_t dispatchMessage(const WindowMessage& message) {
    if (!isLive(message.window) || state.procedure == nullptr) {
        return 0;
    }
    return state.procedure(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t defaultWindowProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    if (!isLive(window)) {
        return 0;
    }
    switch (message) {
    case wmSysKeyDown:
        if (wParam == vkF4 && ((static_cast<std::uint32_t>(lParam) >> 29) & 1u) != 0) {
            return send(wmSysCommand, scClose, 0);
        }
        return 0;
    case wmSysKeyUp:
        if (wParam == vkF10 || wParam == 0x12) {
            return send(wmSysCommand, scKeyMenu, 0);
        }
        return 0;
    case wmSysCommand:
        if ((wParam & 0xFFF0u) == scClose) {
            return send(wmClose, 0, 0);
        }
        return 0;
    case wmClose:
        destroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

void postQuitMessage(int exitCode) {
    state.queue.push_back(WindowMessage{nullptr, wmQuit, static_cast<std::uintptr_t>(exitCode), 0});
}

int messageBox(const char* text, const char* caption, std::uint32_t flags) {
    if (!state.videoReady) {
        printBoxLine(text, caption);
        return 0;
    }
    const bool yesNo = (flags & 0x0Fu) == mbYesNo;
    const SDL_MessageBoxButtonData yesNoButtons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, idYes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, idNo, "No"}};
    const SDL_MessageBoxButtonData okButton[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, idOk, "OK"}};
    SDL_MessageBoxData box{};
    box.flags = (flags & 0xF0u) == mbIconStop ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    box.window = nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = yesNo ? 2 : 1;
    box.buttons = yesNo ? yesNoButtons : okButton;
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        printBoxLine(text, caption);
        return 0;
    }
    return answer;
}

PlatformDc* getDeviceContext(PlatformWindow* window) {
    if (!isLive(window) || state.dcTaken) {
        return nullptr;
    }
    state.dc = PlatformDc{window};
    state.dcTaken = true;
    return &state.dc;
}

void releaseDeviceContext(PlatformWindow*, PlatformDc* dc) {
    if (dc == &state.dc) {
        state.dcTaken = false;
        state.dc = PlatformDc{};
    }
}

int choosePixelFormat(PlatformDc* dc, const PixelFormatRequest& request) {
    if (dc != &state.dc || !state.dcTaken || !request.drawToWindow || !request.supportOpenGl) {
        return 0;
    }
    return 1;  // the one format the window was made with
}

bool setPixelFormat(PlatformDc* dc, int format, const PixelFormatRequest&) {
    return dc == &state.dc && state.dcTaken && format == 1 && isLive(dc->window) &&
           (SDL_GetWindowFlags(dc->window->sdlWindow) & SDL_WINDOW_OPENGL) != 0;
}

PlatformGlContext* createGlContext(PlatformDc* dc) {
    if (dc != &state.dc || !state.dcTaken || !isLive(dc->window)) {
        return nullptr;
    }
    SDL_GLContext sdlContext = SDL_GL_CreateContext(dc->window->sdlWindow);
    if (sdlContext == nullptr) {
        return nullptr;
    }
    auto* context = static_cast<PlatformGlContext*>(std::calloc(1, sizeof(PlatformGlContext)));
    if (context == nullptr) {
        SDL_GL_DeleteContext(sdlContext);
        return nullptr;
    }
    context->sdlContext = sdlContext;
    // Creating made it current; like the system, it is current only once asked to be.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    return context;
}

bool makeGlContextCurrent(PlatformDc* dc, PlatformGlContext* context) {
    if (dc == nullptr && context == nullptr) {
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    }
    if (dc != &state.dc || context == nullptr || !isLive(dc->window)) {
        return false;
    }
    return SDL_GL_MakeCurrent(dc->window->sdlWindow, context->sdlContext) == 0;
}

void deleteGlContext(PlatformGlContext* context) {
    if (context != nullptr) {
        SDL_GL_DeleteContext(context->sdlContext);
        std::free(context);
    }
}

void swapBuffers(PlatformDc* dc) {
    if (dc == &state.dc && isLive(dc->window)) {
        SDL_GL_SwapWindow(dc->window->sdlWindow);
    }
}

ScreenPoint getCursorPos() {
#if defined(SDL_VIDEO_DRIVER_X11)
    // The X server's pointer, not SDL's cached global state, which goes stale under synthetic input.
    if (state.liveWindow) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(state.window.sdlWindow, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
            ::Window root = 0;
            ::Window child = 0;
            int rootX = 0;
            int rootY = 0;
            int windowX = 0;
            int windowY = 0;
            unsigned int buttons = 0;
            if (XQueryPointer(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &root, &child, &rootX,
                              &rootY, &windowX, &windowY, &buttons) != 0) {
                return ScreenPoint{rootX, rootY};
            }
        }
    }
#endif
    int x = 0;
    int y = 0;
    if (state.videoReady) {
        SDL_GetGlobalMouseState(&x, &y);
    }
    return ScreenPoint{x, y};
}

ScreenRect getWindowRect(PlatformWindow* window) {
    if (!isLive(window)) {
        return ScreenRect{0, 0, 0, 0};
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window->sdlWindow, &x, &y);
    SDL_GetWindowSize(window->sdlWindow, &width, &height);
    return ScreenRect{x, y, x + width, y + height};
}

void moveWindow(PlatformWindow* window, int x, int y, int width, int height, bool) {
    if (!isLive(window)) {
        return;
    }
    int oldWidth = 0;
    int oldHeight = 0;
    SDL_GetWindowSize(window->sdlWindow, &oldWidth, &oldHeight);
    if (oldWidth != width || oldHeight != height) {
        SDL_SetWindowSize(window->sdlWindow, width, height);
    }
    SDL_SetWindowPosition(window->sdlWindow, x, y);
}

// Only what this backend started is shut down, not all of SDL: the sound device is the live
// output's, and one whose sound server hangs is never closed (closing waits for SDL's audio
// thread, stuck in the sound library); its threads may still be at work, and the process's end
// lets go of them.
void exitProcess(int code) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace duskwind
