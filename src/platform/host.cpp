#include "platform/host.h"

#include <fcntl.h>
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
int HostSystem::FileStat(int fd, struct stat* info) { return ::fstat(fd, info); }
int HostSystem::PathStat(const char* path, struct stat* info) { return ::stat(path, info); }
int HostSystem::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int HostSystem::Sync(int fd) { return ::fsync(fd); }
DIR* HostSystem::OpenDirectory(const char* path) { return ::opendir(path); }
struct dirent* HostSystem::ReadDirectory(DIR* dir) { return ::readdir(dir); }
int HostSystem::CloseDirectory(DIR* dir) { return ::closedir(dir); }
int HostSystem::IsTerminal(int fd) { return ::isatty(fd); }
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
