// STUB: replaced by the std::thread backend.
#include "output/platform_thread.h"
PlatformThread* startTimeCriticalThread(int (*)(void*)) { return nullptr; }
void joinThread(PlatformThread*) {}
void sleepMs(std::uint32_t) {}
