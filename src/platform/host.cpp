#include "platform/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace platform {

int HostSystem::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int HostSystem::Close(int fd) { return ::close(fd); }
ssize_t HostSystem::Read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t HostSystem::Write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }
off_t HostSystem::Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
ssize_t HostSystem::ReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t HostSystem::WriteAt(int fd, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int HostSystem::StartWriteBack(int fd, off_t offset, off_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(length);
    return 0;
#endif
}
int HostSystem::FileStat(int fd, struct stat* info) { return ::fstat(fd, info); }
int HostSystem::PathStat(const char* path, struct stat* info) { return ::stat(path, info); }
int HostSystem::LinkStat(const char* path, struct stat* info) { return ::lstat(path, info); }
int HostSystem::Link(const char* from, const char* to) { return ::link(from, to); }
int HostSystem::Unlink(const char* path) { return ::unlink(path); }
int HostSystem::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int HostSystem::Sync(int fd) { return ::fsync(fd); }
DIR* HostSystem::OpenDirectory(const char* path) { return ::opendir(path); }
struct dirent* HostSystem::ReadDirectory(DIR* dir) { return ::readdir(dir); }
int HostSystem::CloseDirectory(DIR* dir) { return ::closedir(dir); }
int HostSystem::IsTerminal(int fd) { return ::isatty(fd); }
int HostSystem::LockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
int HostSystem::ChangeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int HostSystem::ChangeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
uid_t HostSystem::EffectiveUser() { return ::geteuid(); }
int HostSystem::Access(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

int HostSystem::FreeBytes(const char* path, std::uint64_t* bytes) {
    struct statvfs info {};
    if (::statvfs(path, &info) != 0) return -1;
    *bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return 0;
}
int HostSystem::DescriptorFlags(int fd) { return ::fcntl(fd, F_GETFD); }
int HostSystem::Duplicate(int from, int to) { return ::dup2(from, to); }
const char* HostSystem::Environment(const char* name) { return ::getenv(name); }

int HostSystem::Spawn(pid_t* pid, const char* path, char* const argv[], char* const envp[]) {
    return ::posix_spawn(pid, path, nullptr, nullptr, argv, envp != nullptr ? envp : environ);
}

pid_t HostSystem::WaitChild(pid_t pid, int* status) {
    pid_t r;
    do {
        r = ::waitpid(pid, status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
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

namespace {
HostSystem posixHost;
HostSystem* current = &posixHost;
}  // namespace

HostSystem& Host() { return *current; }

HostSystem* SetHost(HostSystem* host) {
    HostSystem* previous = current;
    current = host != nullptr ? host : &posixHost;
    return previous;
}

}  // namespace platform
