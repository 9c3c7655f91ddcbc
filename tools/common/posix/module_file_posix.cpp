// Module files over POSIX. The file is opened without blocking (a FIFO with no writer would
// otherwise hold the open for ever) and judged by fstat on the open descriptor, so what is
// judged is what is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/common/messages.h"
#include "tools/common/module_file_platform.h"

namespace duskwind {

struct ModuleFileHandle {
    int descriptor;
};

namespace {

const char* kindReason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO, not a module file (only regular files are read)";
    if (S_ISCHR(mode)) return "is a character device, not a module file";
    if (S_ISBLK(mode)) return "is a block device, not a module file";
    if (S_ISSOCK(mode)) return "is a socket, not a module file";
    return S_ISREG(mode) ? nullptr : "is not a regular file";
}

}  // namespace

ModuleFileHandle* openModuleFile(const char* path, std::uint64_t* size, std::string* reason) {
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        *reason = systemReason(errno);
        return nullptr;
    }
    struct stat status {};
    const char* refusal = nullptr;
    if (::fstat(descriptor, &status) != 0) {
        *reason = systemReason(errno);
    } else if ((refusal = kindReason(status.st_mode)) != nullptr) {
        *reason = refusal;
    } else {
        *size = static_cast<std::uint64_t>(status.st_size);
        return new ModuleFileHandle{descriptor};
    }
    ::close(descriptor);
    return nullptr;
}

bool readModuleBytes(ModuleFileHandle* file, std::uint8_t* into, std::size_t count, std::size_t* got,
                     std::string* reason) {
    *got = 0;
    while (*got < count) {
        const ssize_t now = ::read(file->descriptor, into + *got, count - *got);
        if (now < 0 && errno == EINTR) continue;
        if (now < 0) {
            *reason = systemReason(errno);
            return false;
        }
        if (now == 0) break;
        *got += static_cast<std::size_t>(now);
    }
    return true;
}

void closeModuleFile(ModuleFileHandle* file) {
    ::close(file->descriptor);
    delete file;
}

}  // namespace duskwind
