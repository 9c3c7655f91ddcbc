// Threads for tests, tools and fuzzers over std::thread. These builds have no deadline to meet,
// so the thread keeps normal priority (the documented fallback when time-critical priority is
// refused): a faulty test can then never starve the machine it runs on.
#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "output/null/null_thread_control.h"
#include "output/platform_thread.h"

namespace duskwind {

struct PlatformThread {
    std::thread thread;
};

namespace {

std::atomic<bool> failNextStart{false};
std::string lastError;

}  // namespace

void nullThreadFailNextStart() { failNextStart.store(true, std::memory_order_relaxed); }

std::string threadError() { return lastError; }

PlatformThread* startTimeCriticalThread(int (*procedure)(void*)) {
    if (procedure == nullptr) {
        lastError = "no procedure";
        return nullptr;
    }
    if (failNextStart.exchange(false, std::memory_order_relaxed)) {
        lastError = "Resource temporarily unavailable";
        return nullptr;
    }
    auto* handle = new (std::nothrow) PlatformThread;
    if (handle == nullptr) {
        lastError = "out of memory";
        return nullptr;
    }
    try {
        handle->thread = std::thread([procedure] { procedure(nullptr); });
    } catch (const std::system_error& error) {
        lastError = error.code().message();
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
