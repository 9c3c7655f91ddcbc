// The streaming thread in the browser: a pthread, which Emscripten runs in a worker over the
// module's shared memory, taken from the pool made at start-up (a page's thread cannot wait for
// a new worker to load). A browser has no thread priorities: the worker is a thread of its own
// that neither the page's drawing nor its events hold up, which is what the priority is for.
#include <emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "output/platform_thread.h"

namespace duskwind {

struct PlatformThread {
    std::thread thread;
};

namespace {

// The streaming thread's own account of its time, in microseconds: since it started, and asleep
// in sleepMs. What is not sleep is its work (polling and rendering the ring): its share of a core.
std::atomic<std::int64_t> threadStartMicros{0};
std::atomic<std::int64_t> threadSleepMicros{0};

std::int64_t nowMicros() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

std::string lastThreadError;

}  // namespace

// For the page's measurements: the share of its time the streaming thread has spent working
// since it last started, 0 before any thread ran.
extern "C" EMSCRIPTEN_KEEPALIVE double duskwind_stream_busy_share() {
    const std::int64_t start = threadStartMicros.load();
    if (start == 0) return 0.0;
    const double total = static_cast<double>(nowMicros() - start);
    return total > 0 ? 1.0 - static_cast<double>(threadSleepMicros.load()) / total : 0.0;
}

PlatformThread* startTimeCriticalThread(int (*procedure)(void*)) {
    if (procedure == nullptr) {
        lastThreadError = "no procedure to run";
        return nullptr;
    }
    auto* handle = new (std::nothrow) PlatformThread;
    if (handle == nullptr) {
        lastThreadError = "out of memory";
        return nullptr;
    }
    try {
        handle->thread = std::thread([procedure] {
            threadSleepMicros.store(0);
            threadStartMicros.store(nowMicros());
            procedure(nullptr);
        });
    } catch (const std::system_error& error) {
        lastThreadError = error.what();  // no worker left in the pool, for one
        delete handle;
        return nullptr;
    }
    return handle;
}

// Why the last start returned null (the live output reports it).
std::string threadError() { return lastThreadError; }

void joinThread(PlatformThread* thread) {
    if (thread == nullptr) return;
    if (thread->thread.joinable()) thread->thread.join();
    delete thread;
}

// In the worker a real sleep; on the page's thread (the stop handshake's short waits) Emscripten
// waits without giving the page back, which the handshake's few milliseconds allow.
void sleepMs(std::uint32_t milliseconds) {
    const bool worker = emscripten_is_main_browser_thread() == 0;
    const std::int64_t before = worker ? nowMicros() : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    if (worker) threadSleepMicros.fetch_add(nowMicros() - before);
}

}  // namespace duskwind
