/*
 * Translates an errno value into the DOS numbering by a first-match search of one constant table.
 * A row holds for every operation unless it is marked for writes, and an errno with no fitting row
 * becomes general error 31. Nothing is kept between calls.
 */
#include "platform/dos_error.h"

#include <cerrno>

namespace platform {

namespace {

struct ErrnoRow {
    int Errno;
    IoKind Kind;  // IoKind::Other rows apply to every operation
    // With the flag true the code is a bare critical-error code: EROFS gives 0 here, which must
    // not be read as IoOk.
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

MappedError DosErrorFromErrno(int error, IoKind kind) {
    for (const ErrnoRow& row : ErrnoTable) {
        // ENOSPC during a write gives 101; with IoKind::Other its row is passed over, no later row
        // fits, and the result is 31.
        if (row.Errno == error && (row.Kind == IoKind::Other || row.Kind == kind)) return row.Error;
    }
    return {IoGeneralError, false};
}

}  // namespace platform
