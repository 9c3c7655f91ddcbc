// Controls of the scripted window backend: what the shell called, in order, which operation
// fails, the answers message boxes give, and the messages the queue hands out. Tests only.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "shell/platform_window.h"

namespace duskwind {

struct NullMessageBox {
    std::string text;
    std::string caption;
    std::uint32_t flags;
};

struct NullWindowState {
    std::vector<std::string> calls;          // one entry per operation, e.g. "createWindow windowed 192 144 640 480"
    std::string failingCall;                 // the operation (first word of its entry) that reports failure
    int displayModeResult = dispChangeSuccessful;
    std::deque<int> messageBoxAnswers;       // answers in order; idOk once they run out
    std::vector<NullMessageBox> messageBoxes;
    std::deque<WindowMessage> queue;         // messages peekMessage hands out, front first
    WindowProcedure procedure = nullptr;     // of the registered class
    PlatformWindow* window = nullptr;        // the one live window
    ScreenPoint cursor{0, 0};
    ScreenRect windowRect{0, 0, 0, 0};
    int screenWidth = 1024;
    int screenHeight = 768;
    int cursorHidden = 0;                    // hides minus shows
    bool glContextCurrent = false;
};

NullWindowState& nullWindow();
void resetNullWindow();
// Queues a message for the live window, as the system would after user input.
void nullPostMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

}  // namespace duskwind
