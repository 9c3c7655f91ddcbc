// An offscreen GL context with no window and no display server: OSMesa drawing into memory, in
// 8-bit RGBA or in RGB565 as the intro's 16-bit screen holds it, with the 16-bit depth buffer
// the intro asks for. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct osmesa_context;

namespace duskwind {

struct OffscreenGl {
    osmesa_context* context = nullptr;
    std::vector<std::uint8_t> pixels;  // height rows of rowBytes, bottom row first
    int width = 0;
    int height = 0;
    int depth = 24;    // 24: R, G, B, A bytes; 16: one native-endian RGB565 value per pixel
    int rowBytes = 0;
};

// Creates the context and makes it current, drawing into gl->pixels; false with the reason.
bool createOffscreenGl(OffscreenGl* gl, int width, int height, int depth, std::string* error);
// Waits until everything drawn so far is in gl->pixels.
void finishOffscreenFrame(const OffscreenGl& gl);
// Releases the context; harmless to repeat.
void destroyOffscreenGl(OffscreenGl* gl);

}  // namespace duskwind
