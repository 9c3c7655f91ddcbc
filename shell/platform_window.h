// The window-manager operations the shell relies on: window class, window, message queue,
// screen mode, cursor, message boxes, device and GL contexts, buffer swap. One backend per
// build (SDL2 for the intro, a scripted null backend for tests); each operation is shaped so a
// native backend maps it to one system call. Main thread only.
#pragma once

#include <cstdint>

namespace duskwind {

struct PlatformModule;     // the program's own module
struct PlatformWindow;     // a top-level window
struct PlatformDc;         // a window's own device context
struct PlatformGlContext;  // a GL rendering context

// Window messages, by their system values.
constexpr std::uint32_t wmCreate = 0x0001;
constexpr std::uint32_t wmDestroy = 0x0002;
constexpr std::uint32_t wmSize = 0x0005;
constexpr std::uint32_t wmActivate = 0x0006;
constexpr std::uint32_t wmClose = 0x0010;
constexpr std::uint32_t wmQuit = 0x0012;
constexpr std::uint32_t wmKeyDown = 0x0100;
constexpr std::uint32_t wmKeyUp = 0x0101;
constexpr std::uint32_t wmSysKeyDown = 0x0104;
constexpr std::uint32_t wmSysKeyUp = 0x0105;
constexpr std::uint32_t wmSysCommand = 0x0112;
constexpr std::uint32_t wmMouseMove = 0x0200;
constexpr std::uint32_t wmLButtonDown = 0x0201;
constexpr std::uint32_t wmLButtonUp = 0x0202;

// System command values carried in wParam of wmSysCommand.
constexpr std::uintptr_t scClose = 0xF060;
constexpr std::uintptr_t scKeyMenu = 0xF100;
constexpr std::uintptr_t scScreenSave = 0xF140;
constexpr std::uintptr_t scMonitorPower = 0xF170;

// Virtual-key codes the shell reads or the backends translate to.
constexpr std::uint32_t vkEscape = 0x1B;
constexpr std::uint32_t vkF1 = 0x70;
constexpr std::uint32_t vkF4 = 0x73;
constexpr std::uint32_t vkF10 = 0x79;
constexpr std::uint32_t vkF12 = 0x7B;

// Message-box flags and answers.
constexpr std::uint32_t mbOk = 0x00;
constexpr std::uint32_t mbYesNo = 0x04;
constexpr std::uint32_t mbIconStop = 0x10;
constexpr std::uint32_t mbIconExclamation = 0x30;
constexpr int idOk = 1;
constexpr int idYes = 6;
constexpr int idNo = 7;

constexpr int dispChangeSuccessful = 0;

using WindowProcedure = std::intptr_t (*)(PlatformWindow* window, std::uint32_t message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

struct WindowMessage {
    PlatformWindow* window;  // null for thread messages (wmQuit)
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

struct ScreenPoint {
    std::int32_t x;
    std::int32_t y;
};

struct ScreenRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;   // exclusive
    std::int32_t bottom;  // exclusive
};

// The two kinds of display window: a popup covering the changed screen mode (with the
// app-window extended style), or a popup with a system menu and a minimise box. Neither has a
// caption or a border.
enum class WindowKind : std::uint8_t { fullscreenPopup, windowedPopup };

// What the shell asks of a pixel format; every field not listed is zero.
struct PixelFormatRequest {
    bool drawToWindow;
    bool supportOpenGl;
    bool doubleBuffer;
    std::uint8_t colorBits;
    std::uint8_t depthBits;
};

// Low and high 16-bit words of a message parameter (sizes and client positions).
constexpr std::uint32_t lowWord(std::intptr_t value) { return static_cast<std::uint32_t>(value) & 0xFFFFu; }
constexpr std::uint32_t highWord(std::intptr_t value) { return (static_cast<std::uint32_t>(value) >> 16) & 0xFFFFu; }

PlatformModule* getModuleHandle();

// The class carries the procedure that receives every message of its windows; false when it
// cannot be registered (also when the window system cannot be reached). It can be registered
// again after unregistering.
bool registerWindowClass(PlatformModule* module, const char* className, WindowProcedure procedure);
void unregisterWindowClass(const char* className, PlatformModule* module);

// Switches the screen to width x height at the depth for the next fullscreen window;
// dispChangeSuccessful when done. restoreDisplayMode goes back to the desktop's mode.
int changeDisplayMode(int width, int height, int bitsPerPixel);
void restoreDisplayMode();

// Hides (false) or shows (true) the cursor; the calls come in pairs.
void showCursor(bool show);

// The size of a window whose client area is width x height for that kind.
ScreenRect adjustWindowRect(WindowKind kind, int width, int height);
int screenWidth();
int screenHeight();

// Creates the window hidden. wmCreate (and then wmSize) reach the class's procedure before it
// returns; null on failure.
PlatformWindow* createWindow(const char* className, const char* title, WindowKind kind, int x, int y,
                             int width, int height, PlatformModule* module);
// wmDestroy reaches the procedure before it returns.
bool destroyWindow(PlatformWindow* window);
void showWindow(PlatformWindow* window);
void setForegroundWindow(PlatformWindow* window);
void setFocus(PlatformWindow* window);

// Takes the next message out of the queue without blocking; false when there is none.
bool peekMessage(WindowMessage* message);
void translateMessage(const WindowMessage& message);
// Hands the message to its window's procedure and returns the procedure's result.
std::intptr_t dispatchMessage(const WindowMessage& message);
std::intptr_t defaultWindowProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);
// Queues a wmQuit that a later peekMessage returns.
void postQuitMessage(int exitCode);

// A modal box with no owner; the answer (idOk, idYes, idNo), 0 when none could be shown.
int messageBox(const char* text, const char* caption, std::uint32_t flags);

PlatformDc* getDeviceContext(PlatformWindow* window);
void releaseDeviceContext(PlatformWindow* window, PlatformDc* dc);
// The index of the format that best matches the request; 0 when there is none.
int choosePixelFormat(PlatformDc* dc, const PixelFormatRequest& request);
bool setPixelFormat(PlatformDc* dc, int format, const PixelFormatRequest& request);
PlatformGlContext* createGlContext(PlatformDc* dc);
// Makes the context current on the calling thread; (null, null) releases the current one.
bool makeGlContextCurrent(PlatformDc* dc, PlatformGlContext* context);
void deleteGlContext(PlatformGlContext* context);
void swapBuffers(PlatformDc* dc);

ScreenPoint getCursorPos();
ScreenRect getWindowRect(PlatformWindow* window);
void moveWindow(PlatformWindow* window, int x, int y, int width, int height, bool repaint);

// Ends the process with the code; nothing after it runs.
[[noreturn]] void exitProcess(int code);

}  // namespace duskwind
