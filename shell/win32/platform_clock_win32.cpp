// The frame pacing's millisecond clock and sleep over Win32. Main thread only.
#include <windows.h>

#include "shell/platform_clock.h"

namespace duskwind {

std::uint32_t tickCount() { return GetTickCount(); }

void sleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace duskwind
