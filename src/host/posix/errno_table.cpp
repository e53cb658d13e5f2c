// The one table of errno values: their DOS numbers and what the platform's
// logic needs to know of them.
#include <cerrno>
#include <cstddef>
#include <iterator>

#include "host/host.h"

namespace platform {

namespace {

// Each errno once: its DOS number for the operation (IoKind::Other rows
// apply to every operation) and what it means to the platform's logic. An
// errno not listed is DOS's general error and means nothing in particular.
struct ErrnoRow {
    int Errno;
    IoKind Kind;
    MappedError Error;
    HostFailure Meaning;
};

// The first row of each meaning is the errno a test makes a call fail with.
constexpr ErrnoRow ErrnoTable[] = {
    {ENOENT, IoKind::Other, {IoFileNotFound, false}, HostFailure::NotFound},
    {ENOTDIR, IoKind::Other, {IoPathNotFound, false}, HostFailure::Other},
    {ENAMETOOLONG, IoKind::Other, {IoPathNotFound, false}, HostFailure::Other},
    {EMFILE, IoKind::Other, {IoTooManyOpenFiles, false}, HostFailure::Other},
    {ENFILE, IoKind::Other, {IoTooManyOpenFiles, false}, HostFailure::Other},
    // The retried "file in use".
    {EACCES, IoKind::Other, {IoAccessDenied, false}, HostFailure::AccessDenied},
    {EISDIR, IoKind::Other, {IoAccessDenied, false}, HostFailure::Other},
    {EBUSY, IoKind::Other, {IoAccessDenied, false}, HostFailure::Other},
    {ETXTBSY, IoKind::Other, {IoAccessDenied, false}, HostFailure::Other},
    {EBADF, IoKind::Other, {IoInvalidHandle, false}, HostFailure::BadHandle},
    {EEXIST, IoKind::Other, {IoFileExists, false}, HostFailure::Exists},
    {EWOULDBLOCK, IoKind::Other, {IoGeneralError, false}, HostFailure::LockTaken},
    // A hard link the file system cannot make. EPERM is access denied to
    // DOS; the one call whose EPERM the logic asks about is link(), which
    // answers it where the file system makes no links or forbids this one
    // (protected hard links), and a copy can stand in for the link there.
    {EXDEV, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    {EPERM, IoKind::Other, {IoAccessDenied, false}, HostFailure::NoHardLinks},
    {ENOTSUP, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    {EMLINK, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    {ENOSYS, IoKind::Other, {IoGeneralError, false}, HostFailure::NoHardLinks},
    // A write that could not store the whole record.
    {ENOSPC, IoKind::Write, {IoShortWrite, false}, HostFailure::DiskFull},
    {EFBIG, IoKind::Write, {IoShortWrite, false}, HostFailure::Other},
    {EDQUOT, IoKind::Write, {IoShortWrite, false}, HostFailure::Other},
    {EPIPE, IoKind::Write, {IoShortWrite, false}, HostFailure::Other},
    // Device errors: DOS critical errors.
    {EROFS, IoKind::Other, {CriticalWriteProtect, true}, HostFailure::Other},
    {ENXIO, IoKind::Other, {CriticalDriveNotReady, true}, HostFailure::Other},
    {ENODEV, IoKind::Other, {CriticalDriveNotReady, true}, HostFailure::Other},
    {ENOMEDIUM, IoKind::Other, {CriticalDriveNotReady, true}, HostFailure::Other},
    {EIO, IoKind::Other, {CriticalGeneralFailure, true}, HostFailure::DeviceError},
};

constexpr bool EachErrnoOnce() {
    for (std::size_t i = 0; i < std::size(ErrnoTable); ++i) {
        for (std::size_t j = i + 1; j < std::size(ErrnoTable); ++j) {
            if (ErrnoTable[i].Errno == ErrnoTable[j].Errno) return false;
        }
    }
    return true;
}
static_assert(EachErrnoOnce(), "an errno has one row");

}  // namespace

MappedError DosErrorOf(HostErrorCode error, IoKind kind) {
    for (const ErrnoRow& row : ErrnoTable) {
        if (row.Errno == error && (row.Kind == IoKind::Other || row.Kind == kind)) return row.Error;
    }
    return {IoGeneralError, false};
}

HostFailure ErrorMeaning(HostErrorCode error) {
    for (const ErrnoRow& row : ErrnoTable) {
        if (row.Errno == error) return row.Meaning;
    }
    return HostFailure::Other;
}

HostErrorCode ErrorOf(HostFailure failure) {
    for (const ErrnoRow& row : ErrnoTable) {
        if (row.Meaning == failure && failure != HostFailure::Other) return row.Errno;
    }
    return EINVAL;
}

}  // namespace platform
