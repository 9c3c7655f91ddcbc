// The streaming thread's platform pieces over Win32: CreateThread at
// THREAD_PRIORITY_TIME_CRITICAL, joining by the thread handle, and Sleep.
#include <windows.h>

#include <new>
#include <string>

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

namespace {

std::string lastError;

// The system's own text for an error code, without its closing line break.
std::string systemMessage(DWORD code) {
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) {
        text[--length] = '\0';
    }
    return length > 0 ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace

PlatformThread* startTimeCriticalThread(int (*procedure)(void*)) {
    if (procedure == nullptr) {
        lastError = "no procedure";
        return nullptr;
    }
    auto* thread = new (std::nothrow) PlatformThread{nullptr, procedure};
    if (thread == nullptr) {
        lastError = "out of memory";
        return nullptr;
    }
    thread->handle = CreateThread(nullptr, 0, runProcedure, thread, 0, nullptr);
    if (thread->handle == nullptr) {
        lastError = systemMessage(GetLastError());
        delete thread;
        return nullptr;
    }
    // A refused priority leaves the thread at normal priority, which still works, only with less
    // margin against the main thread.
    SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
    return thread;
}

std::string threadError() { return lastError; }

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
