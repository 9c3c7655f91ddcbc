// Module files on Windows, through the C runtime: _fstat64 on the open file judges it, and
// there are no FIFOs to block on; a device name (NUL, CON) opens as a character device and is
// refused like one.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "tools/common/messages.h"
#include "tools/common/module_file_platform.h"

namespace duskwind {

struct ModuleFileHandle {
    std::FILE* stream;
};

ModuleFileHandle* openModuleFile(const char* path, std::uint64_t* size, std::string* reason) {
    // The runtime refuses to open a directory with "Permission denied", which would mislead.
    struct _stat64 named {};
    if (_stat64(path, &named) == 0 && (named.st_mode & _S_IFMT) == _S_IFDIR) {
        *reason = "is a directory";
        return nullptr;
    }
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        *reason = systemReason(errno);
        return nullptr;
    }
    struct _stat64 status {};
    if (_fstat64(_fileno(stream), &status) != 0) {
        *reason = systemReason(errno);
    } else if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
        *reason = "is a directory";
    } else if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        *reason = "is a device, not a module file";
    } else {
        *size = static_cast<std::uint64_t>(status.st_size);
        return new ModuleFileHandle{stream};
    }
    std::fclose(stream);
    return nullptr;
}

bool readModuleBytes(ModuleFileHandle* file, std::uint8_t* into, std::size_t count, std::size_t* got,
                     std::string* reason) {
    *got = std::fread(into, 1, count, file->stream);
    if (*got < count && std::ferror(file->stream)) {
        *reason = systemReason(errno);
        return false;
    }
    return true;
}

void closeModuleFile(ModuleFileHandle* file) {
    std::fclose(file->stream);
    delete file;
}

}  // namespace duskwind
