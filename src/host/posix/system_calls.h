#pragma once
// The system calls the POSIX backend makes on files, names, the standard
// streams and child processes, each through a named entry of one table.
// Every entry starts as the real call; a test replaces a few by name to make
// the Nth pread fail with EINTR, a pwrite come up short or renameat2 refuse
// its flag, below the HostSystem interface. Signal dispositions and masks,
// clocks, sleeps and the user id stay direct calls.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace platform::posix {

struct SystemCalls {
    // Files.
    int (*Open)(const char* path, int flags, mode_t mode);
    int (*Close)(int fd);
    ssize_t (*Pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*Pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*Fstat)(int fd, struct stat* info);
    // statx of the descriptor itself (an empty path and AT_EMPTY_PATH).
    int (*Statx)(int dirfd, const char* path, int flags, unsigned mask, struct statx* info);
    int (*Ftruncate)(int fd, off_t size);
    int (*Fsync)(int fd);
    int (*SyncFileRange)(int fd, off_t offset, off_t length, unsigned flags);
    int (*Fchown)(int fd, uid_t owner, gid_t group);
    int (*Fchmod)(int fd, mode_t mode);
    int (*Fcntl)(int fd, int command, int argument);
    int (*Dup2)(int from, int to);
    int (*Flock)(int fd, int operation);

    // Names.
    int (*Lstat)(const char* path, struct stat* info);
    int (*Stat)(const char* path, struct stat* info);
    DIR* (*Opendir)(const char* path);
    dirent* (*Readdir)(DIR* dir);
    int (*Closedir)(DIR* dir);
    int (*Link)(const char* from, const char* to);
    int (*Unlink)(const char* path);
    int (*Renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    int (*Faccessat)(int dirfd, const char* path, int mode, int flags);
    int (*Statvfs)(const char* path, struct statvfs* info);
    int (*Statfs)(const char* path, struct statfs* info);
    int (*Getrlimit)(int resource, struct rlimit* limit);

    // Streams.
    ssize_t (*Write)(int fd, const void* buffer, size_t count);
    int (*Isatty)(int fd);

    // Processes.
    char* (*Getenv)(const char* name);
    int (*PosixSpawn)(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
                      const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
    pid_t (*Waitpid)(pid_t child, int* status, int options);
    int (*Kill)(pid_t process, int signal);
};

// The real calls.
[[nodiscard]] const SystemCalls& RealSystemCalls();

// The table in use; a test writes an entry and puts the whole table back
// when it is done (see RealSystemCalls).
extern SystemCalls Calls;

}  // namespace platform::posix
