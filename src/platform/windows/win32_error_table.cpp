// The one table from Win32 error codes onto the DOS numbering, and what the
// platform's logic needs to know of a Win32 error.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/host.h"

namespace platform {

namespace {

struct Win32Row {
    DWORD Error;
    IoKind Kind;  // IoKind::Other rows apply to every operation
    // The flag is true only in the device error rows.
    MappedError Dos;
};

// The first matching row wins. Each code has one row now; a Write row added for a code that also
// has an Other row must come before it.
constexpr Win32Row Win32Table[] = {
    {ERROR_FILE_NOT_FOUND, IoKind::Other, {IoFileNotFound, false}},
    {ERROR_PATH_NOT_FOUND, IoKind::Other, {IoPathNotFound, false}},
    {ERROR_INVALID_NAME, IoKind::Other, {IoPathNotFound, false}},
    {ERROR_FILENAME_EXCED_RANGE, IoKind::Other, {IoPathNotFound, false}},
    {ERROR_BAD_PATHNAME, IoKind::Other, {IoPathNotFound, false}},
    {ERROR_DIRECTORY, IoKind::Other, {IoPathNotFound, false}},
    {ERROR_TOO_MANY_OPEN_FILES, IoKind::Other, {IoTooManyOpenFiles, false}},
    // The retried "file in use": another process holds it in a way that forbids the access.
    {ERROR_ACCESS_DENIED, IoKind::Other, {IoAccessDenied, false}},
    {ERROR_SHARING_VIOLATION, IoKind::Other, {IoAccessDenied, false}},
    {ERROR_LOCK_VIOLATION, IoKind::Other, {IoAccessDenied, false}},
    {ERROR_INVALID_HANDLE, IoKind::Other, {IoInvalidHandle, false}},
    {ERROR_FILE_EXISTS, IoKind::Other, {IoFileExists, false}},
    {ERROR_ALREADY_EXISTS, IoKind::Other, {IoFileExists, false}},
    // A write that could not store the whole record.
    {ERROR_DISK_FULL, IoKind::Write, {IoShortWrite, false}},
    {ERROR_HANDLE_DISK_FULL, IoKind::Write, {IoShortWrite, false}},
    {ERROR_BROKEN_PIPE, IoKind::Write, {IoShortWrite, false}},
    {ERROR_NO_DATA, IoKind::Write, {IoShortWrite, false}},
    // Device errors: DOS critical errors.
    {ERROR_WRITE_PROTECT, IoKind::Other, {CriticalWriteProtect, true}},
    {ERROR_NOT_READY, IoKind::Other, {CriticalDriveNotReady, true}},
    {ERROR_CRC, IoKind::Other, {4, true}},
    {ERROR_SEEK, IoKind::Other, {6, true}},
    {ERROR_SECTOR_NOT_FOUND, IoKind::Other, {8, true}},
    {ERROR_WRITE_FAULT, IoKind::Other, {10, true}},
    {ERROR_READ_FAULT, IoKind::Other, {11, true}},
    {ERROR_GEN_FAILURE, IoKind::Other, {CriticalGeneralFailure, true}},
};

}  // namespace

// Depends on the operation as well as the code: ERROR_DISK_FULL gives IoShortWrite for
// IoKind::Write, but for another kind its row is passed over and the result is IoGeneralError.
MappedError DosErrorOf(HostErrorCode error, IoKind kind) {
    for (const Win32Row& row : Win32Table) {
        if (row.Error == static_cast<DWORD>(error) && (row.Kind == IoKind::Other || row.Kind == kind)) return row.Dos;
    }
    // Code 0 has no row and ends here too, so ask only after a call has failed.
    return {IoGeneralError, false};
}

// Sorts by code alone and apart from the DOS table, which is coarser in places:
// ERROR_LOCK_VIOLATION is LockTaken here, while the table folds it into IoAccessDenied with the
// sharing violation.
HostFailure ErrorMeaning(HostErrorCode error) {
    switch (static_cast<DWORD>(error)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return HostFailure::NotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return HostFailure::Exists;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return HostFailure::AccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return HostFailure::DiskFull;
        case ERROR_GEN_FAILURE: return HostFailure::DeviceError;
        case ERROR_INVALID_HANDLE: return HostFailure::BadHandle;
        case ERROR_LOCK_VIOLATION: return HostFailure::LockTaken;
        // These four can come from a hard link attempt that the volume or file cannot satisfy, as
        // opposed to a bad name or an existing target.
        case ERROR_NOT_SAME_DEVICE:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_TOO_MANY_LINKS: return HostFailure::NoHardLinks;
        default: return HostFailure::Other;
    }
}

// Picks one code per failure, chosen so that ErrorMeaning turns it back into the same failure. The
// other way loses detail: ERROR_SHARING_VIOLATION becomes AccessDenied and returns as
// ERROR_ACCESS_DENIED. Keep both switches in step when adding a failure.
HostErrorCode ErrorOf(HostFailure failure) {
    switch (failure) {
        case HostFailure::NotFound: return ERROR_FILE_NOT_FOUND;
        case HostFailure::Exists: return ERROR_FILE_EXISTS;
        case HostFailure::AccessDenied: return ERROR_ACCESS_DENIED;
        case HostFailure::DiskFull: return ERROR_DISK_FULL;
        case HostFailure::DeviceError: return ERROR_GEN_FAILURE;
        case HostFailure::BadHandle: return ERROR_INVALID_HANDLE;
        case HostFailure::LockTaken: return ERROR_LOCK_VIOLATION;
        case HostFailure::NoHardLinks: return ERROR_NOT_SAME_DEVICE;
        case HostFailure::Other: break;
    }
    // Neither ErrorMeaning nor the DOS table lists this code, so it reads back as Other and maps
    // to IoGeneralError.
    return ERROR_INVALID_PARAMETER;
}

}  // namespace platform
