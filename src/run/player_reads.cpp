#include "run/player_reads.h"

#include <cstring>

#include "dos/dos_name.h"
#include "host/host.h"
#include "host/read_ahead.h"
#include "dos/runtime.h"
#include "recfile/record_access.h"
#include "run/run_state.h"
#include "run/standing_record.h"
#include "run/stops.h"

namespace run {

namespace {

using platform::IoResultCode;

// A failed open or size query of the count: the run-time error, with advice
// for the causes an operator can mend.
[[noreturn]] void CountFailed(IoResultCode code) {
    platform::MessageText advice;
    if (code == platform::IoTooManyOpenFiles) {
        advice = platform::MessageText(
            "No file descriptor was left to open PLAYERS.QZT: the limit on open files is too low. Nothing was written; "
            "raise it (ulimit -n) and run again.");
    } else if (code == platform::IoWriteProtected) {
        advice = platform::MessageText(
            "PLAYERS.QZT is on a read-only (write-protected) file system. Nothing was written; make it writable, or "
            "copy the directory to a writable disk, and run again.");
    } else if (code == platform::IoAccessDenied) {
        advice = platform::MessageText("PLAYERS.QZT may not be read and written by user ");
        advice.AppendNumber(platform::Host().CurrentUser());
        platform::FileInfo player;
        if (platform::Host().LookUp(platform::RememberedDosName(PlayerFileName).CStr(), player)) {
            advice.Append(" (it belongs to user ").AppendNumber(player.Owner).Append(")");
        }
        advice.Append(". Nothing was written; run as the user who owns the player file.");
        // Where access lists decide (Windows), a denial at the count is most
        // often another program that holds the file without sharing it.
        if (!platform::PermissionBitsTellWriters()) {
            advice.Append(" Another program may hold PLAYERS.QZT without sharing it: close it and run again.");
        }
    } else if (code == platform::IoFileNotFound && !recfile::FileExists(BackupFileName)) {
        advice = platform::MessageText(
            "There is no PLAYERS.QZT here: run the tool in the directory that holds the player file.");
    } else if (code == platform::IoFileNotFound) {
        const Standing& s = Run.StandingRecord;
        if (s.Stands && s.Backup == FileState::Converted) {
            advice.Append("PLAYERS.BAK is the whole conversion of an earlier run whose swap stopped after deleting "
                          "PLAYERS.QZT: ")
                .Append(Run.Tool->Name)
                .Append(" --finish-swap installs it.");
        } else {
            advice.Append("PLAYERS.BAK is here without PLAYERS.QZT, and it is not a finished conversion: it is partial "
                          "or was refused, and must not be used. Put the player file back as PLAYERS.QZT and run again.");
        }
    }
    platform::RunError(code, PlayerFileName, advice.View());
}

}  // namespace

// The count is the only file access outside the record-file operations.
void CountRecords(std::int64_t& size) {
    platform::RecordFile& file = Run.BackupFile;
    platform::AssignFile(file, PlayerFileName);
    IoResultCode code = platform::OpenFile(file, DiskRecordSize);
    if (code != platform::IoOk) CountFailed(code);
    Run.PlayerSeen = file.Opened;
    size = 0;
    code = platform::FileSizeBytes(file, size);
    (void)platform::CloseFile(file);
    if (code != platform::IoOk) CountFailed(code);

    const std::int64_t count = RecordsToProcess(size);
    if (count > MaxRecordCount) {
        platform::MessageText place(PlayerFileName);
        place.Append(", ").AppendNumber(count).Append(" records");
        platform::MessageText advice("PLAYERS.QZT holds ");
        advice.AppendNumber(count).Append(" records, more than the ").AppendNumber(MaxRecordCount);
        advice.Append(" these tools convert. Nothing was written.");
        platform::RunError(201, place.View(), advice.View());
    }
    Run.RecordCount = static_cast<std::int32_t>(count);
}

std::int64_t RecordsToProcess(std::int64_t size) {
    const std::int64_t records = (size + DiskRecordSize - 1) / DiskRecordSize;
    return records < 1 ? 1 : records;
}

void BeginReadAhead() {
    Run.Ahead.Index = -1;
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
    Run.Ahead.Index = -1;
}

void ReadAheadRecord(std::int16_t index, std::uint8_t openMode) {
    if (!platform::ReadAheadThreadRunning()) return;
    ReadAhead& ahead = Run.Ahead;
    ahead.Index = index;
    ahead.Mode = openMode;
    ahead.Waits = recfile::RetryWaits;
    const platform::HostPathText path = platform::RememberedDosName(PlayerFileName);
    platform::StartReadAhead(path.CStr(), platform::OpenRequestOf(openMode, platform::OpenedInfo::Cached),
                             static_cast<std::int64_t>(index) * DiskRecordSize, &ahead.Buffer, DiskRecordSize);
}

bool TakeReadAhead(std::int16_t index, records::SourcePlayerRecord& source) {
    ReadAhead& ahead = Run.Ahead;
    if (ahead.Index < 0 || ahead.Index != index) return false;
    ahead.Index = -1;
    platform::FileInfo opened;
    if (!platform::AwaitReadAhead(opened)) return false;
    // The identity check of the loop's own open, and nothing the sequential
    // read would have met later: a wait makes the read made ahead older
    // than the one it stands for, and a stop signal is the loop's to act on.
    if (!platform::SameFile(opened, Run.PlayerSeen)) return false;
    if (recfile::RetryWaits != ahead.Waits || platform::NotedStopSignal.load() != 0) return false;
    // As the loop's own open leaves them.
    platform::FileOpenMode = ahead.Mode;
    std::memcpy(&source, &ahead.Buffer, DiskRecordSize);
    return true;
}

void ReadSourceRecord(std::int16_t index, records::SourcePlayerRecord& source, std::uint8_t openMode) {
    if (TakeReadAhead(index, source)) return;
    // The player file is never created here: gone, it is an error.
    platform::RecordFile& file = Run.PlayerFile;
    if (!recfile::OpenExistingRecordFile(file, PlayerFileName, DiskRecordSize, openMode)) {
        FileChangedStop(PlayerFileName, "was deleted or replaced");
    }
    if (!platform::SameFile(file.Opened, Run.PlayerSeen)) FileChangedStop(PlayerFileName, "was replaced");
    recfile::ReadRecord(file, index, &source, false);
    recfile::CloseRecordFile(file);
}

}  // namespace run
