// Safe output over POSIX: lstat and realpath decide what the path names, mkstemps makes the
// partial file beside the target, renameat2 (RENAME_NOREPLACE) or link puts a new file into
// place without replacing one that appeared meanwhile, and rename replaces a forced one. The
// stop signals are caught only while a partial file exists, and only those not ignored when
// caught; their handler removes it and dies by the signal. Main thread only; the handler
// touches nothing but the armed path.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "tools/common/messages.h"
#include "tools/common/output_file.h"

namespace duskwind {

namespace {

// The partial file the stop signals remove. Filled before it is armed; the handler reads it
// only while armed is set.
std::array<char, PATH_MAX + 1> armedPath{};
volatile sig_atomic_t armed = 0;
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];
bool caught[3] = {};
bool handlersInstalled = false;

void onStopSignal(int number) {
    if (armed) ::unlink(armedPath.data());
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    // Blocked until the handler returns, then delivered with its default action: the process
    // ends as killed by the signal, which a calling shell loop honours.
    ::raise(number);
}

// The stop signals are held off while the partial file is made and armed, and while it is
// renamed and disarmed, so no signal finds a file it does not know of.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int number : stopSignals) sigaddset(&held, number);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void armCleanup(const std::string& path) {
    if (path.size() >= armedPath.size()) return;
    std::memcpy(armedPath.data(), path.c_str(), path.size() + 1);
    armed = 1;
    if (!handlersInstalled) {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // A signal the tool was started with ignored (nohup's SIGHUP, SIGINT for a background
        // job of a script) was meant not to stop it: it stays ignored.
        for (std::size_t i = 0; i < std::size(stopSignals); ++i) {
            ::sigaction(stopSignals[i], nullptr, &previousActions[i]);
            caught[i] = previousActions[i].sa_handler != SIG_IGN;
            if (caught[i]) ::sigaction(stopSignals[i], &action, nullptr);
        }
        handlersInstalled = true;
    }
}

void disarmCleanup() {
    armed = 0;
    if (handlersInstalled) {
        for (std::size_t i = 0; i < std::size(stopSignals); ++i) {
            if (caught[i]) ::sigaction(stopSignals[i], &previousActions[i], nullptr);
        }
        handlersInstalled = false;
    }
}

bool refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return false;
}

bool writeAll(int descriptor, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t now = ::write(descriptor, from, count);
        if (now < 0 && errno == EINTR) continue;
        if (now < 0) return false;
        from += now;
        count -= static_cast<std::size_t>(now);
    }
    return true;
}

// New files get the mode the user's umask gives any new file; mkstemps made it 0600.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An unnamed file for a writer that seeks on an output that cannot: removed from its folder at
// once, so nothing is left behind whatever ends the tool.
bool openSpool(OutputFile* file, std::string* reason) {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
    std::string name = std::string(folder) + "/duskwind-spool.XXXXXX";
    const int spool = ::mkstemp(name.data());
    if (spool < 0) return refuse(reason, std::string("cannot make a spool file in ") + folder + ": " + systemReason(errno));
    ::unlink(name.c_str());
    file->destination = file->descriptor;
    file->descriptor = spool;
    file->seekable = true;
    file->base = 0;
    file->spoolFolder = folder;
    return true;
}

// A device, FIFO or standard output: written where it stands. It can seek when lseek works
// and it is not in append mode (where every write goes to the end whatever the offset).
bool beginStreaming(OutputFile* file, int descriptor, const OutputRequest& request, std::string* reason) {
    file->descriptor = descriptor;
    const off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (offset >= 0 && flags >= 0 && (flags & O_APPEND) == 0) {
        file->seekable = true;
        file->base = offset;
        return true;
    }
    return !request.seekable || openSpool(file, reason);
}

bool openStandardOutput(OutputFile* file, const OutputRequest& request, std::string* reason) {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0) return refuse(reason, systemReason(errno));
    if (::isatty(STDOUT_FILENO)) {
        return refuse(reason, "standard output is a terminal: redirect it to a file or a program");
    }
    file->kind = OutputKind::standardOutput;
    return beginStreaming(file, STDOUT_FILENO, request, reason);
}

// A character device or a FIFO, opened for writing without truncating or creating; a FIFO's
// open waits for its reader, as a shell's redirection would.
bool openThrough(OutputFile* file, OutputKind kind, const OutputRequest& request, std::string* reason) {
    const int descriptor = ::open(file->target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return refuse(reason, "cannot be written: " + systemReason(errno));
    if (::isatty(descriptor)) {
        ::close(descriptor);
        return refuse(reason, "is a terminal: audio is not written to one");
    }
    file->kind = kind;
    if (!beginStreaming(file, descriptor, request, reason)) {
        ::close(descriptor);
        file->descriptor = -1;
        return false;
    }
    return true;
}

// The name mkstemps fills in: the target's plus ".XXXXXX.partial", with the target's own name
// cut short (at a character's start, so that a UTF-8 name stays valid) where the whole would
// pass the folder's limit on a name.
std::string partialTemplate(const std::string& target) {
    static const std::string suffix = ".XXXXXX.partial";
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = target.substr(folder.size());
    long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (most <= 0) most = NAME_MAX;
    const auto room = static_cast<std::size_t>(most) > suffix.size() ? static_cast<std::size_t>(most) - suffix.size() : 1;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) --cut;
        name.resize(cut);
    }
    return folder + name + suffix;
}

// The partial file beside the target. Replacing, it takes the old file's mode, and its owner
// and group where the system allows (a user may give a file only to a group of their own).
bool openPartial(OutputFile* file, const struct stat* old, bool forced, std::string* reason) {
    std::string name = partialTemplate(file->target);
    StopSignalsHeld held;
    const int descriptor = ::mkstemps(name.data(), 8);
    if (descriptor < 0) {
        const int error = errno;
        if (error == EEXIST || error == EINVAL) {
            return refuse(reason, "cannot be written: no temporary name is free in " + folderOf(file->target));
        }
        return refuse(reason, "cannot be written: " + systemReason(error));
    }
    file->forced = forced;
    if (old != nullptr) {
        if (::fchown(descriptor, old->st_uid, old->st_gid) != 0) {
            [[maybe_unused]] int ignored = ::fchown(descriptor, static_cast<uid_t>(-1), old->st_gid);
        }
        ::fchmod(descriptor, old->st_mode & 07777);
    } else {
        ::fchmod(descriptor, newFileMode());
    }
    file->kind = old != nullptr ? OutputKind::replacedFile : OutputKind::newFile;
    file->descriptor = descriptor;
    file->partialPath = name;
    file->seekable = true;
    armCleanup(name);
    return true;
}

// Puts a new file into place only if nothing took the name meanwhile. renameat2 does that in
// one step where the file system supports it; elsewhere a hard link does the same.
bool placeNewFile(const OutputFile& file, std::string* reason) {
    if (::renameat2(AT_FDCWD, file.partialPath.c_str(), AT_FDCWD, file.target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        if (::link(file.partialPath.c_str(), file.target.c_str()) == 0) {
            ::unlink(file.partialPath.c_str());
            return true;
        }
        error = errno;
    }
    if (error == EEXIST) {
        return refuse(reason, "appeared while the output was written; it was left as it is (--force replaces it)");
    }
    return refuse(reason, "cannot be written: " + systemReason(error));
}

bool copySpool(OutputFile* file, std::string* reason) {
    if (::lseek(file->descriptor, 0, SEEK_SET) != 0) return refuse(reason, systemReason(errno));
    std::array<char, 1 << 16> chunk;
    for (;;) {
        const ssize_t got = ::read(file->descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refuse(reason, systemReason(errno));
        if (got == 0) return true;
        if (!writeAll(file->destination, chunk.data(), static_cast<std::size_t>(got))) {
            return refuse(reason, systemReason(errno));
        }
    }
}

void closeDescriptors(OutputFile* file) {
    if (file->descriptor >= 0 && file->descriptor != STDOUT_FILENO) ::close(file->descriptor);
    if (file->destination >= 0 && file->destination != STDOUT_FILENO) ::close(file->destination);
    file->descriptor = -1;
    file->destination = -1;
}

}  // namespace

bool openOutput(const char* path, const OutputRequest& request, OutputFile* file, std::string* reason) {
    *file = OutputFile{};
    file->path = path;
    if (std::strcmp(path, "-") == 0) return openStandardOutput(file, request, reason);
    file->target = path;

    struct stat status {};
    if (::lstat(path, &status) != 0) {
        if (errno != ENOENT) return refuse(reason, "cannot be written: " + systemReason(errno));
        return openPartial(file, nullptr, request.force, reason);
    }
    if (S_ISLNK(status.st_mode)) {
        if (::stat(path, &status) != 0) {
            if (errno == ENOENT) return refuse(reason, "is a symbolic link to a file that does not exist");
            return refuse(reason, "cannot be written: " + systemReason(errno));
        }
        // A regular file is replaced beside where it really is. Anything else is opened through
        // the link itself: /dev/stdout and /dev/fd/N lead to a pipe no path names.
        if (S_ISREG(status.st_mode)) {
            char* resolved = ::realpath(path, nullptr);
            if (resolved == nullptr) return refuse(reason, "cannot be written: " + systemReason(errno));
            file->target = resolved;
            std::free(resolved);
        }
    }
    if (S_ISDIR(status.st_mode)) return refuse(reason, "is a directory");
    if (S_ISBLK(status.st_mode)) return refuse(reason, "is a block device: output is never written onto one");
    if (S_ISSOCK(status.st_mode)) return refuse(reason, "is a socket");
    if (request.regularOnly && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
        // Checked before anything is opened: opening a FIFO waits for a reader.
        return refuse(reason, std::string("is ") + (S_ISFIFO(status.st_mode) ? "a FIFO" : "a device") +
                                  ", not a regular file");
    }
    if (S_ISCHR(status.st_mode)) return openThrough(file, OutputKind::device, request, reason);
    if (S_ISFIFO(status.st_mode)) return openThrough(file, OutputKind::fifo, request, reason);
    if (!S_ISREG(status.st_mode)) return refuse(reason, "is not a regular file");
    if (!request.force) return refuse(reason, "already exists (--force replaces it)");
    return openPartial(file, &status, true, reason);
}

bool writeOutput(OutputFile* file, const void* bytes, std::size_t count) {
    if (!writeAll(file->descriptor, bytes, count)) {
        // A spool that fails is the temporary folder's fault, not the pipe's.
        file->failure = file->destination >= 0
                            ? "the spool file in " + file->spoolFolder + " (TMPDIR) cannot be written: " + systemReason(errno)
                            : systemReason(errno);
        return false;
    }
    file->position += static_cast<std::int64_t>(count);
    if (file->position > file->length) file->length = file->position;
    return true;
}

bool seekOutput(OutputFile* file, std::int64_t position) {
    if (position == file->position) return true;
    if (!file->seekable || position < 0) {
        file->failure = "the output cannot seek";
        return false;
    }
    if (::lseek(file->descriptor, static_cast<off_t>(file->base + position), SEEK_SET) < 0) {
        file->failure = systemReason(errno);
        return false;
    }
    file->position = position;
    return true;
}

bool commitOutput(OutputFile* file, std::string* reason) {
    bool ok = file->destination < 0 || copySpool(file, reason);
    if (ok && !file->partialPath.empty() && ::fsync(file->descriptor) != 0) {
        ok = refuse(reason, "cannot be written: " + systemReason(errno));
    }
    if (file->descriptor >= 0 && file->descriptor != STDOUT_FILENO) {
        const int closed = ::close(file->descriptor);
        file->descriptor = -1;
        if (ok && closed != 0) ok = refuse(reason, "cannot be written: " + systemReason(errno));
    }
    closeDescriptors(file);
    if (file->partialPath.empty()) return ok;

    StopSignalsHeld held;
    if (ok) {
        // Forced, whatever appeared meanwhile is replaced as the existing file would have been.
        if (file->kind == OutputKind::newFile && !file->forced) {
            ok = placeNewFile(*file, reason);
        } else if (::rename(file->partialPath.c_str(), file->target.c_str()) != 0) {
            ok = refuse(reason, "cannot be replaced: " + systemReason(errno));
        }
    }
    if (!ok) ::unlink(file->partialPath.c_str());
    disarmCleanup();
    file->partialPath.clear();
    return ok;
}

bool outputSpools() { return true; }

bool outputIsStream(const char* path) {
    struct stat status {};
    if (std::strcmp(path, "-") == 0) return true;
    return ::stat(path, &status) == 0 && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}

void abandonOutput(OutputFile* file) {
    closeDescriptors(file);
    if (!file->partialPath.empty()) {
        StopSignalsHeld held;
        ::unlink(file->partialPath.c_str());
        disarmCleanup();
        file->partialPath.clear();
    }
}

}  // namespace duskwind
