/*
 * Fills the system call table with the host's own functions and keeps two copies: a constant one,
 * and the writable one that the backend calls through.
 */
#include "host/posix/system_calls.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform::posix {

namespace {

// Failing with ENOSYS where the headers lack the flag has the same effect as a kernel that refuses
// statx.
int RealStatx(int dirfd, const char* path, int flags, unsigned mask, struct statx* info) {
#ifdef AT_STATX_DONT_SYNC
    return ::statx(dirfd, path, flags, mask, info);
#else
    static_cast<void>(dirfd);
    static_cast<void>(path);
    static_cast<void>(flags);
    static_cast<void>(mask);
    static_cast<void>(info);
    errno = ENOSYS;
    return -1;
#endif
}

int RealSyncFileRange(int fd, off_t offset, off_t length, unsigned flags) {
#ifdef SYNC_FILE_RANGE_WRITE
    return ::sync_file_range(fd, offset, length, flags);
#else
    // Starting write-back early is only a hint, so doing nothing counts as success.
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(length);
    static_cast<void>(flags);
    return 0;
#endif
}

// Entries are matched by position, so their order must follow SystemCalls: lstat and stat swapped
// would still compile. open and fcntl are variadic and need a lambda to fit a fixed signature.
constexpr SystemCalls Real{
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::close,
    ::pread,
    ::pwrite,
    ::fstat,
    RealStatx,
    ::ftruncate,
    ::fsync,
    RealSyncFileRange,
    ::fchown,
    ::fchmod,
    [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    ::dup2,
    ::flock,
    ::lstat,
    ::stat,
    ::opendir,
    ::readdir,
    ::closedir,
    ::link,
    ::unlink,
    ::renameat2,
    ::faccessat,
    ::statvfs,
    ::statfs,
    [](int resource, struct rlimit* limit) { return ::getrlimit(resource, limit); },
    ::write,
    ::isatty,
    ::getenv,
    ::posix_spawn,
    ::waitpid,
    ::kill,
};

}  // namespace

const SystemCalls& RealSystemCalls() { return Real; }

// A copy, so replacing an entry here leaves Real intact for restoring.
SystemCalls Calls = Real;

}  // namespace platform::posix
