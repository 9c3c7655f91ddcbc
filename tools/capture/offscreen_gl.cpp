// The OSMesa context behind the offscreen pictures: Mesa's software rasteriser, the same one the
// scene's reference images were drawn with, so a frame is the same on every run. Main thread only.
#include "tools/capture/offscreen_gl.h"

#include <GL/osmesa.h>

#include <cstdlib>

namespace duskwind {

bool createOffscreenGl(OffscreenGl* gl, int width, int height, int depth, std::string* error) {
    // The software rasteriser the references were made with, unless the caller chose another.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    const bool sixteen = depth == 16;
    gl->context = OSMesaCreateContextExt(sixteen ? OSMESA_RGB_565 : OSMESA_RGBA, 16, 0, 0, nullptr);
    if (gl->context == nullptr) {
        *error = "no offscreen GL context (OSMesa) could be made";
        return false;
    }
    gl->width = width;
    gl->height = height;
    gl->depth = depth;
    gl->rowBytes = width * (sixteen ? 2 : 4);
    gl->pixels.assign(static_cast<std::size_t>(gl->rowBytes) * static_cast<std::size_t>(height), 0);
    if (!OSMesaMakeCurrent(gl->context, gl->pixels.data(), sixteen ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE,
                           width, height)) {
        *error = "the offscreen GL context cannot draw " + std::to_string(width) + " x " + std::to_string(height);
        destroyOffscreenGl(gl);
        return false;
    }
    return true;
}

void finishOffscreenFrame(const OffscreenGl&) { glFinish(); }

void destroyOffscreenGl(OffscreenGl* gl) {
    if (gl->context != nullptr) {
        glFinish();
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(gl->context);
        gl->context = nullptr;
    }
}

}  // namespace duskwind
