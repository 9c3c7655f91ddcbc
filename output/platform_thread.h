// The streaming thread's platform pieces: a thread at time-critical priority, and sleeping.
// One backend per build (SDL2, std::thread for tests and tools, Win32).
#pragma once

#include <cstdint>
#include <string>

namespace duskwind {

struct PlatformThread;

// Starts procedure(nullptr) on a new thread and asks for time-critical priority; when the system
// refuses the priority the thread runs at normal priority. Null when no thread could be made;
// threadError then says why.
PlatformThread* startTimeCriticalThread(int (*procedure)(void*));
// Why the last startTimeCriticalThread returned null, in the system's words. Main thread.
std::string threadError();
// Waits for the thread to return and releases it. Null does nothing.
void joinThread(PlatformThread* thread);
void sleepMs(std::uint32_t milliseconds);

}  // namespace duskwind
