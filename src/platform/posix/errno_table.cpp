// The one table from errno values onto the DOS numbering, and what the
// platform's logic needs to know of an errno.
#include <cerrno>

#include "platform/host.h"

namespace platform {

namespace {

struct ErrnoRow {
    int Errno;
    IoKind Kind;  // IoKind::Other rows apply to every operation
    // The flag beside the code is true only in the device-error rows, which hold Critical codes.
    MappedError Error;
};

constexpr ErrnoRow ErrnoTable[] = {
    {ENOENT, IoKind::Other, {IoFileNotFound, false}},
    {ENOTDIR, IoKind::Other, {IoPathNotFound, false}},
    {ENAMETOOLONG, IoKind::Other, {IoPathNotFound, false}},
    {EMFILE, IoKind::Other, {IoTooManyOpenFiles, false}},
    {ENFILE, IoKind::Other, {IoTooManyOpenFiles, false}},
    // The retried "file in use".
    {EACCES, IoKind::Other, {IoAccessDenied, false}},
    {EPERM, IoKind::Other, {IoAccessDenied, false}},
    {EISDIR, IoKind::Other, {IoAccessDenied, false}},
    {EBUSY, IoKind::Other, {IoAccessDenied, false}},
    {ETXTBSY, IoKind::Other, {IoAccessDenied, false}},
    {EBADF, IoKind::Other, {IoInvalidHandle, false}},
    {EEXIST, IoKind::Other, {IoFileExists, false}},
    // A write that could not store the whole record.
    {ENOSPC, IoKind::Write, {IoShortWrite, false}},
    {EFBIG, IoKind::Write, {IoShortWrite, false}},
    {EDQUOT, IoKind::Write, {IoShortWrite, false}},
    {EPIPE, IoKind::Write, {IoShortWrite, false}},
    // Device errors: DOS critical errors.
    {EROFS, IoKind::Other, {CriticalWriteProtect, true}},
    {ENXIO, IoKind::Other, {CriticalDriveNotReady, true}},
    {ENODEV, IoKind::Other, {CriticalDriveNotReady, true}},
    {ENOMEDIUM, IoKind::Other, {CriticalDriveNotReady, true}},
    {EIO, IoKind::Other, {CriticalGeneralFailure, true}},
};

}  // namespace

// Takes the first row whose errno matches and whose kind is Other or the one asked for. ENOSPC
// with IoKind::Write gives IoShortWrite; with another kind it matches no row and ends as
// IoGeneralError. A row for one operation must stand before an Other row for the same errno, or it
// is never reached.
MappedError DosErrorOf(HostErrorCode error, IoKind kind) {
    for (const ErrnoRow& row : ErrnoTable) {
        if (row.Errno == error && (row.Kind == IoKind::Other || row.Kind == kind)) return row.Error;
    }
    return {IoGeneralError, false};
}

HostFailure ErrorMeaning(HostErrorCode error) {
    switch (error) {
        case ENOENT: return HostFailure::NotFound;
        case EEXIST: return HostFailure::Exists;
        case EACCES: return HostFailure::AccessDenied;
        case ENOSPC: return HostFailure::DiskFull;
        case EIO: return HostFailure::DeviceError;
        case EBADF: return HostFailure::BadHandle;
        case EWOULDBLOCK: return HostFailure::LockTaken;
        // EPERM counts here as a refused link, not as AccessDenied, although DosErrorOf gives it
        // the same code as EACCES.
        case EPERM:
        case ENOTSUP:
        case EXDEV:
        case EMLINK:
        case ENOSYS: return HostFailure::NoHardLinks;
        default: return HostFailure::Other;
    }
}

// Picks one errno per meaning, such that ErrorMeaning turns it back into the same meaning.
// WriteOutput uses it when a write stores nothing: DiskFull becomes ENOSPC, which DosErrorOf maps
// to IoShortWrite.
HostErrorCode ErrorOf(HostFailure failure) {
    switch (failure) {
        case HostFailure::NotFound: return ENOENT;
        case HostFailure::Exists: return EEXIST;
        case HostFailure::AccessDenied: return EACCES;
        case HostFailure::DiskFull: return ENOSPC;
        case HostFailure::DeviceError: return EIO;
        case HostFailure::BadHandle: return EBADF;
        case HostFailure::LockTaken: return EWOULDBLOCK;
        case HostFailure::NoHardLinks: return EXDEV;
        case HostFailure::Other: break;
    }
    // ErrorMeaning has no case for EINVAL, so this value reads back as Other.
    return EINVAL;
}

}  // namespace platform
