// The POSIX backend: every system call the platform makes on this host,
// the file, name, stream and process calls through the table of
// system_calls.h.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/host.h"
#include "host/utf8_names.h"
#include "host/posix/system_calls.h"

extern char** environ;

namespace platform {

namespace {

using posix::Calls;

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
    if (cached && Calls.Statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &x) == 0) {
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
    if (Calls.Fstat(fd, &buffer) != 0) return false;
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

// The signals that stop a run from the keyboard or from outside.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t StopSignalCount = sizeof StopSignals / sizeof StopSignals[0];

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignals) sigaddset(&set, signal);
    return set;
}

bool stopSignalsHeld = false;
// What each stop signal did before the hold, and whether the hold catches it
// (one the process was started with ignored stays ignored).
struct sigaction dispositionBefore[StopSignalCount];
bool caughtInHold[StopSignalCount];

void NoteStopSignal(int signal) {
    int none = 0;
    (void)NotedStopSignal.compare_exchange_strong(none, signal);
}

// The descriptor that holds the directory lock; the programs the tool
// starts inherit it.
int lockDescriptor = -1;

// A started program that is stopped (SIGTTIN or SIGTTOU for touching the
// terminal it is not in the foreground of, or from outside) is continued,
// since nothing else will; one that stops again every time cannot get on,
// and after this many continues it is ended.
constexpr int ContinuesGiven = 5;

timespec Later(const timespec& from, unsigned ms) {
    timespec at = from;
    at.tv_sec += static_cast<time_t>(ms / 1000);
    at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

// The time from now until the deadline; false when it has passed.
bool TimeLeft(const timespec& deadline, timespec& left) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
        left.tv_sec -= 1;
        left.tv_nsec += 1000000000L;
    }
    return left.tv_sec > 0 || (left.tv_sec == 0 && left.tv_nsec > 0);
}

}  // namespace

HostFile HostSystem::OpenFile(const char* path, const OpenRequest& request, FileInfo& info) {
    int flags = request.Read && request.Write ? O_RDWR : request.Write ? O_WRONLY : O_RDONLY;
    if (request.CreateNew) flags |= O_CREAT | O_EXCL;
    if (!request.FollowLinks) flags |= O_NOFOLLOW;
    if (request.Uncached && !request.Write && !request.CreateNew) flags |= O_DIRECT;
    // POSIX has no sharing modes: the sharing bits are accepted and not enforced.
    int fd;
    do {
        fd = Calls.Open(path, flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(request.Permissions));
        // A file system that cannot read past its cache refuses the flag.
        if (fd < 0 && errno == EINVAL && (flags & O_DIRECT) != 0) {
            flags &= ~O_DIRECT;
            errno = EINTR;
        }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastError(errno);
        return NoFile;
    }
    if (!DescribeDescriptor(fd, request.CachedInfo, info)) {
        SetLastError(errno);
        Calls.Close(fd);
        return NoFile;
    }
    // A created file gets its bits whatever the umask took away: a mode the
    // program chose, never one that leaves its own file unwritable.
    const auto permissions = static_cast<mode_t>(request.Permissions & 07777);
    if (request.CreateNew && (info.Permissions & 07777) != permissions) {
        if (Calls.Fchmod(fd, permissions) != 0) {
            const int error = errno;
            Calls.Close(fd);
            (void)Calls.Unlink(path);
            SetLastError(error);
            return NoFile;
        }
        info.Permissions = permissions;
    }
    return fd;
}

bool HostSystem::CloseFile(HostFile file) {
    // The descriptor is gone whatever close answers; EINTR is no failure.
    if (Calls.Close(Descriptor(file)) == 0 || errno == EINTR) return true;
    SetLastError(errno);
    return false;
}

long long HostSystem::ReadAt(HostFile file, void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do {
        n = Calls.Pread(Descriptor(file), buffer, count, static_cast<off_t>(offset));
        // A read past the cache that wants aligned buffers (a file system
        // that passes it on to a disk) is made through the cache instead.
        if (n < 0 && errno == EINVAL) {
            const int status = Calls.Fcntl(Descriptor(file), F_GETFL, 0);
            if (status >= 0 && (status & O_DIRECT) != 0 &&
                Calls.Fcntl(Descriptor(file), F_SETFL, status & ~O_DIRECT) == 0) {
                errno = EINTR;
            }
        }
    } while (n < 0 && errno == EINTR);
    if (n < 0) SetLastError(errno);
    return n;
}

long long HostSystem::WriteAt(HostFile file, const void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do {
        n = Calls.Pwrite(Descriptor(file), buffer, count, static_cast<off_t>(offset));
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
    if (Calls.Ftruncate(Descriptor(file), static_cast<off_t>(size)) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::FlushFile(HostFile file) {
    if (Calls.Fsync(Descriptor(file)) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::StartWriteBack(HostFile file, std::int64_t offset, std::int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (Calls.SyncFileRange(Descriptor(file), static_cast<off_t>(offset), static_cast<off_t>(length),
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
        Calls.Fchown(Descriptor(file), static_cast<uid_t>(like.Owner), static_cast<gid_t>(like.Group)) != 0) {
        SetLastError(errno);
        return false;
    }
    if (Calls.Fchmod(Descriptor(file), static_cast<mode_t>(like.Permissions)) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

bool HostSystem::LookUp(const char* path, FileInfo& info) {
    struct stat buffer {};
    if (Calls.Lstat(path, &buffer) != 0) {
        SetLastError(errno);
        return false;
    }
    info = InfoFromStat(buffer);
    return true;
}

bool HostSystem::LookUpTarget(const char* path, FileInfo& info) {
    struct stat buffer {};
    if (Calls.Stat(path, &buffer) != 0) {
        SetLastError(errno);
        return false;
    }
    info = InfoFromStat(buffer);
    return true;
}

bool HostSystem::ListDirectory(const char* directory, void (*visit)(void* context, const char* name), void* context) {
    DIR* dir = Calls.Opendir(directory);
    if (dir == nullptr) {
        SetLastError(errno);
        return false;
    }
    while (const struct dirent* entry = Calls.Readdir(dir)) visit(context, entry->d_name);
    Calls.Closedir(dir);
    return true;
}

bool HostSystem::MakeLink(const char* from, const char* to) {
    if (Calls.Link(from, to) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::RemoveFile(const char* path) {
    if (Calls.Unlink(path) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::RenameNoReplace(const char* from, const char* to) {
    if (Calls.Renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        SetLastError(errno);
        return false;
    }
    // The file system does not take the flag: a new link fails when the target exists.
    if (Calls.Link(from, to) != 0) {
        const int error = errno;
        if (ErrorMeaning(error) != HostFailure::NoHardLinks) {
            SetLastError(error);
            return false;
        }
        // Nor does it make links (an SMB share): a plain rename once the
        // target is seen to be free. A file made under the new name between
        // the look and the rename would be replaced rather than refused;
        // such a file system offers nothing closer.
        struct stat target {};
        if (Calls.Lstat(to, &target) == 0) {
            SetLastError(EEXIST);
            return false;
        }
        if (errno != ENOENT) {
            SetLastError(errno);
            return false;
        }
        if (Calls.Renameat2(AT_FDCWD, from, AT_FDCWD, to, 0) != 0) {
            SetLastError(errno);
            return false;
        }
        return true;
    }
    if (Calls.Unlink(from) != 0) {
        SetLastError(errno);
        Calls.Unlink(to);
        return false;
    }
    return true;
}

bool HostSystem::FlushDirectory(const char* directory) {
    const int fd = Calls.Open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    // A file system that cannot sync directories (EINVAL) has nothing to sync.
    const bool synced = Calls.Fsync(fd) == 0 || errno == EINVAL;
    if (!synced) SetLastError(errno);
    Calls.Close(fd);
    return synced;
}

bool HostSystem::MayAccess(const char* path, int access) {
    const int mode = ((access & MayRead) != 0 ? R_OK : 0) | ((access & MayWrite) != 0 ? W_OK : 0) |
                     ((access & MayExecute) != 0 ? X_OK : 0);
    if (Calls.Faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0) return true;
    SetLastError(errno);
    return false;
}

bool HostSystem::FreeBytes(const char* path, std::uint64_t& bytes) {
    struct statvfs info {};
    if (Calls.Statvfs(path, &info) != 0) {
        SetLastError(errno);
        return false;
    }
    // A file system of no blocks at all reports no sizes: its room is unknown, not nil.
    if (info.f_blocks == 0) {
        SetLastError(ENOSYS);
        return false;
    }
    // Root may fill the blocks kept back from other users too.
    const fsblkcnt_t blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    bytes = static_cast<std::uint64_t>(blocks) * info.f_frsize;
    return true;
}

namespace {

// The magic numbers statfs gives the file systems that matter here.
constexpr long SmbMagic = 0x517B;
constexpr long CifsMagic = static_cast<long>(0xFF534D42);
constexpr long Smb2Magic = static_cast<long>(0xFE534D42);
constexpr long FuseMagic = 0x65735546;

// Whether the FUSE file system mounted as device `device` serves an SMB
// share (its type in /proc/self/mountinfo names it, e.g. "fuse.smbnetfs").
// Each line reads "ID PARENT MAJOR:MINOR ROOT MOUNT OPTIONS... - TYPE SOURCE ...".
bool FuseServesSmb(dev_t device) {
    const int fd = Calls.Open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, " %u:%u ", major(device), minor(device));
    char chunk[4096];
    char line[4096];  // a longer line is cut; its start holds what is looked for
    std::size_t used = 0;
    bool found = false;
    bool smb = false;
    off_t offset = 0;
    for (ssize_t got = 0; !found && (got = Calls.Pread(fd, chunk, sizeof chunk, offset)) > 0; offset += got) {
        for (ssize_t i = 0; i < got && !found; ++i) {
            if (chunk[i] != '\n') {
                if (used + 1 < sizeof line) line[used++] = chunk[i];
                continue;
            }
            line[used] = '\0';
            used = 0;
            const char* type = std::strstr(line, wanted) != nullptr ? std::strstr(line, " - ") : nullptr;
            if (type == nullptr) continue;
            found = true;
            const std::string_view name(type + 3, std::strcspn(type + 3, " "));
            smb = name.find("smb") != std::string_view::npos || name.find("cifs") != std::string_view::npos;
        }
    }
    Calls.Close(fd);
    return smb;
}

}  // namespace

FileSystemTraits HostSystem::DescribeFileSystem(const char* directory) {
    FileSystemTraits traits;
    struct statfs info {};
    if (Calls.Statfs(directory, &info) != 0) return traits;
    const long type = static_cast<long>(info.f_type);
    if (type == SmbMagic || type == CifsMagic || type == Smb2Magic) traits.OpenFilesKeepTheirNames = true;
    if (type == FuseMagic) {
        // FUSE numbers files itself unless its server passes on its own
        // numbers (use_ino), which nothing outside it can see: a FUSE
        // file system is taken for one whose numbers may change.
        traits.NumbersMayChange = true;
        // FUSE drops a file's cached data at every open unless the server
        // keeps it (kernel_cache), which is not seen from here either.
        traits.OpensDropCachedData = true;
        struct stat where {};
        if (Calls.Stat(directory, &where) == 0 && FuseServesSmb(where.st_dev)) traits.OpenFilesKeepTheirNames = true;
    }
    return traits;
}

bool HostSystem::FileSizeLimit(std::uint64_t& bytes) {
    struct rlimit limit {};
    if (Calls.Getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    bytes = static_cast<std::uint64_t>(limit.rlim_cur);
    return true;
}

DirectoryLock HostSystem::LockDirectory(const char* directory) {
    // flock on the directory itself: nothing is left in it, and the lock goes with the process.
    const int fd = Calls.Open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(errno);
        return DirectoryLock::Unavailable;
    }
    if (Calls.Flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockDescriptor = fd;
        return DirectoryLock::Taken;  // held until the process ends, and the programs it starts
    }
    const int error = errno;
    Calls.Close(fd);
    SetLastError(error);
    return error == EWOULDBLOCK ? DirectoryLock::HeldByAnother : DirectoryLock::Unavailable;
}

std::uint32_t HostSystem::CurrentUser() { return static_cast<std::uint32_t>(::geteuid()); }

long long HostSystem::WriteStream(Stream stream, const void* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = Calls.Write(StreamDescriptor(stream), buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) SetLastError(errno);
    return n;
}

bool HostSystem::StreamIsTerminal(Stream stream) { return Calls.Isatty(StreamDescriptor(stream)) == 1; }

void HostSystem::FillClosedStreams(bool& outputWasClosed) {
    // A closed reader then shows as a failed write (EPIPE), not as a signal;
    // a write past the file-size limit as one that fails with EFBIG, which
    // is a full disk.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    outputWasClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (Calls.Fcntl(fd, F_GETFD, 0) >= 0 || errno != EBADF) continue;
        const int nul = Calls.Open("/dev/null", O_RDWR, 0);
        if (nul >= 0 && nul != fd) {
            Calls.Dup2(nul, fd);
            Calls.Close(nul);
        }
        if (fd == STDOUT_FILENO) outputWasClosed = true;
    }
}

const char* HostSystem::Environment(const char* name) { return Calls.Getenv(name); }

bool HostSystem::RunProgram(const char* path, const char* commandTail, ChildEnd& end) {
    ArgumentList arguments(path, commandTail);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: no signal that the terminal sends its
    // foreground group (Ctrl-C, Ctrl-\, a hang-up), nor one sent to the
    // tool's group, reaches it. While the tool holds the stop signals, they
    // are blocked in it as well, for a program that keeps its mask.
    sigset_t mask;
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    if (stopSignalsHeld) {
        for (const int signal : StopSignals) sigaddset(&mask, signal);
    }
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Outside the foreground group, touching the terminal would stop it: it
    // inherits SIGTTIN and SIGTTOU ignored, so such a read fails and such a
    // write is made.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction ttin {};
    struct sigaction ttou {};
    ::sigaction(SIGTTIN, &ignore, &ttin);
    ::sigaction(SIGTTOU, &ignore, &ttou);
    if (lockDescriptor >= 0) Calls.Fcntl(lockDescriptor, F_SETFD, 0);
    pid_t child = 0;
    const int error = Calls.PosixSpawn(&child, path, nullptr, &attributes, arguments.Argv(), environ);
    if (lockDescriptor >= 0) Calls.Fcntl(lockDescriptor, F_SETFD, FD_CLOEXEC);
    ::sigaction(SIGTTIN, &ttin, nullptr);
    ::sigaction(SIGTTOU, &ttou, nullptr);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        SetLastError(error);
        return false;
    }
    int status = 0;
    int continues = 0;
    for (;;) {
        const pid_t waited = Calls.Waitpid(child, &status, WUNTRACED);
        if (waited < 0 && errno == EINTR) continue;
        if (waited < 0) {
            SetLastError(errno);
            return false;
        }
        if (!WIFSTOPPED(status)) break;
        Calls.Kill(child, ++continues <= ContinuesGiven ? SIGCONT : SIGKILL);
    }
    if (WIFSIGNALED(status)) {
        end = {false, WTERMSIG(status)};
    } else {
        end = {true, WIFEXITED(status) ? WEXITSTATUS(status) : 0};
    }
    return true;
}

void HostSystem::HoldStopSignals(bool hold) {
    if (hold == stopSignalsHeld) return;
    stopSignalsHeld = hold;
    const sigset_t stops = StopSignalSet();
    if (hold) {
        struct sigaction note {};
        note.sa_handler = &NoteStopSignal;
        note.sa_mask = stops;
        note.sa_flags = SA_RESTART;  // every other call goes on as before
        for (std::size_t i = 0; i < StopSignalCount; ++i) {
            ::sigaction(StopSignals[i], nullptr, &dispositionBefore[i]);
            caughtInHold[i] = dispositionBefore[i].sa_handler != SIG_IGN;
            if (caughtInHold[i]) ::sigaction(StopSignals[i], &note, nullptr);
        }
        // One the process was started with blocked is caught as well.
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
        return;
    }
    for (std::size_t i = 0; i < StopSignalCount; ++i) {
        if (caughtInHold[i]) ::sigaction(StopSignals[i], &dispositionBefore[i], nullptr);
    }
    const int noted = NotedStopSignal.load();
    if (noted == 0) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(noted, &fallback, nullptr);
    ::raise(noted);
}

void HostSystem::SleepMilliseconds(unsigned ms) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const timespec deadline = Later(start, ms);
    if (!stopSignalsHeld) {
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
        return;
    }
    // Held, a stop signal is waited for with the time: it ends the sleep
    // at once, also when it comes just before the wait begins.
    const sigset_t stops = StopSignalSet();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    timespec left{};
    while (NotedStopSignal.load() == 0 && TimeLeft(deadline, left)) {
        const int signal = ::sigtimedwait(&stops, nullptr, &left);
        if (signal > 0) NoteStopSignal(signal);
        if (signal < 0 && errno != EINTR) break;  // EAGAIN: the time is up
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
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

// The arguments are the bytes given, UTF-8 in a UTF-8 locale.
void UseUtf8Arguments(int&, char**&) {}

std::filesystem::path Utf8Path(std::string_view name) { return std::filesystem::path(name); }

std::string Utf8Name(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenUtf8File(const char* name, const char* mode) { return std::fopen(name, mode); }

}  // namespace platform
