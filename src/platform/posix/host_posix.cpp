// The POSIX backend: every system call the platform makes on this host.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host.h"

extern char** environ;

namespace platform {

namespace {

int Descriptor(HostFile file) { return static_cast<int>(file); }

int StreamDescriptor(Stream stream) { return stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO; }

FileInfo InfoFromStat(const struct stat& info) {
    FileInfo out;
    out.Device = static_cast<std::uint64_t>(info.st_dev);
    out.Inode = static_cast<std::uint64_t>(info.st_ino);
    out.Size = static_cast<std::int64_t>(info.st_size);
    out.ModifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    out.Permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    out.Links = static_cast<std::uint32_t>(info.st_nlink);
    out.Owner = static_cast<std::uint32_t>(info.st_uid);
    out.Group = static_cast<std::uint32_t>(info.st_gid);
    if (S_ISREG(info.st_mode)) {
        out.Kind = FileKind::Regular;
    } else if (S_ISDIR(info.st_mode)) {
        out.Kind = FileKind::Directory;
    } else if (S_ISLNK(info.st_mode)) {
        out.Kind = FileKind::Link;
    } else if (S_ISFIFO(info.st_mode)) {
        out.Kind = FileKind::Fifo;
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        out.Kind = FileKind::Device;
    } else if (S_ISSOCK(info.st_mode)) {
        out.Kind = FileKind::Socket;
    }
    return out;
}

// What the descriptor is. Cached: what the client holds already (on a
// network file system, what the open brought), without asking the server
// again; the file and its kind are the descriptor's own either way. Where
// statx is refused (an old kernel, a sandbox), fstat answers.
bool DescribeDescriptor(int fd, bool cached, FileInfo& info) {
    struct stat buffer {};
#ifdef AT_STATX_DONT_SYNC
    struct statx x {};
    if (cached && ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &x) == 0) {
        buffer.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
        buffer.st_ino = static_cast<ino_t>(x.stx_ino);
        buffer.st_size = static_cast<off_t>(x.stx_size);
        buffer.st_mtim.tv_sec = static_cast<time_t>(x.stx_mtime.tv_sec);
        buffer.st_mtim.tv_nsec = static_cast<long>(x.stx_mtime.tv_nsec);
        buffer.st_mode = x.stx_mode;
        buffer.st_nlink = static_cast<nlink_t>(x.stx_nlink);
        buffer.st_uid = x.stx_uid;
        buffer.st_gid = x.stx_gid;
        info = InfoFromStat(buffer);
        return true;
    }
#else
    static_cast<void>(cached);
#endif
    if (::fstat(fd, &buffer) != 0) return false;
    info = InfoFromStat(buffer);
    return true;
}

// The words of a DOS command tail, split at blanks and tabs, after the
// program's own path as argument 0. The tail is cut at 255 characters.
class ArgumentList {
public:
    ArgumentList(const char* program, const char* tail) {
        const std::size_t length = std::min(std::strlen(tail), TailCapacity);
        std::memcpy(tail_, tail, length);
        tail_[length] = '\0';
        argv_[count_++] = const_cast<char*>(program);
        for (std::size_t i = 0; i < length;) {
            if (IsBlank(tail_[i])) {
                tail_[i++] = '\0';
                continue;
            }
            argv_[count_++] = &tail_[i];
            while (i < length && !IsBlank(tail_[i])) ++i;
        }
        argv_[count_] = nullptr;
    }
    char* const* Argv() { return argv_; }

private:
    static constexpr std::size_t TailCapacity = 255;
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    char tail_[TailCapacity + 1];
    // Words are separated by at least one blank, so a tail holds at most this many.
    char* argv_[TailCapacity / 2 + 3];
    std::size_t count_ = 0;
};

}  // namespace

HostFile HostSystem::OpenFile(const char* path, const OpenRequest& request, FileInfo& info) {
    int flags = request.Read && request.Write ? O_RDWR : request.Write ? O_WRONLY : O_RDONLY;
    if (request.CreateNew) flags |= O_CREAT | O_EXCL;
    // POSIX has no sharing modes: the sharing bits are accepted and not enforced.
    int fd;
    do {
        fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(request.Permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastError(errno);
        return NoFile;
    }
    if (!DescribeDescriptor(fd, request.CachedInfo, info)) {
        SetLastError(errno);
        ::close(fd);
        return NoFile;
    }
    return fd;
}

bool HostSystem::CloseFile(HostFile file) {
    // The descriptor is gone whatever close answers; EINTR is no failure.
    if (::close(Descriptor(file)) == 0 || errno == EINTR) return true;
    SetLastError(errno);
    return false;
}

long long HostSystem::ReadAt(HostFile file, void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do {
        n = ::pread(Descriptor(file), buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) SetLastError(errno);
    return n;
}

long long HostSystem::WriteAt(HostFile file, const void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do {
        n = ::pwrite(Descriptor(file), buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) SetLastError(errno);
    return n;
}

bool HostSystem::DescribeFile(HostFile file, FileInfo& info) {
    if (DescribeDescriptor(Descriptor(file), false, info)) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::SetFileSize(HostFile file, std::int64_t size) {
    if (::ftruncate(Descriptor(file), static_cast<off_t>(size)) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::FlushFile(HostFile file) {
    if (::fsync(Descriptor(file)) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::StartWriteBack(HostFile file, std::int64_t offset, std::int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (::sync_file_range(Descriptor(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE) != 0) {
        SetLastError(errno);
        return false;
    }
#else
    static_cast<void>(file);
    static_cast<void>(offset);
    static_cast<void>(length);
#endif
    return true;
}

bool HostSystem::CopyOwnerAndMode(HostFile file, const FileInfo& like) {
    // The owner first: a change of owner may clear bits that the mode then sets.
    if (::geteuid() == 0 &&
        ::fchown(Descriptor(file), static_cast<uid_t>(like.Owner), static_cast<gid_t>(like.Group)) != 0) {
        SetLastError(errno);
        return false;
    }
    if (::fchmod(Descriptor(file), static_cast<mode_t>(like.Permissions)) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

bool HostSystem::LookUp(const char* path, FileInfo& info) {
    struct stat buffer {};
    if (::lstat(path, &buffer) != 0) {
        SetLastError(errno);
        return false;
    }
    info = InfoFromStat(buffer);
    return true;
}

bool HostSystem::LookUpTarget(const char* path, FileInfo& info) {
    struct stat buffer {};
    if (::stat(path, &buffer) != 0) {
        SetLastError(errno);
        return false;
    }
    info = InfoFromStat(buffer);
    return true;
}

bool HostSystem::ListDirectory(const char* directory, void (*visit)(void* context, const char* name), void* context) {
    DIR* dir = ::opendir(directory);
    if (dir == nullptr) {
        SetLastError(errno);
        return false;
    }
    while (const struct dirent* entry = ::readdir(dir)) visit(context, entry->d_name);
    ::closedir(dir);
    return true;
}

bool HostSystem::MakeLink(const char* from, const char* to) {
    if (::link(from, to) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::RemoveFile(const char* path) {
    if (::unlink(path) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::RenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        SetLastError(errno);
        return false;
    }
    // The file system does not take the flag: a new link fails when the target exists.
    if (::link(from, to) != 0) {
        SetLastError(errno);
        return false;
    }
    if (::unlink(from) != 0) {
        SetLastError(errno);
        ::unlink(to);
        return false;
    }
    return true;
}

bool HostSystem::FlushDirectory(const char* directory) {
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    // A file system that cannot sync directories (EINVAL) has nothing to sync.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    if (!synced) SetLastError(errno);
    ::close(fd);
    return synced;
}

bool HostSystem::MayAccess(const char* path, int access) {
    const int mode = ((access & MayRead) != 0 ? R_OK : 0) | ((access & MayWrite) != 0 ? W_OK : 0) |
                     ((access & MayExecute) != 0 ? X_OK : 0);
    if (::faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::FreeBytes(const char* path, std::uint64_t& bytes) {
    struct statvfs info {};
    if (::statvfs(path, &info) != 0) {
        SetLastError(errno);
        return false;
    }
    // Root may fill the blocks kept back from other users too.
    const fsblkcnt_t blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    bytes = static_cast<std::uint64_t>(blocks) * info.f_frsize;
    return true;
}

bool HostSystem::FileSizeLimit(std::uint64_t& bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    bytes = static_cast<std::uint64_t>(limit.rlim_cur);
    return true;
}

DirectoryLock HostSystem::LockDirectory(const char* directory) {
    // flock on the directory itself: nothing is left in it, and the lock goes with the process.
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return DirectoryLock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock::Taken;  // held until the process ends
    const int error = errno;
    ::close(fd);
    SetLastError(error);
    return error == EWOULDBLOCK ? DirectoryLock::HeldByAnother : DirectoryLock::Unavailable;
}

std::uint32_t HostSystem::CurrentUser() { return static_cast<std::uint32_t>(::geteuid()); }

long long HostSystem::WriteStream(Stream stream, const void* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = ::write(StreamDescriptor(stream), buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) SetLastError(errno);
    return n;
}

bool HostSystem::StreamIsTerminal(Stream stream) { return ::isatty(StreamDescriptor(stream)) == 1; }

void HostSystem::FillClosedStreams(bool& outputWasClosed) {
    // A closed reader then shows as a failed write (EPIPE), not as a signal;
    // a write past the file-size limit as one that fails with EFBIG, which
    // is a full disk.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    outputWasClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int nul = ::open("/dev/null", O_RDWR);
        if (nul >= 0 && nul != fd) {
            ::dup2(nul, fd);
            ::close(nul);
        }
        if (fd == STDOUT_FILENO) outputWasClosed = true;
    }
}

const char* HostSystem::Environment(const char* name) { return ::getenv(name); }

bool HostSystem::RunProgram(const char* path, const char* commandTail, ChildEnd& end) {
    ArgumentList arguments(path, commandTail);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, path, nullptr, nullptr, arguments.Argv(), environ);
    if (error != 0) {
        SetLastError(error);
        return false;
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        SetLastError(errno);
        return false;
    }
    if (WIFSIGNALED(status)) {
        end = {false, WTERMSIG(status)};
    } else {
        end = {true, WIFEXITED(status) ? WEXITSTATUS(status) : 0};
    }
    return true;
}

void HostSystem::HoldStopSignals(bool hold) {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, signal);
    ::sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

void HostSystem::SleepMilliseconds(unsigned ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::int64_t HostSystem::Milliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

HostTime HostSystem::TimeOfDay() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000L)};
}

HostDate HostSystem::Date() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

void HostSystem::ExitProcess(int status) { ::_exit(status); }

}  // namespace platform
