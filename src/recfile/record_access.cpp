#include "recfile/record_access.h"

#include <algorithm>
#include <cstring>

#include "dos/console.h"
#include "dos/delay_random.h"
#include "dos/runtime.h"
#include "service/lock_service.h"
#include "service/service_status.h"

namespace recfile {

using platform::IoOk;
using service::Status;

std::uint8_t RetryCount = 0;
std::uint32_t RetryWaits = 0;
FatalAdvice FatalErrorAdvice = nullptr;

namespace {

// A message naming the file: the message text followed directly by the name.
platform::MessageText Message(std::string_view text, std::string_view name) {
    platform::MessageText message(text);
    message.Append(name);
    return message;
}

// Ends the program through FatalError when code is not 0.
void FailUnlessOk(IoResultCode code, std::string_view text, std::string_view name) {
    if (code != IoOk) FatalError(Message(text, name).View(), static_cast<std::int16_t>(code));
}

// Makes the attempt again, after a back-off, for as long as IoRetryCheck
// asks for it (access denied, up to the retry limit); its last outcome.
template <class Attempt>
IoResultCode Retried(std::string_view name, Attempt attempt) {
    IoResultCode code;
    do {
        code = attempt();
    } while (!IoRetryCheck(code, name));
    return code;
}

IoResultCode PositionAt(RecordFile& file, std::int32_t n, std::string_view name) {
    return Retried(name, [&] { return platform::SeekRecord(file, n); });
}

std::int32_t RegionOffset(const RecordFile& file, std::int32_t n) {
    // Signed 32-bit product, wrapping as the 32-bit multiply does.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * file.RecordSize);
}

}  // namespace

bool RetryCheck(bool retryable, std::string_view name) {
    if (!retryable) {
        RetryCount = 0;
        return true;
    }
    if (RetryCount >= RetryLimit) FatalError(Message("Unable to lock file ", name).View(), Status.ServiceError);
    if (RetryCount == 0) {
        // Otherwise the operator waits up to 50 seconds in silence.
        platform::MessageText notice(name);
        notice.Append(": access denied, retrying for up to 50 seconds");
        platform::WriteAdviceLine(notice.View());
    }
    ++RetryCount;
    ++RetryWaits;
    // A stop signal ends the wait, and with it the run, at once.
    platform::Delay(500U + platform::Random(500));
    platform::CheckStopSignal();
    return false;
}

bool IoRetryCheck(IoResultCode code, std::string_view name) { return RetryCheck(code == platform::IoAccessDenied, name); }

bool LockRetryCheck(std::string_view name) {
    const bool classTwo = service::ErrorClass() == 2;
    return RetryCheck(classTwo && !Status.ServiceOk, name);
}

void LockRecordRegion(std::uint16_t handle, std::int32_t offset, std::int32_t length, std::string_view name) {
    do {
        service::ClearServiceStatus();
        if (!service::LockRegion(offset, length, handle, 1, 1)) {
            Status.ServiceOk = false;
            Status.ServiceError = service::ErrorLockFailed;
        }
    } while (!LockRetryCheck(name));
}

void UnlockRecordRegion(std::uint16_t handle, std::int32_t offset, std::int32_t length, std::string_view name) {
    do {
        service::ClearServiceStatus();
        if (!service::UnlockRegion(offset, length, handle)) {
            Status.ServiceOk = false;
            Status.ServiceError = service::ErrorUnlockFailed;
        }
    } while (!LockRetryCheck(name));
}

bool FileExists(std::string_view name) {
    platform::EntryAttributes attributes{};
    return platform::FindEntry(name, attributes) == IoOk && !attributes.Directory;
}

platform::PathText FileNameOf(const RecordFile& file) {
    const char* end = std::find(file.Name, file.Name + sizeof file.Name - 1, '\0');
    return platform::PathText({file.Name, static_cast<std::size_t>(end - file.Name)});
}

namespace {

bool RegularFileThere(std::string_view name) {
    platform::EntryAttributes attributes{};
    return platform::FindEntry(name, attributes) == IoOk && attributes.Info.Kind == platform::FileKind::Regular;
}

// Steps 2 to 4 of an open: the shared mode, then the open with its retries.
// For a file that must be there, the open itself answers whether a regular
// file is: only when it fails is the name looked at, and one that is missing
// or anything but a regular file (a directory is access denied to an open)
// ends the attempts as not found.
IoResultCode OpenShared(RecordFile& file, std::string_view name, std::uint16_t recordSize, std::uint8_t openMode,
                        bool mustBeThere) {
    platform::FileOpenMode = openMode;
    platform::AssignFile(file, name);
    const platform::OpenedInfo opened = mustBeThere ? platform::OpenedInfo::Cached : platform::OpenedInfo::Fetched;
    // Not found is not retried: the retry decision lets it go at once.
    return Retried(name, [&] {
        const IoResultCode code = platform::OpenFile(file, recordSize, opened);
        if (code != IoOk && mustBeThere && !RegularFileThere(name)) return platform::IoFileNotFound;
        return code;
    });
}

}  // namespace

void OpenRecordFile(RecordFile& file, std::string_view name, std::uint16_t recordSize) {
    if (!FileExists(name)) {
        // Creation is not retried: a failure here is a run-time error stop.
        platform::AssignFile(file, name);
        IoResultCode code = platform::CreateRecordFile(file, recordSize);
        if (code == IoOk) code = platform::CloseFile(file);
        if (code != IoOk) platform::RunError(code, FileNameOf(file).View());
    }
    FailUnlessOk(OpenShared(file, name, recordSize, platform::OpenModeSharedReadWrite, false), "Error opening file ",
                 name);
}

bool OpenExistingRecordFile(RecordFile& file, std::string_view name, std::uint16_t recordSize,
                            std::uint8_t openMode) {
    const IoResultCode code = OpenShared(file, name, recordSize, openMode, true);
    if (code == platform::IoFileNotFound) return false;
    FailUnlessOk(code, "Error opening file ", name);
    return true;
}

void CloseRecordFile(RecordFile& file) {
    const platform::PathText name = FileNameOf(file);
    // One attempt: the host releases the handle whatever the close answers,
    // so a second one could only find the file closed already.
    FailUnlessOk(platform::CloseFile(file), "Error closing file ", name.View());
}

void ReadRecord(RecordFile& file, std::int32_t n, void* buffer, bool lock) {
    const platform::PathText name = FileNameOf(file);
    if (lock) LockRecordRegion(file.Handle, RegionOffset(file, n), file.RecordSize, name.View());
    FailUnlessOk(PositionAt(file, n, name.View()), "Error seeking file ", name.View());
    FailUnlessOk(Retried(name.View(), [&] { return platform::ReadBlock(file, buffer); }), "Error reading file ",
                 name.View());
}

void WriteRecord(RecordFile& file, std::int32_t n, const void* buffer) {
    const platform::PathText name = FileNameOf(file);
    FailUnlessOk(PositionAt(file, n, name.View()), "Error seeking file ", name.View());
    FailUnlessOk(Retried(name.View(), [&] { return platform::WriteBlock(file, buffer); }), "Error writing file ",
                 name.View());
    UnlockRecordRegion(file.Handle, RegionOffset(file, n), file.RecordSize, name.View());
}

void TruncateRecordFile(RecordFile& file, std::int32_t n) {
    const platform::PathText name = FileNameOf(file);
    FailUnlessOk(PositionAt(file, n, name.View()), "Error seeking file ", name.View());
    const IoResultCode code = Retried(name.View(), [&] {
        const IoResultCode truncated = platform::TruncateFile(file);
        return truncated == IoOk ? platform::FlushFile(file) : truncated;
    });
    FailUnlessOk(code, "Error writing file ", name.View());
}

platform::BoundedText<11> CodeText(std::int32_t code) {
    platform::BoundedText<11> text;
    text.AppendNumber(code);
    return text;
}

void FatalError(std::string_view message, std::int16_t code) {
    platform::SetTextWindow(1, 1, 80, 25);
    platform::ClearWindow();
    platform::MessageText line("Fatal Error - ");
    line.Append(message).Append(" Code - ").Append(CodeText(code).View());
    IoResultCode console = platform::WriteOutput(line.View());
    if (console == IoOk) console = platform::WriteOutput("\r\n");
    platform::MessageText advice;
    const bool advised = FatalErrorAdvice != nullptr && (console == IoOk || code == platform::IoShortWrite) &&
                         FatalErrorAdvice(code, advice);
    if (console != IoOk) platform::RunError(console, "standard output", advised ? advice.View() : std::string_view{});
    if (advised) platform::WriteAdviceLine(advice.View());
    platform::Halt(FatalErrorStatus);
}

}  // namespace recfile
