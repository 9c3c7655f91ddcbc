// The display window's procedure: PLAY on create and STOP on destroy, the key array, size
// changes, the left-button drag, the close request, and swallowed system commands. Main thread
// only; the system calls it for sent messages and DispatchMessage for queued ones.
#include "shell/window_proc.h"

#include "output/music_control.h"
#include "shell/display.h"
#include "shell/intro_loop.h"

namespace duskwind {

std::uint8_t musicStarted = 0;
std::uint8_t dragging = 0;
ScreenPoint dragOrigin{0, 0};

namespace {

// Moves the window by the cursor's travel since the last recorded point, keeping its size.
void dragStep() {
    const ScreenPoint p = getCursorPos();
    const ScreenRect r = getWindowRect(mainWindow);
    moveWindow(mainWindow, r.left + p.x - dragOrigin.x, r.top + p.y - dragOrigin.y, r.right - r.left,
               r.bottom - r.top, true);
    dragOrigin = p;
}

}  // namespace

std::intptr_t windowProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam) {
    switch (message) {
    case wmCreate:
        if (musicStarted == 0) {
            musicStarted = 1;  // set before the call, whatever PLAY achieves
            musicCommand(musicPlay, songResourceId);
        }
        return 0;
    case wmDestroy:
        if (musicStarted == 1) {
            musicStarted = 0;
            musicCommand(musicStop, 0);
        }
        return 0;
    case wmSize:
        resizeScene(static_cast<int>(lowWord(lParam)), static_cast<int>(highWord(lParam)));
        return 0;
    case wmActivate:
        return 0;  // no default focus handling: createDisplay gives the focus
    case wmClose:
        postQuitMessage(0);  // the loop ends on the quit message and destroys the display
        return 0;
    case wmSysCommand:
        return 0;  // every system command, so screen saver, power-off and Alt+F4 do nothing
    case wmKeyDown:
        if (wParam < keyDown.size()) {
            keyDown[wParam] = 1;
        }
        return 0;
    case wmKeyUp:
        if (wParam < keyDown.size()) {
            keyDown[wParam] = 0;
        }
        return 0;
    case wmMouseMove:
        if (dragging == 1) {
            dragStep();
        }
        return 0;
    case wmLButtonDown:
        dragOrigin = getCursorPos();  // screen coordinates; the message's client position is not used
        dragging = 1;
        return 0;
    case wmLButtonUp:
        dragging = 0;
        return 0;
    default:
        return defaultWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace duskwind
