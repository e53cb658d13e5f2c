#include "platform/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_name.h"
#include "platform/host.h"
#include "platform/interrupts.h"

namespace platform {

std::uint8_t FileOpenMode = OpenModeCompatibleReadWrite;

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
    Failure Classify(int error, IoKind kind, IoResultCode& code) {
        const MappedError dos = DosErrorFromErrno(error, kind);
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

int Descriptor(const RecordFile& file) { return file.Handle; }

// The code of a failed call that is reported without a retry.
IoResultCode CodeOf(int error) {
    const MappedError dos = DosErrorFromErrno(error, IoKind::Other);
    return static_cast<IoResultCode>(dos.Critical ? IoCriticalBase + dos.Code : dos.Code);
}

// Opens under the name found for it before; when that entry has gone, the
// name is looked up once more. Links are never followed, a FIFO never waits
// for a writer, and what was opened must be a regular file.
IoResultCode OpenWith(RecordFile& file, std::uint16_t recordSize, int flags) {
    if (file.IsOpen) (void)CloseFile(file);
    HostPathText path = RememberedDosName(file.Name);
    bool lookedAgain = false;
    Attempts attempts;
    for (;;) {
        const int fd = Host().Open(path.CStr(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat info {};
            const bool statted = Host().FileStat(fd, &info) == 0;
            if (fd > 0xFFFF || !statted || !S_ISREG(info.st_mode)) {
                const int error = errno;
                Host().Close(fd);
                if (fd > 0xFFFF) return IoTooManyOpenFiles;
                return statted ? IoGeneralError : DosErrorFromErrno(error, IoKind::Other).Code;
            }
            file.Handle = static_cast<std::uint16_t>(fd);
            file.RecordSize = recordSize;
            file.IsOpen = true;
            file.Position = 0;
            file.Opened = InfoFromStat(info);
            return IoOk;
        }
        if (errno == EINTR) continue;
        if (errno == ENOENT && !lookedAgain && (flags & O_CREAT) == 0) {
            lookedAgain = true;
            if (ResolveDosName(file.Name, path)) continue;
            errno = ENOENT;
        }
        IoResultCode code = IoOk;
        if (attempts.Classify(errno, IoKind::Other, code) == Failure::Report) return code;
    }
}

}  // namespace

void AssignFile(RecordFile& file, std::string_view name) {
    std::memset(file.Name, 0, sizeof file.Name);
    std::memcpy(file.Name, name.data(), std::min<std::size_t>(name.size(), sizeof file.Name - 1));
    file.IsOpen = false;
}

IoResultCode CreateFile(RecordFile& file, std::uint16_t recordSize) {
    return OpenWith(file, recordSize, O_RDWR | O_CREAT | O_EXCL);
}

IoResultCode OpenFile(RecordFile& file, std::uint16_t recordSize) {
    static constexpr int Access[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
    return OpenWith(file, recordSize, Access[FileOpenMode & 3]);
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
    std::size_t done = 0;
    Attempts attempts;
    while (done < file.RecordSize) {
        const ssize_t n = Host().ReadAt(Descriptor(file), bytes + done, file.RecordSize - done,
                                        static_cast<off_t>(file.Position + static_cast<std::int64_t>(done)));
        if (n == 0) return IoShortRead;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        IoResultCode code = IoOk;
        if (errno == EINTR) continue;
        if (attempts.Classify(errno, IoKind::Other, code) == Failure::Report) return code;
    }
    file.Position += file.RecordSize;
    return IoOk;
}

IoResultCode WriteBlock(RecordFile& file, const void* buffer) {
    if (!file.IsOpen) return IoFileNotOpen;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    Attempts attempts;
    while (done < file.RecordSize) {
        const ssize_t n = Host().WriteAt(Descriptor(file), bytes + done, file.RecordSize - done,
                                         static_cast<off_t>(file.Position + static_cast<std::int64_t>(done)));
        if (n == 0) return IoShortWrite;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        IoResultCode code = IoOk;
        if (errno == EINTR) continue;
        if (attempts.Classify(errno, IoKind::Write, code) == Failure::Report) return code;
    }
    const std::int64_t end = file.Position + file.RecordSize;
    // Each time the file grows past a write-back step, the step just filled
    // is handed to the disk in the background, so that the final flush has
    // little left to do. Its outcome is the flush's to report.
    if (end / WriteBackStep != file.Position / WriteBackStep) {
        const std::int64_t step = (end / WriteBackStep - 1) * WriteBackStep;
        (void)Host().StartWriteBack(Descriptor(file), static_cast<off_t>(step), static_cast<off_t>(WriteBackStep));
    }
    file.Position = end;
    return IoOk;
}

IoResultCode TruncateFile(RecordFile& file) {
    if (!file.IsOpen) return IoFileNotOpen;
    Attempts attempts;
    for (;;) {
        if (Host().Truncate(Descriptor(file), static_cast<off_t>(file.Position)) == 0) return IoOk;
        IoResultCode code = IoOk;
        if (attempts.Classify(errno, IoKind::Write, code) == Failure::Report) return code;
    }
}

IoResultCode FlushFile(RecordFile& file) {
    if (!file.IsOpen) return IoFileNotOpen;
    Attempts attempts;
    for (;;) {
        if (Host().Sync(Descriptor(file)) == 0) return IoOk;
        IoResultCode code = IoOk;
        if (attempts.Classify(errno, IoKind::Write, code) == Failure::Report) return code;
    }
}

IoResultCode CopyOwnerAndMode(RecordFile& file, const FileInfo& like) {
    if (!file.IsOpen) return IoFileNotOpen;
    // The owner first: a change of owner may clear bits that the mode then sets.
    if (Host().EffectiveUser() == 0 &&
        Host().ChangeOwner(Descriptor(file), static_cast<uid_t>(like.Owner), static_cast<gid_t>(like.Group)) != 0) {
        return CodeOf(errno);
    }
    if (Host().ChangeMode(Descriptor(file), static_cast<mode_t>(like.Permissions)) != 0) return CodeOf(errno);
    return IoOk;
}

IoResultCode FileSizeBytes(RecordFile& file, std::int64_t& size) {
    if (!file.IsOpen) return IoFileNotOpen;
    Attempts attempts;
    for (;;) {
        struct stat info {};
        if (Host().FileStat(Descriptor(file), &info) == 0) {
            size = info.st_size;
            return IoOk;
        }
        IoResultCode code = IoOk;
        if (attempts.Classify(errno, IoKind::Other, code) == Failure::Report) return code;
    }
}

IoResultCode CloseFile(RecordFile& file) {
    if (!file.IsOpen) return IoFileNotOpen;
    file.IsOpen = false;
    // The descriptor is gone whatever close answers, so it is not retried.
    if (Host().Close(Descriptor(file)) == 0 || errno == EINTR) return IoOk;
    IoResultCode code = IoOk;
    (void)Attempts().Classify(errno, IoKind::Write, code);
    return code == IoOk ? IoGeneralError : code;
}

IoResultCode FindEntry(std::string_view name, EntryAttributes& attributes) {
    attributes = {};
    HostPathText path;
    if (!ResolveDosName(name, path, &attributes.Info)) return IoFileNotFound;
    if (attributes.Info.Inode == 0 && attributes.Info.Device == 0) {
        // Found, but the lookup could not examine it.
        return DosErrorFromErrno(errno, IoKind::Other).Code;
    }
    const std::size_t slash = path.View().rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path.View() : path.View().substr(slash + 1);
    attributes.Directory = attributes.Info.Kind == FileKind::Directory;
    attributes.ReadOnly = (attributes.Info.Permissions & 0222U) == 0;
    attributes.Hidden = !base.empty() && base[0] == '.';
    return IoOk;
}

}  // namespace platform
