// The main loop and the start-up flags and key state it shares with the display, the window
// procedure and the scene. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "shell/platform_window.h"

namespace duskwind {

extern std::array<std::uint8_t, 256> keyDown;  // 1 while the key with that virtual-key code is down
extern std::uint8_t fullscreen;                // mode of the next display: 1 fullscreen, 0 windowed
extern std::uint8_t showDetails;               // 1: the scene draws and moves its optional objects
extern PlatformModule* moduleHandle;

inline constexpr const char* introTitle = "[.dUSKWiND iNTRo]";
inline constexpr int introWidth = 640;
inline constexpr int introHeight = 480;
inline constexpr int introBitsPerPixel = 16;

// Creates the display and runs the message and frame loop until Escape, a quit message or a
// display that cannot be (re)created; tears the display down at the end.
void runIntro();

}  // namespace duskwind
