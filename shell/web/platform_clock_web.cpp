// The clock in a browser: the page's high-resolution clock in whole milliseconds. A page's
// thread must never block, so the sleep returns at once; the frames are paced by the browser's
// 20 ms main-loop timer instead (shell/web/main_web.cpp).
#include <emscripten.h>

#include <cmath>

#include "shell/platform_clock.h"

namespace duskwind {

std::uint32_t tickCount() {
    // Wraps after 2^32 ms as the desktop's count does; fmod keeps the conversion defined.
    return static_cast<std::uint32_t>(std::fmod(emscripten_get_now(), 4294967296.0));
}

void sleepMilliseconds(std::uint32_t) {}

}  // namespace duskwind
