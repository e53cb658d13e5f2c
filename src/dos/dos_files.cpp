#include "dos/dos_files.h"

#include <algorithm>
#include <cstring>

#include "dos/dos_name.h"
#include "host/host.h"
#include "dos/interrupts.h"

namespace platform {

std::uint8_t FileOpenMode = OpenModeCompatibleReadWrite;
bool ReadPastCache = false;

namespace {

// Bytes of a file written between two background write-backs.
constexpr std::int64_t WriteBackStep = 4 << 20;

// The code for a failed host call: device errors go through the
// critical-error vector, whose handler may ask for the call again. As DOS
// bounds its own retries, one operation is retried at most
// CriticalRetryLimit times; then it fails as if the handler had said "fail".
enum class Failure { Retry, Report };

class Attempts {
public:
    // The outcome of the last failed host call.
    Failure Classify(IoKind kind, IoResultCode& code) {
        const MappedError dos = DosErrorOf(Host().LastError(), kind);
        if (!dos.Critical) {
            code = dos.Code;
            return Failure::Report;
        }
        if (RaiseCriticalError(static_cast<std::uint8_t>(dos.Code)) == CriticalRetry &&
            criticalRetries_ < CriticalRetryLimit) {
            ++criticalRetries_;
            return Failure::Retry;
        }
        code = static_cast<IoResultCode>(IoCriticalBase + dos.Code);
        return Failure::Report;
    }

private:
    int criticalRetries_ = 0;
};

// Moves one record between a buffer and the file at its position, one host
// call after another until the record is whole: transfer(done) moves what is
// left after the first done bytes and answers the bytes moved, or -1. A call
// that moves nothing ends the record as short (shortCode); a failed one is
// retried or reported as a failure of that kind.
template <class Transfer>
IoResultCode TransferRecord(const RecordFile& file, IoKind kind, IoResultCode shortCode, Transfer transfer) {
    std::size_t done = 0;
    Attempts attempts;
    while (done < file.RecordSize) {
        const long long n = transfer(done);
        if (n == 0) return shortCode;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        IoResultCode code = IoOk;
        if (attempts.Classify(kind, code) == Failure::Report) return code;
    }
    return IoOk;
}

// Opens under the name found for it before; when that entry has gone, the
// name is looked up once more. Links are never followed, a FIFO never waits
// for a writer, and what was opened must be a regular file.
IoResultCode OpenWith(RecordFile& file, std::uint16_t recordSize, const OpenRequest& request) {
    if (file.IsOpen) (void)CloseFile(file);
    HostPathText path = RememberedDosName(file.Name);
    bool lookedAgain = false;
    Attempts attempts;
    for (;;) {
        FileInfo info;
        const HostFile opened = Host().OpenFile(path.CStr(), request, info);
        if (opened != NoFile) {
            if (info.Kind != FileKind::Regular) {
                (void)Host().CloseFile(opened);
                return IoGeneralError;
            }
            file.Host = opened;
            file.Handle = static_cast<std::uint16_t>(opened);
            file.RecordSize = recordSize;
            file.IsOpen = true;
            file.Position = 0;
            file.Opened = info;
            return IoOk;
        }
        if (ErrorMeaning(Host().LastError()) == HostFailure::NotFound && !lookedAgain && !request.CreateNew) {
            lookedAgain = true;
            if (ResolveDosName(file.Name, path)) continue;
            return IoFileNotFound;
        }
        IoResultCode code = IoOk;
        if (attempts.Classify(IoKind::Other, code) == Failure::Report) return code;
    }
}

}  // namespace

IoResultCode LastCode(IoKind kind) {
    const MappedError dos = DosErrorOf(Host().LastError(), kind);
    return static_cast<IoResultCode>(dos.Critical ? IoCriticalBase + dos.Code : dos.Code);
}

void AssignFile(RecordFile& file, std::string_view name) {
    std::memset(file.Name, 0, sizeof file.Name);
    std::memcpy(file.Name, name.data(), std::min<std::size_t>(name.size(), sizeof file.Name - 1));
    file.IsOpen = false;
}

IoResultCode CreateRecordFile(RecordFile& file, std::uint16_t recordSize) {
    OpenRequest request;
    request.Write = true;
    request.CreateNew = true;
    request.Permissions = 0600;
    request.Sharing = FileOpenMode & SharingBits;
    return OpenWith(file, recordSize, request);
}

OpenRequest OpenRequestOf(std::uint8_t openMode, OpenedInfo opened) {
    OpenRequest request;
    request.CachedInfo = opened == OpenedInfo::Cached;
    const std::uint8_t access = openMode & AccessBits;
    request.Read = access != AccessWrite;
    request.Write = access != AccessRead;
    request.Sharing = openMode & SharingBits;
    request.Uncached = ReadPastCache && !request.Write;
    return request;
}

IoResultCode OpenFile(RecordFile& file, std::uint16_t recordSize, OpenedInfo opened) {
    return OpenWith(file, recordSize, OpenRequestOf(FileOpenMode, opened));
}

IoResultCode SeekRecord(RecordFile& file, std::int32_t n) {
    if (!file.IsOpen) return IoFileNotOpen;
    // The position is the file's own: reads and writes are made at it, so
    // that positioning and the transfer are one host call.
    file.Position = static_cast<std::int64_t>(n) * file.RecordSize;
    return IoOk;
}

IoResultCode ReadBlock(RecordFile& file, void* buffer) {
    if (!file.IsOpen) return IoFileNotOpen;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const IoResultCode code = TransferRecord(file, IoKind::Other, IoShortRead, [&](std::size_t done) {
        return Host().ReadAt(file.Host, bytes + done, file.RecordSize - done,
                             file.Position + static_cast<std::int64_t>(done));
    });
    if (code == IoOk) file.Position += file.RecordSize;
    return code;
}

IoResultCode WriteBlock(RecordFile& file, const void* buffer) {
    if (!file.IsOpen) return IoFileNotOpen;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const IoResultCode code = TransferRecord(file, IoKind::Write, IoShortWrite, [&](std::size_t done) {
        return Host().WriteAt(file.Host, bytes + done, file.RecordSize - done,
                              file.Position + static_cast<std::int64_t>(done));
    });
    if (code != IoOk) return code;
    const std::int64_t end = file.Position + file.RecordSize;
    // Each time the file grows past a write-back step, the step just filled
    // is handed to the disk in the background, so that the final flush has
    // little left to do. Its outcome is the flush's to report.
    if (end / WriteBackStep != file.Position / WriteBackStep) {
        const std::int64_t step = (end / WriteBackStep - 1) * WriteBackStep;
        (void)Host().StartWriteBack(file.Host, step, WriteBackStep);
    }
    file.Position = end;
    return IoOk;
}

IoResultCode TruncateFile(RecordFile& file) {
    if (!file.IsOpen) return IoFileNotOpen;
    Attempts attempts;
    for (;;) {
        if (Host().SetFileSize(file.Host, file.Position)) return IoOk;
        IoResultCode code = IoOk;
        if (attempts.Classify(IoKind::Write, code) == Failure::Report) return code;
    }
}

IoResultCode FlushFile(RecordFile& file) {
    if (!file.IsOpen) return IoFileNotOpen;
    Attempts attempts;
    for (;;) {
        if (Host().FlushFile(file.Host)) return IoOk;
        IoResultCode code = IoOk;
        if (attempts.Classify(IoKind::Write, code) == Failure::Report) return code;
    }
}

IoResultCode CopyOwnerAndMode(RecordFile& file, const FileInfo& like) {
    if (!file.IsOpen) return IoFileNotOpen;
    return Host().CopyOwnerAndMode(file.Host, like) ? IoOk : LastCode(IoKind::Other);
}

IoResultCode FileSizeBytes(RecordFile& file, std::int64_t& size) {
    if (!file.IsOpen) return IoFileNotOpen;
    Attempts attempts;
    for (;;) {
        FileInfo info;
        if (Host().DescribeFile(file.Host, info)) {
            size = info.Size;
            return IoOk;
        }
        IoResultCode code = IoOk;
        if (attempts.Classify(IoKind::Other, code) == Failure::Report) return code;
    }
}

IoResultCode CloseFile(RecordFile& file) {
    if (!file.IsOpen) return IoFileNotOpen;
    file.IsOpen = false;
    // The handle is gone whatever close answers, so it is not retried.
    if (Host().CloseFile(file.Host)) return IoOk;
    const IoResultCode code = LastCode(IoKind::Write);
    return code == IoOk ? IoGeneralError : code;
}

IoResultCode FindEntry(std::string_view name, EntryAttributes& attributes) {
    attributes = {};
    HostPathText path;
    if (!ResolveDosName(name, path, &attributes.Info)) return IoFileNotFound;
    if (attributes.Info.Links == 0) return LastCode(IoKind::Other);  // there, but it cannot be examined
    const std::size_t slash = path.View().rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path.View() : path.View().substr(slash + 1);
    attributes.Directory = attributes.Info.Kind == FileKind::Directory;
    attributes.ReadOnly = (attributes.Info.Permissions & 0222U) == 0;
    attributes.Hidden = !base.empty() && base[0] == '.';
    return IoOk;
}

}  // namespace platform
