// The window-manager operations over Win32, GDI and WGL: each maps to the one system call it is
// named after. Main thread only.
// Done: window class, popup windows in both kinds, messages through the real window procedure,
// screen-mode change, cursor, message boxes, pixel format, WGL context, swap, drag geometry.
#include <windows.h>

#include "shell/platform_window.h"

namespace duskwind {

namespace {

// The program registers one window class at a time, so one procedure serves every window. The
// system calls window procedures with its own calling convention; this trampoline converts.
WindowProcedure classProcedure = nullptr;

// Messages that arrive before registerWindowClass has stored a procedure get the system's default
// handling; after that the result of classProcedure goes back to the system unchanged.
LRESULT CALLBACK systemWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (classProcedure == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return classProcedure(reinterpret_cast<PlatformWindow*>(window), message, wParam, lParam);
}

// A queued message's time and cursor position, which translating and dispatching hand on.
MSG lastPeeked{};

// The Platform pointers carry the system handle's own value, so they may be cast back here but
// never dereferenced.
HWND hwnd(PlatformWindow* window) { return reinterpret_cast<HWND>(window); }
HDC hdc(PlatformDc* dc) { return reinterpret_cast<HDC>(dc); }
HINSTANCE instance(PlatformModule* module) { return reinterpret_cast<HINSTANCE>(module); }

DWORD extendedStyleOf(WindowKind kind) {
    return kind == WindowKind::fullscreenPopup ? WS_EX_APPWINDOW : 0;
}

// createWindow and adjustWindowRect both take their styles from here, so the size computed matches
// the window made. OpenGL windows need the two clip styles.
DWORD styleOf(WindowKind kind) {
    const DWORD popup = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    return kind == WindowKind::fullscreenPopup ? popup : popup | WS_SYSMENU | WS_MINIMIZEBOX;
}

// Starts from lastPeeked because WindowMessage has no time or cursor position. These are right
// only while the message passed in is the one peekMessage returned last.
MSG systemMessage(const WindowMessage& message) {
    MSG msg = lastPeeked;
    msg.hwnd = hwnd(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    return msg;
}

// Choosing and setting the format both build their descriptor here, so the same request gives the
// same descriptor; fields not set stay zero.
PIXELFORMATDESCRIPTOR descriptorOf(const PixelFormatRequest& request) {
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof descriptor;  // 40 bytes
    descriptor.nVersion = 1;
    descriptor.dwFlags = (request.drawToWindow ? PFD_DRAW_TO_WINDOW : 0) |
                         (request.supportOpenGl ? PFD_SUPPORT_OPENGL : 0) |
                         (request.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = request.colorBits;
    descriptor.cDepthBits = request.depthBits;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    return descriptor;
}

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

}  // namespace

PlatformModule* getModuleHandle() { return reinterpret_cast<PlatformModule*>(GetModuleHandleA(nullptr)); }

bool registerWindowClass(PlatformModule* module, const char* className, WindowProcedure procedure) {
    WNDCLASSA windowClass{};
    // CS_OWNDC gives each window one device context for its whole life, so the pixel format and GL
    // context stay with the same one.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = systemWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance(module);
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // With no background brush the system does not paint over the GL picture when it erases the
    // window.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    if (RegisterClassA(&windowClass) == 0) {
        return false;
    }
    // Stored only after success, so a failed registration leaves the earlier procedure serving. It
    // must be in place before createWindow, which already sends messages.
    classProcedure = procedure;
    return true;
}

// The system refuses this while a window of the class still exists, so destroy the window first.
void unregisterWindowClass(const char* className, PlatformModule* module) {
    UnregisterClassA(className, instance(module));
}

int changeDisplayMode(int width, int height, int bitsPerPixel) {
    DEVMODEA mode{};
    // The record without its two trailing panning fields, the size every version accepts.
    mode.dmSize = 148;
    // Only the fields flagged here are read, so the refresh rate is left to the system.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
    // CDS_FULLSCREEN makes the change temporary, and the system's result code is returned as it
    // is.
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
}

// A null mode with no flags brings back the mode stored in the registry.
void restoreDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }

// The system keeps a counter, not a switch: after two hides from 0 it stands at -2, and one show
// leaves the cursor hidden at -1. Calls must balance.
void showCursor(bool show) { ShowCursor(show ? TRUE : FALSE); }

ScreenRect adjustWindowRect(WindowKind kind, int width, int height) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, styleOf(kind), FALSE, extendedStyleOf(kind));
    return {rect.left, rect.top, rect.right, rect.bottom};
}

int screenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int screenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// The creation message runs the window procedure before this returns, so the caller does not have
// the pointer yet at that point. Null means failure.
PlatformWindow* createWindow(const char* className, const char* title, WindowKind kind, int x, int y,
                             int width, int height, PlatformModule* module) {
    HWND window = CreateWindowExA(extendedStyleOf(kind), className, title, styleOf(kind), x, y, width,
                                  height, nullptr, nullptr, instance(module), nullptr);
    return reinterpret_cast<PlatformWindow*>(window);
}

// The destroy message is handled inside this call, so windowProc has sent its music stop by the
// time it returns.
bool destroyWindow(PlatformWindow* window) { return DestroyWindow(hwnd(window)) != FALSE; }
void showWindow(PlatformWindow* window) { ShowWindow(hwnd(window), SW_SHOW); }
void setForegroundWindow(PlatformWindow* window) { SetForegroundWindow(hwnd(window)); }
void setFocus(PlatformWindow* window) { SetFocus(hwnd(window)); }

// Never waits. The null window filter also lets through messages without a window, such as quit,
// and on false the caller's message is left untouched.
bool peekMessage(WindowMessage* message) {
    MSG msg{};
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    lastPeeked = msg;
    *message = WindowMessage{reinterpret_cast<PlatformWindow*>(msg.hwnd), msg.message, msg.wParam,
                             msg.lParam};
    return true;
}

void translateMessage(const WindowMessage& message) {
    const MSG msg = systemMessage(message);
    TranslateMessage(&msg);
}

// The system calls systemWindowProc from here, so the message is fully handled on return.
std::intptr_t dispatchMessage(const WindowMessage& message) {
    const MSG msg = systemMessage(message);
    return DispatchMessageA(&msg);
}

std::intptr_t defaultWindowProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    return DefWindowProcA(hwnd(window), message, wParam, lParam);
}

void postQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

// Blocks until answered, but the box runs its own message loop, so the window procedure can be
// called meanwhile.
int messageBox(const char* text, const char* caption, std::uint32_t flags) {
    return MessageBoxA(nullptr, text, caption, flags);
}

PlatformDc* getDeviceContext(PlatformWindow* window) { return reinterpret_cast<PlatformDc*>(GetDC(hwnd(window))); }

void releaseDeviceContext(PlatformWindow* window, PlatformDc* dc) { ReleaseDC(hwnd(window), hdc(dc)); }

// Returns the index of the nearest format, which may differ from the request, or 0 on failure.
int choosePixelFormat(PlatformDc* dc, const PixelFormatRequest& request) {
    const PIXELFORMATDESCRIPTOR descriptor = descriptorOf(request);
    return ChoosePixelFormat(hdc(dc), &descriptor);
}

// A window's pixel format can be set only once, so another format needs a new window.
bool setPixelFormat(PlatformDc* dc, int format, const PixelFormatRequest& request) {
    const PIXELFORMATDESCRIPTOR descriptor = descriptorOf(request);
    return SetPixelFormat(hdc(dc), format, &descriptor) != FALSE;
}

PlatformGlContext* createGlContext(PlatformDc* dc) {
    return reinterpret_cast<PlatformGlContext*>(wglCreateContext(hdc(dc)));
}

// Passing null for both releases the thread's current context.
bool makeGlContextCurrent(PlatformDc* dc, PlatformGlContext* context) {
    return wglMakeCurrent(hdc(dc), reinterpret_cast<HGLRC>(context)) != FALSE;
}

void deleteGlContext(PlatformGlContext* context) { wglDeleteContext(reinterpret_cast<HGLRC>(context)); }

void swapBuffers(PlatformDc* dc) { SwapBuffers(hdc(dc)); }

// In screen coordinates like getWindowRect, which lets dragStep add the cursor's travel to the
// window's corner.
ScreenPoint getCursorPos() {
    POINT point{};
    GetCursorPos(&point);
    return {point.x, point.y};
}

ScreenRect getWindowRect(PlatformWindow* window) {
    RECT rect{};
    GetWindowRect(hwnd(window), &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void moveWindow(PlatformWindow* window, int x, int y, int width, int height, bool repaint) {
    MoveWindow(hwnd(window), x, y, width, height, repaint ? TRUE : FALSE);
}

void exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace duskwind
