#pragma once
// The operating-system calls the platform makes, behind one replaceable
// interface. PosixHost forwards to POSIX; a test installs a subclass that
// overrides a few calls to make the Nth open fail, a read come up short or
// the clock read a chosen time, without touching the rest.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/file_info.h"

namespace platform {

struct HostTime {
    int Hour, Minute, Second, Hundredths;
};

struct HostDate {
    int Year, Month, Day, DayOfWeek;
};

class HostSystem {
public:
    virtual ~HostSystem() = default;

    // Each returns what its POSIX namesake returns and leaves errno as POSIX does.
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Close(int fd);
    virtual ssize_t Read(int fd, void* buffer, std::size_t count);
    virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
    virtual off_t Seek(int fd, off_t offset, int whence);
    // pread and pwrite.
    virtual ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t WriteAt(int fd, const void* buffer, std::size_t count, off_t offset);
    // Starts writing the byte range out to the disk without waiting for it
    // (sync_file_range with SYNC_FILE_RANGE_WRITE where the host has it).
    virtual int StartWriteBack(int fd, off_t offset, off_t length);
    virtual int FileStat(int fd, struct stat* info);
    virtual int PathStat(const char* path, struct stat* info);
    virtual int LinkStat(const char* path, struct stat* info);
    virtual int Truncate(int fd, off_t length);
    virtual int Link(const char* from, const char* to);
    virtual int Unlink(const char* path);
    virtual int Sync(int fd);
    virtual DIR* OpenDirectory(const char* path);
    virtual struct dirent* ReadDirectory(DIR* dir);
    virtual int CloseDirectory(DIR* dir);
    virtual int IsTerminal(int fd);
    // flock(fd, LOCK_EX | LOCK_NB).
    virtual int LockExclusive(int fd);
    virtual int ChangeMode(int fd, mode_t mode);
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
    virtual uid_t EffectiveUser();
    // faccessat(path, mode) with the effective ids (mode: R_OK, W_OK, X_OK).
    virtual int Access(const char* path, int mode);
    // The bytes free to this user on the file system that holds path.
    virtual int FreeBytes(const char* path, std::uint64_t* bytes);
    // fcntl(fd, F_GETFD) and dup2(from, to).
    virtual int DescriptorFlags(int fd);
    virtual int Duplicate(int from, int to);
    virtual const char* Environment(const char* name);
    virtual int Spawn(pid_t* pid, const char* path, char* const argv[], char* const envp[]);
    virtual pid_t WaitChild(pid_t pid, int* status);

    // Holds back (true) or lets through (false) the signals that stop a
    // run from the keyboard or from outside: SIGINT, SIGTERM, SIGHUP, SIGQUIT.
    // One that arrived while held takes effect when let through.
    virtual void HoldStopSignals(bool hold);

    // Sleeps the given milliseconds.
    virtual void SleepMilliseconds(unsigned ms);
    // Local time of day with hundredths, and the local date.
    virtual HostTime TimeOfDay();
    virtual HostDate Date();
    // Ends the process at once with the status; the exit chain has run.
    [[noreturn]] virtual void ExitProcess(int status);
};

// What a stat call found, in the platform's terms.
[[nodiscard]] FileInfo InfoFromStat(const struct stat& info);

// The host in use; defaults to the POSIX host.
[[nodiscard]] HostSystem& Host();
// Installs a host (nullptr puts back the POSIX one). Returns the previous one.
HostSystem* SetHost(HostSystem* host);

}  // namespace platform
