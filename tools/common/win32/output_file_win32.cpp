// Safe output on Windows with the same rules where the system has the same things: a new file is
// written beside its path and moved into place by MoveFileEx without replacing one that appeared
// meanwhile (unless forced), a forced replacement moves over the old file, NUL is written through, and "-" is
// standard output in binary mode. Windows has no FIFOs, and symbolic links are followed by the
// system. A pipe cannot seek and there is no spool here: a format that seeks back is refused on
// one. Ctrl-C and Ctrl-Break remove the partial file (the runtime runs the handler on a thread
// of its own) and end the tool with 130.
#include <fcntl.h>
#include <io.h>
#include <csignal>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tools/common/messages.h"
#include "tools/common/output_file.h"

namespace duskwind {

namespace {

std::mutex armedLock;
std::string armedPath;

// The partial file is open with delete sharing (see openPartial), so deleting it while the main
// thread still writes succeeds: the system removes it when the tool's handle closes at its end.
void onStopSignal(int) {
    {
        std::lock_guard<std::mutex> held(armedLock);
        if (!armedPath.empty()) DeleteFileA(armedPath.c_str());
    }
    std::_Exit(130);
}

void arm(const std::string& path) {
    std::lock_guard<std::mutex> held(armedLock);
    armedPath = path;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGBREAK, onStopSignal);
}

void disarm() {
    std::lock_guard<std::mutex> held(armedLock);
    armedPath.clear();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGBREAK, SIG_DFL);
}

bool refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return false;
}

std::string windowsReason(DWORD error) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return reason.empty() ? "system error " + std::to_string(error) : reason;
}

// The reason for a failed CreateFile in the runtime's words, as _open would have given it for the
// usual errors, so that the tools say the same on every open; the system's text for the rest.
std::string createReason(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return systemReason(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: return systemReason(EACCES);
    case ERROR_DISK_FULL: return systemReason(ENOSPC);
    case ERROR_TOO_MANY_OPEN_FILES: return systemReason(EMFILE);
    default: return windowsReason(error);
    }
}

bool isNullDevice(const char* path) { return _stricmp(path, "NUL") == 0 || _stricmp(path, "\\\\.\\NUL") == 0; }

bool beginStreaming(OutputFile* file, int descriptor, const OutputRequest& request, std::string* reason) {
    file->descriptor = descriptor;
    const bool pipe = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) == FILE_TYPE_PIPE;
    const long long offset = pipe ? -1 : _lseeki64(descriptor, 0, SEEK_CUR);
    if (offset >= 0) {
        file->seekable = true;
        file->base = offset;
        return true;
    }
    if (request.seekable) return refuse(reason, "is a pipe, and this format cannot be streamed here: give a file");
    return true;
}

// The target with its own name cut short, where needed, so that the suffix still fits the 255
// characters a name may have (cut at a character's start, so that a UTF-8 name stays valid).
std::string shortenedForSuffix(const std::string& target, std::size_t suffix) {
    const std::size_t slash = target.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t room = 255 - suffix;
    if (target.size() - start <= room) return target;
    std::size_t cut = start + room;
    while (cut > start + 1 && (static_cast<unsigned char>(target[cut]) & 0xC0u) == 0x80u) --cut;
    return target.substr(0, cut);
}

bool openPartial(OutputFile* file, bool replacing, bool forced, std::string* reason) {
    const unsigned stamp = static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(GetCurrentProcessId() << 16);
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.partial", stamp + attempt);
        const std::string name = shortenedForSuffix(file->target, std::strlen(suffix)) + suffix;
        // Opened with delete sharing, which the runtime's _open does not give, so that a stop
        // signal can delete the file while it is still being written.
        const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return refuse(reason, "cannot be written: " + createReason(error));
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            DeleteFileA(name.c_str());
            return refuse(reason, "cannot be written: " + systemReason(errno));
        }
        file->kind = replacing ? OutputKind::replacedFile : OutputKind::newFile;
        file->forced = forced;
        file->descriptor = descriptor;
        file->partialPath = name;
        file->seekable = true;
        arm(name);
        return true;
    }
    return refuse(reason, "cannot be written: no temporary name is free beside it");
}

}  // namespace

bool openOutput(const char* path, const OutputRequest& request, OutputFile* file, std::string* reason) {
    *file = OutputFile{};
    file->path = path;
    file->target = path;
    if (std::strcmp(path, "-") == 0) {
        if (_isatty(1)) return refuse(reason, "standard output is a terminal: redirect it to a file or a program");
        _setmode(1, _O_BINARY);
        file->kind = OutputKind::standardOutput;
        return beginStreaming(file, 1, request, reason);
    }
    if (isNullDevice(path)) {
        if (request.regularOnly) return refuse(reason, "is a device, not a regular file");
        const int descriptor = _open(path, _O_WRONLY | _O_BINARY);
        if (descriptor < 0) return refuse(reason, "cannot be written: " + systemReason(errno));
        file->kind = OutputKind::device;
        return beginStreaming(file, descriptor, request, reason);
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return refuse(reason, "cannot be written: " + windowsReason(error));
        }
        return openPartial(file, false, request.force, reason);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuse(reason, "is a directory");
    if (!request.force) return refuse(reason, "already exists (--force replaces it)");
    return openPartial(file, true, true, reason);
}

bool writeOutput(OutputFile* file, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const char*>(bytes);
    while (count > 0) {
        const unsigned chunk = count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
        const int written = _write(file->descriptor, from, chunk);
        if (written <= 0) {
            file->failure = systemReason(errno);
            return false;
        }
        from += written;
        count -= static_cast<std::size_t>(written);
        file->position += written;
    }
    if (file->position > file->length) file->length = file->position;
    return true;
}

bool seekOutput(OutputFile* file, std::int64_t position) {
    if (position == file->position) return true;
    if (!file->seekable || position < 0 || _lseeki64(file->descriptor, file->base + position, SEEK_SET) < 0) {
        file->failure = file->seekable ? systemReason(errno) : "the output cannot seek";
        return false;
    }
    file->position = position;
    return true;
}

bool commitOutput(OutputFile* file, std::string* reason) {
    bool ok = true;
    if (file->descriptor >= 0 && file->descriptor != 1) {
        if (!file->partialPath.empty() && _commit(file->descriptor) != 0) {
            ok = refuse(reason, "cannot be written: " + systemReason(errno));
        }
        if (_close(file->descriptor) != 0 && ok) ok = refuse(reason, "cannot be written: " + systemReason(errno));
    }
    file->descriptor = -1;
    if (file->partialPath.empty()) return ok;
    if (ok) {
        // Forced, whatever appeared meanwhile is replaced as the existing file would have been.
        const DWORD flags = file->forced ? MOVEFILE_REPLACE_EXISTING : 0;
        if (!MoveFileExA(file->partialPath.c_str(), file->target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            ok = refuse(reason, error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                                    ? "appeared while the output was written; it was left as it is (--force replaces it)"
                                    : "cannot be written: " + windowsReason(error));
        }
    }
    if (!ok) DeleteFileA(file->partialPath.c_str());
    disarm();
    file->partialPath.clear();
    return ok;
}

bool outputSpools() { return false; }

bool outputIsStream(const char* path) { return std::strcmp(path, "-") == 0 || isNullDevice(path); }

void abandonOutput(OutputFile* file) {
    if (file->descriptor >= 0 && file->descriptor != 1) _close(file->descriptor);
    file->descriptor = -1;
    if (!file->partialPath.empty()) {
        DeleteFileA(file->partialPath.c_str());
        disarm();
        file->partialPath.clear();
    }
}

}  // namespace duskwind
