// The millisecond clock and the sleep the scene's frame pacing uses. One backend per build
// (SDL2 for the intro, a clock the tests set by hand). Main thread only.
#pragma once

#include <cstdint>

namespace duskwind {

// Milliseconds since some fixed start; wraps around after 2^32.
std::uint32_t tickCount();
void sleepMilliseconds(std::uint32_t milliseconds);

}  // namespace duskwind
