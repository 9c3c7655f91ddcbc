// The one display of the program: window class, window, screen mode, GL context and quadric,
// built in order and torn down in reverse; its projection is the scene's (resizeScene). Main
// thread only.
#pragma once

#include <GL/glu.h>

#include "scene/projection.h"
#include "shell/platform_window.h"

namespace duskwind {

extern PlatformWindow* mainWindow;
extern PlatformDc* deviceContext;
extern PlatformGlContext* renderContext;
extern GLUquadric* quadric;

inline constexpr const char* windowClassName = "OpenGL Intro Window";

// On failure the user has been told why in a message box, and whatever was built is gone.
bool createDisplay(const char* title, int width, int height, int bitsPerPixel, std::uint8_t fullscreenMode);
// Releases what exists, in order; harmless to repeat.
void destroyDisplay();

}  // namespace duskwind
