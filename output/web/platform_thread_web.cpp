// The streaming thread in the browser: a pthread, which Emscripten runs in a worker over the
// module's shared memory, taken from the pool made at start-up (a page's thread cannot wait for
// a new worker to load). A browser has no thread priorities: the worker is a thread of its own
// that neither the page's drawing nor its events hold up, which is what the priority is for.
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "output/platform_thread.h"

struct PlatformThread {
    std::thread thread;
};

PlatformThread* startTimeCriticalThread(int (*procedure)(void*)) {
    if (procedure == nullptr) return nullptr;
    auto* handle = new (std::nothrow) PlatformThread;
    if (handle == nullptr) return nullptr;
    try {
        handle->thread = std::thread([procedure] { procedure(nullptr); });
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void joinThread(PlatformThread* thread) {
    if (thread == nullptr) return;
    if (thread->thread.joinable()) thread->thread.join();
    delete thread;
}

// In the worker a real sleep; on the page's thread (the stop handshake's short waits) Emscripten
// waits without giving the page back, which the handshake's few milliseconds allow.
void sleepMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
