// The display window's procedure: music tied to the window's life, key state, size changes,
// the left-button drag and the close request; system commands are swallowed. Main thread only.
#pragma once

#include <cstdint>

#include "shell/platform_window.h"

namespace duskwind {

extern std::uint8_t musicStarted;  // 1 from the window's PLAY until its STOP
extern std::uint8_t dragging;      // 1 while a left-button drag is in progress
extern ScreenPoint dragOrigin;     // cursor position at the press and after each drag step

std::intptr_t windowProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam);

}  // namespace duskwind
