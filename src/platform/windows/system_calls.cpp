/*
 * Fills one constant table with the real functions and starts the writable table in use as a copy
 * of it, so replaced entries can be put back from the constant.
 */
#include "platform/windows/system_calls.h"

#include <cstdlib>

namespace platform::windows {

namespace {

// Filled by position, so the order must match SystemCalls; swapping CloseHandle and
// FlushFileBuffers, which share a signature, would still compile.
constexpr SystemCalls Real{
    ::CreateFileA,
    ::CloseHandle,
    ::ReadFile,
    ::WriteFile,
    ::GetFileInformationByHandle,
    ::GetFileType,
    ::SetFilePointerEx,
    ::SetEndOfFile,
    ::FlushFileBuffers,
    ::FindFirstFileA,
    ::FindNextFileA,
    ::FindClose,
    ::CreateHardLinkA,
    ::DeleteFileA,
    ::MoveFileExA,
    ::GetFileAttributesA,
    ::GetDiskFreeSpaceExA,
    ::GetStdHandle,
    ::SetStdHandle,
    ::GetConsoleMode,
    ::SetConsoleMode,
    ::getenv,
    ::CreateProcessA,
    ::WaitForSingleObject,
    ::GetExitCodeProcess,
};

}  // namespace

const SystemCalls& RealSystemCalls() { return Real; }

SystemCalls Calls = Real;

}  // namespace platform::windows
