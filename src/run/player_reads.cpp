#include "run/player_reads.h"

#include <cstring>

#include "platform/dos_name.h"
#include "platform/host.h"
#include "platform/read_ahead.h"
#include "platform/runtime.h"
#include "recfile/record_access.h"
#include "run/player_directory.h"

namespace run {

// Each read fills the first DiskRecordSize bytes of the source buffer.
static_assert(sizeof(records::SourcePlayerRecord) >= DiskRecordSize);

std::int32_t RecordCount = 0;
records::SourcePlayerRecord SourceBuffer{};
std::int16_t RecordNumber = 0;
platform::RecordFile PlayerFile{};
platform::RecordFile BackupFile{};

// The player file as the count found it: every later open must find the
// same one.
platform::FileInfo PlayerSeen;
platform::MessageText CountAdvice;

namespace {

using platform::IoResultCode;

// The helper's own buffer, and what it was asked for: the record (-1 for
// none), the open mode, and the back-offs waited when it was asked.
records::SourcePlayerRecord AheadBuffer{};
std::int32_t aheadIndex = -1;
std::uint8_t aheadMode = 0;
std::uint32_t aheadWaits = 0;

// A failed open or size query of the count: the run-time error, with advice
// for the causes an operator can mend.
[[noreturn]] void CountFailed(IoResultCode code) {
    if (code == platform::IoTooManyOpenFiles) {
        CountAdvice = platform::MessageText(
            "No file descriptor was left to open PLAYERS.QZT: the limit on open files is too low. Nothing was written; "
            "raise it (ulimit -n) and run again.");
    } else if (code == platform::IoWriteProtected) {
        CountAdvice = platform::MessageText(
            "PLAYERS.QZT is on a read-only (write-protected) file system. Nothing was written; make it writable, or "
            "copy the directory to a writable disk, and run again.");
    } else if (code == platform::IoAccessDenied) {
        CountAdvice = platform::MessageText("PLAYERS.QZT may not be read and written by user ");
        CountAdvice.AppendNumber(platform::Host().CurrentUser());
        platform::FileInfo player;
        if (platform::Host().LookUp(platform::RememberedDosName(PlayerFileName).CStr(), player)) {
            CountAdvice.Append(" (it belongs to user ").AppendNumber(player.Owner).Append(")");
        }
        CountAdvice.Append(". Nothing was written; run as the user who owns the player file.");
        // Where access lists decide (Windows), a denial at the count is most
        // often another program that holds the file without sharing it.
        if (!platform::PermissionBitsTellWriters()) {
            CountAdvice.Append(" Another program may hold PLAYERS.QZT without sharing it: close it and run again.");
        }
    } else if (code == platform::IoFileNotFound && !recfile::FileExists(BackupFileName)) {
        CountAdvice = platform::MessageText(
            "There is no PLAYERS.QZT here: run the tool in the directory that holds the player file.");
    }
    platform::RunError(code, PlayerFileName);
}

}  // namespace

// The count is the only file access outside the record-file operations.
void CountRecords(std::int64_t& size) {
    platform::AssignFile(BackupFile, PlayerFileName);
    IoResultCode code = platform::OpenFile(BackupFile, DiskRecordSize);
    if (code != platform::IoOk) CountFailed(code);
    PlayerSeen = BackupFile.Opened;
    size = 0;
    code = platform::FileSizeBytes(BackupFile, size);
    (void)platform::CloseFile(BackupFile);
    if (code != platform::IoOk) CountFailed(code);

    const std::int64_t count = RecordsToProcess(size);
    if (count > MaxRecordCount) {
        platform::MessageText place(PlayerFileName);
        place.Append(", ").AppendNumber(count).Append(" records");
        CountAdvice = platform::MessageText("PLAYERS.QZT holds ");
        CountAdvice.AppendNumber(count).Append(" records, more than the ").AppendNumber(MaxRecordCount);
        CountAdvice.Append(" these tools convert. Nothing was written.");
        platform::RunError(201, place.View());
    }
    RecordCount = static_cast<std::int32_t>(count);
}

std::int64_t RecordsToProcess(std::int64_t size) {
    const std::int64_t records = (size + DiskRecordSize - 1) / DiskRecordSize;
    return records < 1 ? 1 : records;
}

void BeginReadAhead() {
    aheadIndex = -1;
    // Two reads of the player file in flight: where every open drops its
    // cached data anyway, reads past the cache keep one read's open from
    // waiting on the other's pages.
    if (platform::StartReadAheadThread() && platform::Host().CallsMayOverlap()) {
        platform::ReadPastCache = platform::Host().DescribeFileSystem(".").OpensDropCachedData;
    }
}

void EndReadAhead() {
    platform::EndReadAheadThread();
    platform::ReadPastCache = false;
    aheadIndex = -1;
}

void ReadAheadRecord(std::int16_t index, std::uint8_t openMode) {
    if (!platform::ReadAheadThreadRunning()) return;
    aheadIndex = index;
    aheadMode = openMode;
    aheadWaits = recfile::RetryWaits;
    const platform::HostPathText path = platform::RememberedDosName(PlayerFileName);
    platform::StartReadAhead(path.CStr(), platform::OpenRequestOf(openMode, platform::OpenedInfo::Cached),
                             static_cast<std::int64_t>(index) * DiskRecordSize, &AheadBuffer, DiskRecordSize);
}

bool TakeReadAhead(std::int16_t index, records::SourcePlayerRecord& source) {
    if (aheadIndex < 0 || aheadIndex != index) return false;
    aheadIndex = -1;
    platform::FileInfo opened;
    if (!platform::AwaitReadAhead(opened)) return false;
    // The identity check of the loop's own open, and nothing the sequential
    // read would have met later: a wait makes the read made ahead older
    // than the one it stands for, and a stop signal is the loop's to act on.
    if (!platform::SameFile(opened, PlayerSeen)) return false;
    if (recfile::RetryWaits != aheadWaits || platform::NotedStopSignal.load() != 0) return false;
    // As the loop's own open leaves them.
    platform::FileOpenMode = aheadMode;
    std::memcpy(&source, &AheadBuffer, DiskRecordSize);
    return true;
}

void ReadSourceRecord(std::int16_t index, records::SourcePlayerRecord& source, std::uint8_t openMode) {
    if (TakeReadAhead(index, source)) return;
    // The player file is never created here: gone, it is an error.
    if (!recfile::OpenExistingRecordFile(PlayerFile, PlayerFileName, DiskRecordSize, openMode)) {
        FileChangedStop(PlayerFileName, "was deleted or replaced");
    }
    if (!platform::SameFile(PlayerFile.Opened, PlayerSeen)) FileChangedStop(PlayerFileName, "was replaced");
    recfile::ReadRecord(PlayerFile, index, &source, false);
    recfile::CloseRecordFile(PlayerFile);
}


void ResetPlayerReads() {
    EndReadAhead();
    RecordCount = 0;
    SourceBuffer = {};
    RecordNumber = 0;
    PlayerFile = {};
    BackupFile = {};
    PlayerSeen = {};
    CountAdvice.Clear();
}

}  // namespace run
