// A windowless implementation of the window-manager operations for the shell's tests: it
// records every call, fails the one the test names, answers message boxes from a script and
// hands out queued messages, delivering create and destroy synchronously as the system does.
// Done: every operation of the header. Gaps: no real window, GL context or input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/null/null_window.h"

namespace duskwind {

// The four handle types get a dummy body so that one static object of each can exist below.
// Callers only hold pointers to them, so this backend works purely with null or not null and with
// address equality.
struct PlatformModule {
    int unused;
};
struct PlatformWindow {
    int unused;
};
struct PlatformDc {
    int unused;
};
struct PlatformGlContext {
    int unused;
};

namespace {

// Shared by every operation here and by the tests through nullWindow(), so it carries over between
// tests until resetNullWindow() is called.
NullWindowState state;
PlatformModule module{};
PlatformWindow window{};
PlatformDc dc{};
PlatformGlContext context{};

// Records the call; true when the test asked this operation to fail.
bool record(const std::string& call) {
    // Logged before the failure check, so a refused call still shows up in the list.
    state.calls.push_back(call);
    // Only the word before the first space is compared, and it must match in full: "createWindow
    // windowed 0 0 ..." is refused for "createWindow", not for "create". Without a space, find
    // returns npos and the whole string is compared.
    return !state.failingCall.empty() && call.compare(0, call.find(' '), state.failingCall) == 0;
}

const char* kindName(WindowKind kind) {
    return kind == WindowKind::fullscreenPopup ? "fullscreen" : "windowed";
}

std::intptr_t packPair(int low, int high) {
    // Masking each half keeps a negative low value from spilling into the high word. 640 x 480
    // packs to 0x01E00280, which lowWord and highWord take apart again.
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16 |
                                      (static_cast<std::uint32_t>(low) & 0xFFFFu));
}

}  // namespace

NullWindowState& nullWindow() { return state; }

// Assigns into the same object, so a reference obtained earlier from nullWindow() stays valid.
void resetNullWindow() { state = NullWindowState{}; }

void nullPostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The window is read at posting time. A message posted after destroyWindow carries null, and
    // dispatchMessage drops it.
    state.queue.push_back(WindowMessage{state.window, message, wParam, lParam});
}

PlatformModule* getModuleHandle() { return &module; }

bool registerWindowClass(PlatformModule*, const char* className, WindowProcedure procedure) {
    if (record(std::string("registerWindowClass ") + className)) {
        return false;
    }
    // Stored only on success; createWindow later tests this pointer, not the class name, to tell
    // whether a class is registered.
    state.procedure = procedure;
    return true;
}

void unregisterWindowClass(const char* className, PlatformModule*) {
    record(std::string("unregisterWindowClass ") + className);
    state.procedure = nullptr;
}

int changeDisplayMode(int width, int height, int bitsPerPixel) {
    record("changeDisplayMode " + std::to_string(width) + " " + std::to_string(height) + " " +
           std::to_string(bitsPerPixel));
    // The outcome comes from displayModeResult alone; failingCall has no effect on this operation.
    return state.displayModeResult;
}

void restoreDisplayMode() { record("restoreDisplayMode"); }

void showCursor(bool show) {
    record(show ? "showCursor 1" : "showCursor 0");
    // Counts hides, so the sign is reversed: a hide adds one, a show takes one away, and a matched
    // pair leaves the value unchanged.
    state.cursorHidden += show ? -1 : 1;
}

ScreenRect adjustWindowRect(WindowKind kind, int width, int height) {
    record(std::string("adjustWindowRect ") + kindName(kind));
    return ScreenRect{0, 0, width, height};
}

int screenWidth() { return state.screenWidth; }

int screenHeight() { return state.screenHeight; }

PlatformWindow* createWindow(const char* className, const char* title, WindowKind kind, int x, int y, int width,
                             int height, PlatformModule*) {
    // record stands first in the condition, so the attempt is logged even when no procedure is
    // registered.
    if (record(std::string("createWindow ") + kindName(kind) + " " + std::to_string(x) + " " + std::to_string(y) +
               " " + std::to_string(width) + " " + std::to_string(height) + " " + className + " " + title) ||
        state.procedure == nullptr) {
        return nullptr;
    }
    // Set before the procedure runs, so that messages it posts or dispatches while handling
    // wmCreate already find the live window.
    state.window = &window;
    state.windowRect = ScreenRect{x, y, x + width, y + height};
    state.procedure(&window, wmCreate, 0, 0);
    state.procedure(&window, wmSize, 0, packPair(width, height));
    return &window;
}

bool destroyWindow(PlatformWindow* target) {
    record("destroyWindow");
    // The null test is needed as well: with no window, a null target would equal state.window.
    if (target != state.window || state.window == nullptr) {
        return false;
    }
    if (state.procedure != nullptr) {
        // The window is still current while wmDestroy is handled and is cleared only afterwards.
        state.procedure(target, wmDestroy, 0, 0);
    }
    state.window = nullptr;
    return true;
}

void showWindow(PlatformWindow*) { record("showWindow"); }

void setForegroundWindow(PlatformWindow*) { record("setForegroundWindow"); }

void setFocus(PlatformWindow*) { record("setFocus"); }

bool peekMessage(WindowMessage* message) {
    if (state.queue.empty()) {
        return false;
    }
    *message = state.queue.front();
    state.queue.pop_front();
    return true;
}

void translateMessage(const WindowMessage&) {}

std::intptr_t dispatchMessage(const WindowMessage& message) {
    // A wmQuit message has a null window, which would match state.window when no window exists, so
    // null is ruled out first.
    if (message.window == nullptr || message.window != state.window || state.procedure == nullptr) {
        return 0;
    }
    return state.procedure(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t defaultWindowProc(PlatformWindow*, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    // Only logs: a wmClose passed on to here does not destroy the window.
    record("defaultWindowProc " + std::to_string(message));
    return 0;
}

void postQuitMessage(int exitCode) {
    record("postQuitMessage " + std::to_string(exitCode));
    // Joins the back of the queue, so messages posted earlier are handed out first. The exit code
    // travels in wParam.
    state.queue.push_back(WindowMessage{nullptr, wmQuit, static_cast<std::uintptr_t>(exitCode), 0});
}

int messageBox(const char* text, const char* caption, std::uint32_t flags) {
    record(std::string("messageBox ") + caption + " " + text);
    // Keeps the flags too, which the call log leaves out.
    state.messageBoxes.push_back(NullMessageBox{text, caption, flags});
    // An exhausted script answers idOk, even for a yes/no box.
    if (state.messageBoxAnswers.empty()) {
        return idOk;
    }
    const int answer = state.messageBoxAnswers.front();
    state.messageBoxAnswers.pop_front();
    return answer;
}

PlatformDc* getDeviceContext(PlatformWindow*) { return record("getDeviceContext") ? nullptr : &dc; }

void releaseDeviceContext(PlatformWindow*, PlatformDc*) { record("releaseDeviceContext"); }

int choosePixelFormat(PlatformDc*, const PixelFormatRequest& request) {
    const bool refused = record("choosePixelFormat " + std::to_string(request.colorBits) + " " +
                                std::to_string(request.depthBits) + (request.doubleBuffer ? " double" : " single"));
    return refused ? 0 : 1;
}

bool setPixelFormat(PlatformDc*, int format, const PixelFormatRequest&) {
    return !record("setPixelFormat " + std::to_string(format));
}

PlatformGlContext* createGlContext(PlatformDc*) { return record("createGlContext") ? nullptr : &context; }

bool makeGlContextCurrent(PlatformDc* target, PlatformGlContext* glContext) {
    // Releasing succeeds even when the test names makeGlContextCurrent as failing, because
    // record's result is ignored here.
    if (target == nullptr && glContext == nullptr) {
        record("makeGlContextCurrent none");
        state.glContextCurrent = false;
        return true;
    }
    if (record("makeGlContextCurrent")) {
        return false;
    }
    state.glContextCurrent = true;
    return true;
}

void deleteGlContext(PlatformGlContext*) { record("deleteGlContext"); }

void swapBuffers(PlatformDc*) { record("swapBuffers"); }

ScreenPoint getCursorPos() { return state.cursor; }

ScreenRect getWindowRect(PlatformWindow*) { return state.windowRect; }

void moveWindow(PlatformWindow*, int x, int y, int width, int height, bool) {
    record("moveWindow " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
           std::to_string(height));
    // Only the rectangle changes; no wmSize is sent, even when the size differs.
    state.windowRect = ScreenRect{x, y, x + width, y + height};
}

// Really ends the test process, and leaves no entry in the call log.
void exitProcess(int code) {
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace duskwind
