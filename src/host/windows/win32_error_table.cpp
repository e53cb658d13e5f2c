// The one table of Win32 error codes: their DOS numbers and what the
// platform's logic needs to know of them.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstddef>
#include <iterator>

#include "host/host.h"

namespace platform {

namespace {

// Each Win32 error once: its DOS number for the operation (IoKind::Other
// rows apply to every operation) and what it means to the platform's logic.
// An error not listed is DOS's general error and means nothing in particular.
struct Win32Row {
    DWORD Error;
    IoKind Kind;
    MappedError Dos;
    HostFailure Meaning;
};

// The first row of each meaning is the error a test makes a call fail with.
constexpr Win32Row Win32Table[] = {
    {ERROR_FILE_NOT_FOUND, IoKind::Other, {IoFileNotFound, false}, HostFailure::NotFound},
    {ERROR_PATH_NOT_FOUND, IoKind::Other, {IoPathNotFound, false}, HostFailure::NotFound},
    {ERROR_INVALID_NAME, IoKind::Other, {IoPathNotFound, false}, HostFailure::Other},
    {ERROR_FILENAME_EXCED_RANGE, IoKind::Other, {IoPathNotFound, false}, HostFailure::Other},
    {ERROR_BAD_PATHNAME, IoKind::Other, {IoPathNotFound, false}, HostFailure::Other},
    {ERROR_DIRECTORY, IoKind::Other, {IoPathNotFound, false}, HostFailure::Other},
    {ERROR_TOO_MANY_OPEN_FILES, IoKind::Other, {IoTooManyOpenFiles, false}, HostFailure::Other},
    // The retried "file in use": another process holds it in a way that forbids the access.
    {ERROR_ACCESS_DENIED, IoKind::Other, {IoAccessDenied, false}, HostFailure::AccessDenied},
    {ERROR_SHARING_VIOLATION, IoKind::Other, {IoAccessDenied, false}, HostFailure::AccessDenied},
    {ERROR_LOCK_VIOLATION, IoKind::Other, {IoAccessDenied, false}, HostFailure::LockTaken},
    {ERROR_INVALID_HANDLE, IoKind::Other, {IoInvalidHandle, false}, HostFailure::BadHandle},
    {ERROR_FILE_EXISTS, IoKind::Other, {IoFileExists, false}, HostFailure::Exists},
    {ERROR_ALREADY_EXISTS, IoKind::Other, {IoFileExists, false}, HostFailure::Exists},
    // A hard link the file system cannot make.
    {ERROR_NOT_SAME_DEVICE, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    {ERROR_NOT_SUPPORTED, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    {ERROR_INVALID_FUNCTION, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    {ERROR_TOO_MANY_LINKS, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    // A write that could not store the whole record.
    {ERROR_DISK_FULL, IoKind::Write, {IoShortWrite, false}, HostFailure::DiskFull},
    {ERROR_HANDLE_DISK_FULL, IoKind::Write, {IoShortWrite, false}, HostFailure::DiskFull},
    {ERROR_BROKEN_PIPE, IoKind::Write, {IoShortWrite, false}, HostFailure::Other},
    {ERROR_NO_DATA, IoKind::Write, {IoShortWrite, false}, HostFailure::Other},
    // Device errors: DOS critical errors.
    {ERROR_WRITE_PROTECT, IoKind::Other, {CriticalWriteProtect, true}, HostFailure::Other},
    {ERROR_NOT_READY, IoKind::Other, {CriticalDriveNotReady, true}, HostFailure::Other},
    {ERROR_CRC, IoKind::Other, {4, true}, HostFailure::Other},
    {ERROR_SEEK, IoKind::Other, {6, true}, HostFailure::Other},
    {ERROR_SECTOR_NOT_FOUND, IoKind::Other, {8, true}, HostFailure::Other},
    {ERROR_WRITE_FAULT, IoKind::Other, {10, true}, HostFailure::Other},
    {ERROR_READ_FAULT, IoKind::Other, {11, true}, HostFailure::Other},
    {ERROR_GEN_FAILURE, IoKind::Other, {CriticalGeneralFailure, true}, HostFailure::DeviceError},
};

constexpr bool EachErrorOnce() {
    for (std::size_t i = 0; i < std::size(Win32Table); ++i) {
        for (std::size_t j = i + 1; j < std::size(Win32Table); ++j) {
            if (Win32Table[i].Error == Win32Table[j].Error) return false;
        }
    }
    return true;
}
static_assert(EachErrorOnce(), "a Win32 error has one row");

}  // namespace

MappedError DosErrorOf(HostErrorCode error, IoKind kind) {
    for (const Win32Row& row : Win32Table) {
        if (row.Error == static_cast<DWORD>(error) && (row.Kind == IoKind::Other || row.Kind == kind)) return row.Dos;
    }
    return {IoGeneralError, false};
}

HostFailure ErrorMeaning(HostErrorCode error) {
    for (const Win32Row& row : Win32Table) {
        if (row.Error == static_cast<DWORD>(error)) return row.Meaning;
    }
    return HostFailure::Other;
}

HostErrorCode ErrorOf(HostFailure failure) {
    for (const Win32Row& row : Win32Table) {
        if (row.Meaning == failure && failure != HostFailure::Other) return static_cast<HostErrorCode>(row.Error);
    }
    return ERROR_INVALID_PARAMETER;
}

}  // namespace platform
