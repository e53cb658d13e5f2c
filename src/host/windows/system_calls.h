#pragma once
// The Win32 calls the Windows backend makes on files, names, the standard
// streams and child processes, each through a named entry of one table.
// Every entry starts as the real call; a test replaces a few by name to make
// a ReadFile come up short, a FlushFileBuffers fail or a MoveFileExW meet a
// sharing violation, below the HostSystem interface. Names are passed in
// UTF-16, the wide calls, converted from and to the UTF-8 the programs work
// in at this seam. A replacement reports
// its failure as the real call does, through SetLastError. The last error
// itself, the Ctrl-C handler and its event, sleeps, clocks and the end of
// the process stay direct calls.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform::windows {

struct SystemCalls {
    // Files.
    HANDLE(WINAPI* CreateFileW)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model);
    BOOL(WINAPI* CloseHandle)(HANDLE handle);
    BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED at);
    BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED at);
    BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
    DWORD(WINAPI* GetFileType)(HANDLE file);
    BOOL(WINAPI* SetFilePointerEx)(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method);
    BOOL(WINAPI* SetEndOfFile)(HANDLE file);
    BOOL(WINAPI* FlushFileBuffers)(HANDLE file);

    // Names.
    HANDLE(WINAPI* FindFirstFileW)(LPCWSTR pattern, LPWIN32_FIND_DATAW entry);
    BOOL(WINAPI* FindNextFileW)(HANDLE search, LPWIN32_FIND_DATAW entry);
    BOOL(WINAPI* FindClose)(HANDLE search);
    BOOL(WINAPI* CreateHardLinkW)(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES security);
    BOOL(WINAPI* DeleteFileW)(LPCWSTR path);
    BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
    DWORD(WINAPI* GetFileAttributesW)(LPCWSTR path);
    BOOL(WINAPI* GetDiskFreeSpaceExW)(LPCWSTR path, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                      PULARGE_INTEGER free);

    // Streams: a console is written with WriteConsoleW, in UTF-16, so that
    // it shows the text whatever its code page; a file or pipe with
    // WriteFile, in the UTF-8 bytes themselves.
    HANDLE(WINAPI* GetStdHandle)(DWORD which);
    BOOL(WINAPI* SetStdHandle)(DWORD which, HANDLE handle);
    BOOL(WINAPI* GetConsoleMode)(HANDLE console, LPDWORD mode);
    BOOL(WINAPI* SetConsoleMode)(HANDLE console, DWORD mode);
    BOOL(WINAPI* WriteConsoleW)(HANDLE console, const VOID* text, DWORD count, LPDWORD done, LPVOID reserved);

    // Processes.
    DWORD(WINAPI* GetEnvironmentVariableW)(LPCWSTR name, LPWSTR value, DWORD size);
    BOOL(WINAPI* CreateProcessW)(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started);
    DWORD(WINAPI* WaitForSingleObject)(HANDLE object, DWORD ms);
    BOOL(WINAPI* GetExitCodeProcess)(HANDLE process, LPDWORD code);
    // The command line as the system holds it.
    LPWSTR(WINAPI* GetCommandLineW)();
};

// The real calls.
[[nodiscard]] const SystemCalls& RealSystemCalls();

// The table in use; a test writes an entry and puts the whole table back
// when it is done (see RealSystemCalls).
extern SystemCalls Calls;

}  // namespace platform::windows
