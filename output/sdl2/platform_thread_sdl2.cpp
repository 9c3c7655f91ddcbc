// The streaming thread's platform pieces over SDL2: a named SDL thread that raises itself to
// time-critical priority before it runs the procedure, waiting for it, and sleeping.
// Done: thread start and join, time-critical priority where the system grants it, sleep in ms.
// Gaps: when the priority is refused (no rights, no realtime kit) the thread stays at normal
//   priority and nothing is said, as the intro must run anyway.
#include <SDL.h>

#include <new>
#include <string>

#include "output/platform_thread.h"

namespace duskwind {

struct PlatformThread {
    SDL_Thread* thread;
    int (*procedure)(void*);
};

namespace {

int SDLCALL runAtTimeCriticalPriority(void* data) {
    PlatformThread* self = static_cast<PlatformThread*>(data);
    // SDL sets the priority of the calling thread only, so the new thread asks for itself.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    return self->procedure(nullptr);
}

}  // namespace

namespace {

std::string lastError;

}  // namespace

PlatformThread* startTimeCriticalThread(int (*procedure)(void*)) {
    if (!procedure) {
        lastError = "no procedure";
        return nullptr;
    }
    PlatformThread* self = new (std::nothrow) PlatformThread{nullptr, procedure};
    if (!self) {
        lastError = "out of memory";
        return nullptr;
    }
    self->thread = SDL_CreateThread(runAtTimeCriticalPriority, "duskwind-stream", self);
    if (!self->thread) {
        // SDL keeps its reason per thread: read it on the thread that asked.
        lastError = SDL_GetError();
        delete self;
        return nullptr;
    }
    return self;
}

std::string threadError() { return lastError; }

void joinThread(PlatformThread* thread) {
    if (!thread) return;
    SDL_WaitThread(thread->thread, nullptr);
    delete thread;
}

void sleepMs(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

}  // namespace duskwind
