// Reading a whole file into one zero-terminated block over POSIX (open, fstat, read): the
// platform piece under the file-backed stream source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "music/platform_file.h"

namespace duskwind {

FileBlock readWholeFile(const char* name) {
    if (!name) return {nullptr, 0};
    int file = ::open(name, O_RDONLY | O_CLOEXEC);
    if (file < 0) return {nullptr, 0};
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return {nullptr, 0};
    }
    std::uint64_t fullSize = static_cast<std::uint64_t>(status.st_size);
    auto size = static_cast<std::uint32_t>(fullSize);
    // The size is reported in 32 bits: a file of 4 GiB or more would be read short of its end,
    // and one of 4 GiB - 1 bytes would wrap size + 1 to 0. Both are refused like a short read.
    if (fullSize >= 0xFFFFFFFFull) {
        ::close(file);
        return {nullptr, size};
    }
    auto* block = static_cast<std::uint8_t*>(std::calloc(std::size_t{size} + 1, 1));
    if (!block) {
        ::close(file);
        return {nullptr, size};
    }
    std::uint32_t delivered = 0;
    while (delivered < size) {
        ssize_t got = ::read(file, block + delivered, size - delivered);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        delivered += static_cast<std::uint32_t>(got);
    }
    ::close(file);
    if (delivered != size) {
        std::free(block);
        block = nullptr;
    }
    return {block, size};
}

void releaseFileBlock(std::uint8_t* data) { std::free(data); }

}  // namespace duskwind
