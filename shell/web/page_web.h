// What the intro's C++ side tells the page around the canvas: a line of text in one of its
// message places, the position heard, the ended show, and the fullscreen state. Main thread.
#pragma once

#include <cstdint>

namespace duskwind {

// place: "error" (a display that cannot be made), "sound" (silent running) or "question".
void pageSay(const char* place, const char* text);
void pageShowPosition(std::uint8_t order, std::uint8_t row);
void pageShowEnded();
// Asks the browser to show the canvas fullscreen (true) or to leave fullscreen (false); the
// request to enter is honoured only inside a key or click handler.
void pageRequestFullscreen(bool enter);
bool pageFullscreenActive();

// True: the canvas keeps its picture after each frame for reading back. Set before the first
// display is made.
extern bool webPreserveDrawing;

}  // namespace duskwind
