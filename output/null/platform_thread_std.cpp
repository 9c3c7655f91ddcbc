// Threads for tests, tools and fuzzers over std::thread. These builds have no deadline to meet,
// so the thread keeps normal priority (the documented fallback when time-critical priority is
// refused): a faulty test can then never starve the machine it runs on.
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "output/platform_thread.h"

namespace duskwind {

struct PlatformThread {
    std::thread thread;
};

PlatformThread* startTimeCriticalThread(int (*procedure)(void*)) {
    if (procedure == nullptr) {
        return nullptr;
    }
    auto* handle = new (std::nothrow) PlatformThread;
    if (handle == nullptr) {
        return nullptr;
    }
    try {
        handle->thread = std::thread([procedure] { procedure(nullptr); });
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void joinThread(PlatformThread* thread) {
    if (thread == nullptr) {
        return;
    }
    if (thread->thread.joinable()) {
        thread->thread.join();
    }
    delete thread;
}

void sleepMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace duskwind
