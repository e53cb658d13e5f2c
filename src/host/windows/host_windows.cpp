// The Windows backend: every Win32 call the platform makes on this host,
// the file, name, stream and process calls through the table of
// system_calls.h. The programs work in UTF-8; names, the environment and the
// command line cross into the system's UTF-16 here.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/utf8_names.h"
#include "host/windows/system_calls.h"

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

// A name in UTF-16 for a wide call; false, with the system's error for it
// set, when the name is not UTF-8.
bool Wide(const char* text, std::wstring& wide) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) return false;
    wide.assign(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length) != length) return false;
    wide.pop_back();  // the terminator the count includes
    return true;
}

// Text from the system in UTF-8.
std::string Utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    (void)WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

// The length of the longest start of the text that ends with a whole UTF-8
// sequence; all of it when no sequence is cut at its end.
std::size_t WholeSequences(const unsigned char* text, std::size_t count) {
    std::size_t start = count;
    // The start of the last sequence: at most three continuation bytes back.
    while (start > 0 && count - start < 4 && (text[start - 1] & 0xC0) == 0x80) --start;
    if (start == 0) return count;
    const unsigned char lead = text[start - 1];
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::size_t have = count - (start - 1);
    return have < needed ? start - 1 : count;
}

// Writes UTF-8 text to a console as UTF-16, so that it shows whatever the
// console's code page; in pieces of whole sequences through a buffer of its
// own. Bytes of the text written, or -1.
long long WriteConsoleText(HANDLE console, const unsigned char* text, std::size_t count) {
    constexpr std::size_t Piece = 1024;  // bytes; their UTF-16 never needs more units
    wchar_t wide[Piece];
    std::size_t take = count < Piece ? count : Piece;
    const std::size_t whole = WholeSequences(text, take);
    if (whole > 0) take = whole;  // a cut sequence alone is written as it is (shown as a replacement)
    const int units = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(text), static_cast<int>(take),
                                          wide, static_cast<int>(Piece));
    DWORD done = 0;
    if (units <= 0 || !Calls.WriteConsoleW(console, wide, static_cast<DWORD>(units), &done, nullptr)) return -1;
    return static_cast<long long>(take);
}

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
    // A reparse point is opened as itself unless it is to be followed.
    const DWORD share = ShareMode(request.Sharing) | (request.AllowDelete ? FILE_SHARE_DELETE : 0);
    std::wstring name;
    if (!Wide(path, name)) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return NoFile;
    }
    const HANDLE handle = Calls.CreateFileW(name.c_str(), access, share, nullptr,
                                            request.CreateNew ? CREATE_NEW : OPEN_EXISTING,
                                            attributes | (request.FollowLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                            nullptr);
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
    std::wstring name;
    if (!Wide(path, name)) {
        error = static_cast<HostErrorCode>(GetLastError());
        return false;
    }
    const HANDLE handle = Calls.CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    std::wstring pattern;
    if (!Wide(directory, pattern)) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return false;
    }
    pattern += L"\\*";
    WIN32_FIND_DATAW entry{};
    const HANDLE search = Calls.FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;  // an empty directory
        SetLastError(static_cast<HostErrorCode>(error));
        return false;
    }
    do {
        visit(context, Utf8(entry.cFileName).c_str());
    } while (Calls.FindNextFileW(search, &entry));
    Calls.FindClose(search);
    return true;
}

bool HostSystem::MakeLink(const char* from, const char* to) {
    std::wstring wideFrom, wideTo;
    if (Wide(from, wideFrom) && Wide(to, wideTo) && Calls.CreateHardLinkW(wideTo.c_str(), wideFrom.c_str(), nullptr)) {
        return true;
    }
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

bool HostSystem::RemoveFile(const char* path) {
    std::wstring name;
    if (Wide(path, name) && Calls.DeleteFileW(name.c_str())) return true;
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

bool HostSystem::RenameNoReplace(const char* from, const char* to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    std::wstring wideFrom, wideTo;
    if (Wide(from, wideFrom) && Wide(to, wideTo) &&
        Calls.MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    SetLastError(static_cast<HostErrorCode>(GetLastError()));
    return false;
}

// Directory entries are made durable by the file system itself here.
bool HostSystem::FlushDirectory(const char*) { return true; }

bool HostSystem::MayAccess(const char* path, int access) {
    std::wstring name;
    const DWORD attributes = Wide(path, name) ? Calls.GetFileAttributesW(name.c_str()) : INVALID_FILE_ATTRIBUTES;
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
    std::wstring name;
    if (!Wide(path, name) || !Calls.GetDiskFreeSpaceExW(name.c_str(), &available, &total, nullptr)) {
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
    std::wstring path;
    if (!Wide(directory, path)) {
        SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return DirectoryLock::Unavailable;
    }
    path += L"\\PLYCONV.LCK";
    // Its handle is inherited by the programs the tool starts, which so hold
    // the lock while they run, even if the tool is ended meanwhile.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE lock = Calls.CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_ALWAYS,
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
    if (Valid(handle) && count > 0 && Calls.GetConsoleMode(handle, &done)) {
        const long long written = WriteConsoleText(handle, static_cast<const unsigned char*>(buffer), count);
        if (written < 0) SetLastError(static_cast<HostErrorCode>(GetLastError()));
        return written;
    }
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
        const HANDLE nul = Calls.CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (nul != INVALID_HANDLE_VALUE) Calls.SetStdHandle(which, nul);
        if (which == STD_OUTPUT_HANDLE) outputWasClosed = true;
    }
    // A console shows the 80x25 clear's escape sequences only with this mode on.
    DWORD mode = 0;
    const HANDLE output = Calls.GetStdHandle(STD_OUTPUT_HANDLE);
    if (Calls.GetConsoleMode(output, &mode)) Calls.SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// The value in UTF-8, valid until the next call; nullptr when it is not set.
const char* HostSystem::Environment(const char* name) {
    static std::string value;
    std::wstring wideName;
    if (!Wide(name, wideName)) return nullptr;
    std::wstring wide(256, L'\0');
    DWORD length = Calls.GetEnvironmentVariableW(wideName.c_str(), wide.data(), static_cast<DWORD>(wide.size()));
    if (length >= wide.size()) {  // too small: the length needed, its terminator counted
        wide.assign(length, L'\0');
        length = Calls.GetEnvironmentVariableW(wideName.c_str(), wide.data(), static_cast<DWORD>(wide.size()));
    }
    if (length == 0 || length >= wide.size()) return nullptr;
    wide.resize(length);
    value = Utf8(wide.c_str());
    return value.c_str();
}

bool HostSystem::RunProgram(const char* path, const char* commandTail, ChildEnd& end) {
    // The command line is the program's quoted path followed by the tail,
    // as DOS hands the tail over.
    const std::string line = std::string("\"") + path + "\"" + commandTail;
    std::wstring widePath, wideLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Without a console: no Ctrl-C or Ctrl-Break typed there reaches it.
    if (!Wide(path, widePath) || !Wide(line.c_str(), wideLine) ||
        !Calls.CreateProcessW(widePath.c_str(), wideLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                              nullptr, &startup, &process)) {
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

void UseUtf8Arguments(int& argc, char**& argv) {
    // Kept for the whole run, as argv is.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(windows::Calls.GetCommandLineW(), &count);
    if (wide == nullptr) return;  // argv as the C library read it
    arguments.clear();
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

std::filesystem::path Utf8Path(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::FILE* OpenUtf8File(const char* name, const char* mode) {
    std::wstring wideName, wideMode;
    if (!Wide(name, wideName) || !Wide(mode, wideMode)) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(wideName.c_str(), wideMode.c_str());
}

}  // namespace platform
