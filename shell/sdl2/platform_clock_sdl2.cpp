// The millisecond clock and sleep over SDL's timer.
#include <SDL2/SDL.h>

#include "shell/platform_clock.h"

namespace duskwind {

std::uint32_t tickCount() { return SDL_GetTicks(); }

void sleepMilliseconds(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

}  // namespace duskwind
