#pragma once
// The operating-system calls the platform makes, behind one replaceable
// interface in host-neutral terms. Each host has a backend that implements
// it (posix/, windows/); a test installs a subclass that overrides a few
// calls to make the Nth open fail, a read come up short or the clock read a
// chosen time, without touching the rest. Below it, the POSIX backend makes
// its system calls through a table (posix/system_calls.h) whose entries a
// test replaces to reach the backend's own loops and fallbacks.
//
// A call that fails returns false (or -1, or NoFile) and leaves the host's
// own error number in LastError(); ErrorMeaning() and the backend's error
// table say what it means.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos_error.h"
#include "host/file_info.h"

namespace platform {

// An open host file; NoFile for none.
using HostFile = std::intptr_t;
inline constexpr HostFile NoFile = -1;

// The host's own number for a failure (errno, or a Windows error code).
using HostErrorCode = int;

// The failures the platform's own logic tells apart.
enum class HostFailure {
    Other,
    NotFound,      // no such file or directory
    Exists,        // the name is taken
    AccessDenied,  // refused, or held by another process in a way that forbids the access
    DiskFull,
    DeviceError,
    BadHandle,
    LockTaken,     // another process holds the lock
    NoHardLinks,   // the file system cannot make a hard link
};

struct HostTime {
    int Hour, Minute, Second, Hundredths;
};

struct HostDate {
    int Year, Month, Day, DayOfWeek;
};

// How an open treats the file.
struct OpenRequest {
    bool Read = true;
    bool Write = false;
    bool CreateNew = false;         // create it; fails (Exists) when the name is taken
    std::uint8_t Sharing = 0;       // DOS sharing bits (open mode & 0x70): what others may do meanwhile
    // Of a created file: exactly these bits, whatever the umask (POSIX);
    // on Windows, none of the write bits makes it read-only.
    std::uint32_t Permissions = 0666;
    bool AllowDelete = false;       // others may delete or rename it while it is open
    // The description of what was opened may be the one the open itself
    // brought, with no further request: which file it is and its kind are
    // exact, its size, times, links and owner may be as old as a network
    // client's attribute cache. Saves a round trip per open on a share.
    bool CachedInfo = false;
    // A read-only open may read past the host's cache of the file's data.
    // Asked where every open drops that cache anyway
    // (FileSystemTraits::OpensDropCachedData), so that two reads of one
    // file in flight do not wait on each other's cached pages; a host or
    // file system that cannot read so reads through its cache.
    bool Uncached = false;
    // A symbolic link (or other reparse point) at the path is followed to
    // the file it leads to: for a program that only reads what it is shown.
    bool FollowLinks = false;
};

// What the file system that holds a directory does with open files and
// with the numbers of its files, where it differs from a local disk.
struct FileSystemTraits {
    // A file that is open cannot be deleted or renamed (an SMB share, as
    // Windows does for a file opened without delete sharing).
    bool OpenFilesKeepTheirNames = false;
    // A file's number may change when it is linked or renamed (a FUSE file
    // system that numbers its files itself, such as sshfs): there the
    // number does not tell which file a name holds.
    bool NumbersMayChange = false;
    // Every open of a file drops what the host cached of its data (a FUSE
    // mount, unless its server asks to keep it): reading past the cache
    // loses nothing there.
    bool OpensDropCachedData = false;
};

// The console's two streams.
enum class Stream { Output, Error };

// What a directory lock found.
enum class DirectoryLock { Taken, HeldByAnother, Unavailable };

// How a child program ended.
struct ChildEnd {
    bool Normal = true;  // false: ended from outside (a signal, or a forced end)
    int Code = 0;        // its exit code, or the signal that ended it
};

// Access a path is checked for.
inline constexpr int MayRead = 1;
inline constexpr int MayWrite = 2;
inline constexpr int MayExecute = 4;

class HostSystem {
public:
    virtual ~HostSystem() = default;

    // Files. An open never follows a symbolic link (or other reparse
    // point) unless asked (OpenRequest::FollowLinks) and never waits for a
    // writer; what was opened is described in info.
    virtual HostFile OpenFile(const char* path, const OpenRequest& request, FileInfo& info);
    virtual bool CloseFile(HostFile file);
    // Bytes read or written at the offset, or -1.
    virtual long long ReadAt(HostFile file, void* buffer, std::size_t count, std::int64_t offset);
    virtual long long WriteAt(HostFile file, const void* buffer, std::size_t count, std::int64_t offset);
    virtual bool DescribeFile(HostFile file, FileInfo& info);
    virtual bool SetFileSize(HostFile file, std::int64_t size);
    // Puts the file's data on stable storage.
    virtual bool FlushFile(HostFile file);
    // Starts writing the byte range out without waiting; true where the host cannot.
    virtual bool StartWriteBack(HostFile file, std::int64_t offset, std::int64_t length);
    // Gives the file the permission bits of `like` and, where the process
    // may (as root), its owner and group; true where the host has none.
    virtual bool CopyOwnerAndMode(HostFile file, const FileInfo& like);

    // Names. LookUp describes the entry itself (a link is not followed);
    // LookUpTarget what it leads to.
    virtual bool LookUp(const char* path, FileInfo& info);
    virtual bool LookUpTarget(const char* path, FileInfo& info);
    // Calls visit for the name of every entry of the directory.
    virtual bool ListDirectory(const char* directory, void (*visit)(void* context, const char* name), void* context);
    virtual bool MakeLink(const char* from, const char* to);
    virtual bool RemoveFile(const char* path);
    // Renames; fails (Exists) when the new name is taken, never replacing it.
    virtual bool RenameNoReplace(const char* from, const char* to);
    // Makes the latest changes of the directory's entries durable.
    virtual bool FlushDirectory(const char* directory);
    // Whether this process may read, write or execute the path (MayRead | ...).
    virtual bool MayAccess(const char* path, int access);
    // The bytes free to this user on the file system that holds the path
    // (for root, the blocks the file system keeps for root included); false
    // when the file system tells no size (no blocks at all, as some network
    // file systems answer) or cannot be asked: the room is unknown.
    virtual bool FreeBytes(const char* path, std::uint64_t& bytes);
    // What the file system that holds the directory does (FileSystemTraits);
    // a local disk's traits when it cannot be told.
    virtual FileSystemTraits DescribeFileSystem(const char* directory);
    // The largest file this process may write (a resource limit); false
    // when it has none.
    virtual bool FileSizeLimit(std::uint64_t& bytes);
    // Takes an exclusive lock on the directory, held until the process ends.
    virtual DirectoryLock LockDirectory(const char* directory);
    // The user the process runs as, in the terms of FileInfo::Owner.
    virtual std::uint32_t CurrentUser();

    // The console streams.
    // Bytes written, or -1.
    virtual long long WriteStream(Stream stream, const void* buffer, std::size_t count);
    virtual bool StreamIsTerminal(Stream stream);
    // Opens each standard stream that is closed on the null device; says
    // whether standard output was closed.
    virtual void FillClosedStreams(bool& outputWasClosed);

    // Processes.
    virtual const char* Environment(const char* name);
    // Starts the program with the DOS command tail, as DOS hands it over,
    // and waits for it to end. The program is out of the terminal's reach:
    // no Ctrl-C, Ctrl-Break or hang-up meant for the tool reaches it (its
    // own process group, or no console), and it inherits the directory
    // lock, so that the lock lasts while it runs even if the tool is killed.
    virtual bool RunProgram(const char* path, const char* commandTail, ChildEnd& end);
    // Holds back (true) or lets through (false) the signals that stop a
    // run from the keyboard or from outside (Ctrl-C, SIGTERM, a hang-up,
    // SIGQUIT; Ctrl-Break). While held, one that arrives is noted in
    // NotedStopSignal and ends a sleep at once; the program goes on. Let
    // through, a noted one takes effect: the process ends as that signal
    // ends it. A signal the process was started with ignored stays ignored.
    virtual void HoldStopSignals(bool hold);

    // Time.
    // Sleeps; a stop signal noted while they are held ends it at once.
    virtual void SleepMilliseconds(unsigned ms);
    // Local time of day with hundredths, and the local date.
    virtual HostTime TimeOfDay();
    virtual HostDate Date();
    // Milliseconds on a clock that never goes back, from some fixed moment:
    // for how long something has taken.
    virtual std::int64_t Milliseconds();

    // Ends the process at once with the status; the exit chain has run.
    [[noreturn]] virtual void ExitProcess(int status);

    // The error number the last failed call left on the calling thread.
    virtual HostErrorCode LastError();

    // Whether calls from two threads may be in flight at once. A host that
    // numbers its calls (a test's) answers false: a read made ahead then
    // makes its calls while the main thread waits, at a fixed point.
    virtual bool CallsMayOverlap();

protected:
    // For overriding calls: records the error a failure leaves.
    void SetLastError(HostErrorCode error);
};

// The stop signal that arrived while stop signals were held, by its number
// (Windows: SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break); 0 when none. Set by
// the backend's handler; reading it is the whole cost of a check.
extern std::atomic<int> NotedStopSignal;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

// Puts the program's arguments in UTF-8, the text every program works in. On
// Windows argv holds them in the ANSI code page, which lacks most
// characters: they are read again from the command line the system holds in
// UTF-16. Elsewhere they are the bytes given and stay as they are. Called
// first in main.
void UseUtf8Arguments(int& argc, char**& argv);

// The host in use; defaults to this host's backend.
[[nodiscard]] HostSystem& Host();
// Installs a host (nullptr puts back the backend). Returns the previous one.
HostSystem* SetHost(HostSystem* host);

// What a host error number means to the platform's logic.
[[nodiscard]] HostFailure ErrorMeaning(HostErrorCode error);
// The host error number of a failure, for tests that make a call fail.
[[nodiscard]] HostErrorCode ErrorOf(HostFailure failure);
// The backend's table: a host error onto the DOS numbering. Unlisted values
// are DOS's general error (31).
[[nodiscard]] MappedError DosErrorOf(HostErrorCode error, IoKind kind);

// How this host writes a directory list such as PATH.
struct PathRules {
    char Separator;       // between entries
    char Join;            // between a directory and a name
    // Whether an entry may be searched: only absolute directories are, so
    // the directory a program runs in, which may hold a planted file, never is.
    bool (*Trusted)(const char* entry, std::size_t length);
};
[[nodiscard]] const PathRules& HostPathRules();

// Whether a deleted name stays in its directory while a file of that name is
// held open (Windows), rather than being freed at once (POSIX).
[[nodiscard]] bool DeletedNameStaysWhileOpen();

// How this host ends a line of text: "\n", or "\r\n" on Windows.
[[nodiscard]] std::string_view HostLineEnd();

// Whether a file's owner and permission bits tell who else may write it
// (POSIX); where access lists decide (Windows), no check rests on them.
[[nodiscard]] bool PermissionBitsTellWriters();

}  // namespace platform
