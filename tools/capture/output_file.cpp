// The temporary file and the final rename over POSIX: mkstemp makes a fresh hidden file beside
// the output, and renameat2 with RENAME_NOREPLACE moves it into place without ever replacing a
// file that was not meant to go.
#include "tools/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool checkOutputPath(const std::string& path, bool replace, std::string* error) {
    if (nameOf(path).empty()) {
        *error = "names a folder, not a file";
        return false;
    }
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) {
        return true;  // nothing there yet; whether the folder takes a file shows when it is made
    }
    if (S_ISDIR(status.st_mode)) {
        *error = "is a folder";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = "exists and is not a regular file";
        return false;
    }
    if (!replace) {
        *error = "exists already (--force replaces it once the new capture is complete)";
        return false;
    }
    return true;
}

bool createPendingOutput(PendingOutput* output, const std::string& path, bool replace, std::string* error) {
    output->path = path;
    output->replace = replace;
    const std::string folder = folderOf(path);
    std::string pattern = folder + "/." + nameOf(path) + ".capture-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        *error = "cannot be written in " + folder + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the capture gets the permissions of any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, static_cast<mode_t>(0666 & ~mask));
    close(descriptor);
    output->tempPath = name.data();
    return true;
}

bool commitPendingOutput(PendingOutput* output, std::string* error) {
    const char* from = output->tempPath.c_str();
    const char* to = output->path.c_str();
    int moved = output->replace ? std::rename(from, to) : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL && !output->replace) {
        // A file system without the no-replace rename: a hard link fails the same way on a name
        // that exists.
        moved = link(from, to);
        if (moved == 0) {
            unlink(from);
        }
    }
    if (moved != 0) {
        *error = errno == EEXIST ? std::string("appeared while the capture ran and was kept; the capture is not written")
                                 : std::string("cannot be put in place: ") + std::strerror(errno);
        abandonPendingOutput(output);
        return false;
    }
    output->tempPath.clear();
    return true;
}

void abandonPendingOutput(PendingOutput* output) {
    if (!output->tempPath.empty()) {
        unlink(output->tempPath.c_str());
        output->tempPath.clear();
    }
}
