/*
 * Holds the real Win32 entry points in a constant table and starts the writable one as a copy of
 * it, so a replaced entry can be restored.
 */
#include "host/windows/system_calls.h"

namespace platform::windows {

namespace {

// Filled by position: CloseHandle and FindClose have the same signature, so swapping them would
// still compile.
constexpr SystemCalls Real{
    ::CreateFileW,
    ::CloseHandle,
    ::ReadFile,
    ::WriteFile,
    ::GetFileInformationByHandle,
    ::GetFileType,
    ::SetFilePointerEx,
    ::SetEndOfFile,
    ::FlushFileBuffers,
    ::FindFirstFileW,
    ::FindNextFileW,
    ::FindClose,
    ::CreateHardLinkW,
    ::DeleteFileW,
    ::MoveFileExW,
    ::GetFileAttributesW,
    ::GetDiskFreeSpaceExW,
    ::GetStdHandle,
    ::SetStdHandle,
    ::GetConsoleMode,
    ::SetConsoleMode,
    ::WriteConsoleW,
    ::GetEnvironmentVariableW,
    ::CreateProcessW,
    ::WaitForSingleObject,
    ::GetExitCodeProcess,
    ::GetCommandLineW,
};

}  // namespace

const SystemCalls& RealSystemCalls() { return Real; }

SystemCalls Calls = Real;

}  // namespace platform::windows
