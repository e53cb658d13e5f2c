// The Windows backend: every Win32 call the platform makes on this host,
// the file, name, stream and process calls through the table of
// system_calls.h.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/windows/system_calls.h"

namespace platform {

namespace {

using windows::Calls;

HANDLE Native(HostFile file) { return reinterpret_cast<HANDLE>(file); }

HostFile Wrapped(HANDLE handle) { return reinterpret_cast<HostFile>(handle); }

std::int64_t Join(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Windows file times count 100-nanosecond steps.
std::int64_t Nanoseconds(const FILETIME& time) { return Join(time.dwHighDateTime, time.dwLowDateTime) * 100; }

FileKind KindOf(DWORD attributes, HANDLE handle) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Directory;
    if (handle != INVALID_HANDLE_VALUE && Calls.GetFileType(handle) != FILE_TYPE_DISK) return FileKind::Device;
    return FileKind::Regular;
}

FileInfo InfoFromHandle(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& data) {
    FileInfo info;
    info.Device = data.dwVolumeSerialNumber;
    info.Inode = static_cast<std::uint64_t>(Join(data.nFileIndexHigh, data.nFileIndexLow));
    info.Size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    info.ModifiedNs = Nanoseconds(data.ftLastWriteTime);
    info.Permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    info.Links = data.nNumberOfLinks > 0 ? data.nNumberOfLinks : 1;
    info.Kind = KindOf(data.dwFileAttributes, handle);
    return info;
}

// What a DOS sharing mode lets other processes do.
DWORD ShareMode(std::uint8_t sharing) {
    switch (sharing & 0x70) {
        case 0x10: return 0;                                    // deny read and write
        case 0x20: return FILE_SHARE_READ;                      // deny write
        case 0x30: return FILE_SHARE_WRITE;                     // deny read
        default: return FILE_SHARE_READ | FILE_SHARE_WRITE;     // deny none, or compatibility
    }
}

HANDLE StreamHandle(Stream stream) {
    return Calls.GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool stopSignalsHeld = false;
// Set when a stop is noted, so that a sleep ends at once.
HANDLE stopNoted = nullptr;

// Runs on a thread of its own when Ctrl-C or Ctrl-Break is pressed while
// they are held: notes it, and tells the system it was handled.
BOOL WINAPI NoteStopEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    int none = 0;
    (void)NotedStopSignal.compare_exchange_strong(none, event == CTRL_C_EVENT ? SIGINT : SIGBREAK);
    SetEvent(stopNoted);
    return TRUE;
}

}  // namespace

HostFile HostSystem::OpenFile(const char* path, const OpenRequest& request, FileInfo& info) {
    const DWORD access = (request.Read ? GENERIC_READ : 0) | (request.Write ? GENERIC_WRITE : 0);
    const DWORD attributes = (request.Permissions & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    // A reparse point is opened as itself, never followed.
    const DWORD share = ShareMode(request.Sharing) | (request.AllowDelete ? FILE_SHARE_DELETE : 0);
    const HANDLE handle = Calls.CreateFileA(path, access, share, nullptr,
                                            request.CreateNew ? CREATE_NEW : OPEN_EXISTING,
                                            attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return NoFile;
    }
    // Which file the handle is (volume and file index) and its kind come
    // from this one query, which has no form that answers from the open
    // alone: request.CachedInfo asks nothing less of it here.
    BY_HANDLE_FILE_INFORMATION data{};
    if (!Calls.GetFileInformationByHandle(handle, &data)) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        Calls.CloseHandle(handle);
        return NoFile;
    }
    info = InfoFromHandle(handle, data);
    return Wrapped(handle);
}

bool HostSystem::CloseFile(HostFile file) {
    if (Calls.CloseHandle(Native(file))) return true;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

long long HostSystem::ReadAt(HostFile file, void* buffer, std::size_t count, std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    if (Calls.ReadFile(Native(file), buffer, static_cast<DWORD>(count), &done, &at)) return done;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    SetLastError(static_cast<HostErrorCode>(error));
    return -1;
}

long long HostSystem::WriteAt(HostFile file, const void* buffer, std::size_t count, std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    if (Calls.WriteFile(Native(file), buffer, static_cast<DWORD>(count), &done, &at)) return done;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return -1;
}

bool HostSystem::DescribeFile(HostFile file, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION data{};
    if (!Calls.GetFileInformationByHandle(Native(file), &data)) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return false;
    }
    info = InfoFromHandle(Native(file), data);
    return true;
}

bool HostSystem::SetFileSize(HostFile file, std::int64_t size) {
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (Calls.SetFilePointerEx(Native(file), at, nullptr, FILE_BEGIN) && Calls.SetEndOfFile(Native(file))) return true;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

bool HostSystem::FlushFile(HostFile file) {
    if (Calls.FlushFileBuffers(Native(file))) return true;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

// The final flush writes everything; there is no background start here.
bool HostSystem::StartWriteBack(HostFile, std::int64_t, std::int64_t) { return true; }

// Owners and POSIX permission bits have no counterpart the tools keep here.
bool HostSystem::CopyOwnerAndMode(HostFile, const FileInfo&) { return true; }

namespace {

// Describes the entry at path by opening it for no access at all, which
// neither disturbs nor waits for those that have it open.
bool Describe(const char* path, bool followLinks, FileInfo& info, HostErrorCode& error) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = Calls.CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<HostErrorCode>(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    const bool described = Calls.GetFileInformationByHandle(handle, &data) != 0;
    if (described) {
        info = InfoFromHandle(handle, data);
    } else {
        error = static_cast<HostErrorCode>(GetLastError());
    }
    Calls.CloseHandle(handle);
    return described;
}

}  // namespace

bool HostSystem::LookUp(const char* path, FileInfo& info) {
    HostErrorCode error = 0;
    if (Describe(path, false, info, error)) return true;
    SetLastError(error);
    return false;
}

bool HostSystem::LookUpTarget(const char* path, FileInfo& info) {
    HostErrorCode error = 0;
    if (Describe(path, true, info, error)) return true;
    SetLastError(error);
    return false;
}

bool HostSystem::ListDirectory(const char* directory, void (*visit)(void* context, const char* name), void* context) {
    const std::string pattern = std::string(directory) + "\\*";
    WIN32_FIND_DATAA entry{};
    const HANDLE search = Calls.FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;  // an empty directory
        SetLastError(static_cast<HostErrorCode>(error));
        return false;
    }
    do {
        visit(context, entry.cFileName);
    } while (Calls.FindNextFileA(search, &entry));
    Calls.FindClose(search);
    return true;
}

bool HostSystem::MakeLink(const char* from, const char* to) {
    if (Calls.CreateHardLinkA(to, from, nullptr)) return true;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

bool HostSystem::RemoveFile(const char* path) {
    if (Calls.DeleteFileA(path)) return true;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

bool HostSystem::RenameNoReplace(const char* from, const char* to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    if (Calls.MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) return true;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

// Directory entries are made durable by the file system itself here.
bool HostSystem::FlushDirectory(const char*) { return true; }

bool HostSystem::MayAccess(const char* path, int access) {
    const DWORD attributes = Calls.GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return false;
    }
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((access & MayWrite) != 0 && !directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((access & MayExecute) != 0 && directory && (access & MayWrite) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool HostSystem::FreeBytes(const char* path, std::uint64_t& bytes) {
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    if (!Calls.GetDiskFreeSpaceExA(path, &available, &total, nullptr)) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return false;
    }
    // A share of no size at all reports no sizes: its room is unknown, not nil.
    if (total.QuadPart == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    bytes = available.QuadPart;
    return true;
}

// The swap already releases what Windows would keep from a delete or a
// rename (DeletedNameStaysWhileOpen), and file numbers stay with a file.
FileSystemTraits HostSystem::DescribeFileSystem(const char*) { return {}; }

// Windows puts no limit on the size of a file a process writes.
bool HostSystem::FileSizeLimit(std::uint64_t&) { return false; }

DirectoryLock HostSystem::LockDirectory(const char* directory) {
    // A file opened without sharing, deleted when its handle closes: the
    // lock goes with the process, and a second run cannot open it.
    const std::string path = std::string(directory) + "\\PLYCONV.LCK";
    // Its handle is inherited by the programs the tool starts, which so hold
    // the lock while they run, even if the tool is ended meanwhile.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE lock = Calls.CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return DirectoryLock::Taken;  // held until the process ends
    const DWORD error = GetLastError();
    SetLastError(static_cast<HostErrorCode>(error));
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? DirectoryLock::HeldByAnother
                                                                              : DirectoryLock::Unavailable;
}

// Owners are a POSIX rule: every file counts as this user's own here.
std::uint32_t HostSystem::CurrentUser() { return 0; }

long long HostSystem::WriteStream(Stream stream, const void* buffer, std::size_t count) {
    const HANDLE handle = StreamHandle(stream);
    DWORD done = 0;
    if (Valid(handle) && Calls.WriteFile(handle, buffer, static_cast<DWORD>(count), &done, nullptr)) return done;
    SetLastError(static_cast<HostErrorCode>(Valid(handle) ? GetLastError() : ERROR_INVALID_HANDLE));
    return -1;
}

bool HostSystem::StreamIsTerminal(Stream stream) {
    DWORD mode = 0;
    return Calls.GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

void HostSystem::FillClosedStreams(bool& outputWasClosed) {
    outputWasClosed = false;
    const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (const DWORD which : streams) {
        if (Valid(Calls.GetStdHandle(which))) continue;
        const HANDLE nul = Calls.CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (nul != INVALID_HANDLE_VALUE) Calls.SetStdHandle(which, nul);
        if (which == STD_OUTPUT_HANDLE) outputWasClosed = true;
    }
    // A console shows the 80x25 clear's escape sequences only with this mode on.
    DWORD mode = 0;
    const HANDLE output = Calls.GetStdHandle(STD_OUTPUT_HANDLE);
    if (Calls.GetConsoleMode(output, &mode)) Calls.SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

const char* HostSystem::Environment(const char* name) { return Calls.Getenv(name); }

bool HostSystem::RunProgram(const char* path, const char* commandTail, ChildEnd& end) {
    // The command line is the program's quoted path followed by the tail,
    // as DOS hands the tail over.
    std::string line = std::string("\"") + path + "\"" + commandTail;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Without a console: no Ctrl-C or Ctrl-Break typed there reaches it.
    if (!Calls.CreateProcessA(path, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                              &startup, &process)) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return false;
    }
    Calls.CloseHandle(process.hThread);
    DWORD code = 0;
    const bool waited = Calls.WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        Calls.GetExitCodeProcess(process.hProcess, &code);
    if (!waited) SetLastError(static_cast<HostErrorCode>(GetLastError()));
    Calls.CloseHandle(process.hProcess);
    if (!waited) return false;
    end = {true, static_cast<int>(code & 0xFF)};
    return true;
}

void HostSystem::HoldStopSignals(bool hold) {
    if (hold == stopSignalsHeld) return;
    stopSignalsHeld = hold;
    if (hold) {
        if (stopNoted == nullptr) stopNoted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (NotedStopSignal.load() == 0) ResetEvent(stopNoted);
        SetConsoleCtrlHandler(&NoteStopEvent, TRUE);
        return;
    }
    SetConsoleCtrlHandler(&NoteStopEvent, FALSE);
    // A noted one ends the program as Ctrl-C ends a console program.
    if (NotedStopSignal.load() != 0) ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

void HostSystem::SleepMilliseconds(unsigned ms) {
    if (stopSignalsHeld && stopNoted != nullptr) {
        (void)WaitForSingleObject(stopNoted, ms);
    } else {
        Sleep(ms);
    }
}

std::int64_t HostSystem::Milliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }

HostTime HostSystem::TimeOfDay() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

HostDate HostSystem::Date() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek};
}

void HostSystem::ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace platform
