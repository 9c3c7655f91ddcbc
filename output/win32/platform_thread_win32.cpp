// The streaming thread's platform pieces over Win32: CreateThread at
// THREAD_PRIORITY_TIME_CRITICAL, joining by the thread handle, and Sleep.
#include <windows.h>

#include <new>

#include "output/platform_thread.h"

namespace duskwind {

struct PlatformThread {
    HANDLE handle;
    int (*procedure)(void*);
};

namespace {

DWORD WINAPI runProcedure(LPVOID parameter) {
    const auto* thread = static_cast<const PlatformThread*>(parameter);
    return static_cast<DWORD>(thread->procedure(nullptr));
}

}  // namespace

PlatformThread* startTimeCriticalThread(int (*procedure)(void*)) {
    if (procedure == nullptr) {
        return nullptr;
    }
    auto* thread = new (std::nothrow) PlatformThread{nullptr, procedure};
    if (thread == nullptr) {
        return nullptr;
    }
    thread->handle = CreateThread(nullptr, 0, runProcedure, thread, 0, nullptr);
    if (thread->handle == nullptr) {
        delete thread;
        return nullptr;
    }
    // A refused priority leaves the thread at normal priority, which still works, only with less
    // margin against the main thread.
    SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
    return thread;
}

void joinThread(PlatformThread* thread) {
    if (thread == nullptr) {
        return;
    }
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

void sleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace duskwind
