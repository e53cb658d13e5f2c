#include "run/convert.h"

#include "finished/finished_record.h"
#include "dos/console.h"
#include "host/host.h"
#include "dos/runtime.h"
#include "recfile/record_access.h"
#include "checksum/checksum.h"
#include "run/keep_original.h"
#include "run/player_directory.h"
#include "run/player_reads.h"
#include "run/preflight.h"
#include "run/run_state.h"
#include "run/stops.h"
#include "run/swap_player_files.h"

namespace run {

using platform::IoResultCode;
using finished::FinishedRecord;
using finished::FinishedRecordName;

namespace {

// Cuts off whatever an earlier, longer run left in the backup file and puts
// the backup on stable storage: the swap deletes the only other copy.
// Opens the backup file; from its first open on it must stay the same file.
// In the loop, a backup file that went away took the records written so far
// with it: that stop says it was deleted.
void OpenBackupFile(bool inLoop = false) {
    if (!Run.Conversion.BackupKnown) {
        recfile::OpenRecordFile(Run.BackupFile, BackupFileName, DiskRecordSize);
        CheckBackupFile(Run.BackupFile.Opened, Run.PlayerSeen);
        Run.Conversion.BackupSeen = Run.BackupFile.Opened;
        Run.Conversion.BackupKnown = true;
        return;
    }
    if (!recfile::OpenExistingRecordFile(Run.BackupFile, BackupFileName, DiskRecordSize)) {
        const bool deleted = inLoop && !recfile::FileExists(BackupFileName);
        FileChangedStop(BackupFileName, deleted ? "was deleted" : "was deleted or replaced");
    }
    if (!platform::SameFile(Run.BackupFile.Opened, Run.Conversion.BackupSeen)) FileChangedStop(BackupFileName, "was replaced");
}

// The player file keeps its permissions (and, as root, its owner) when the
// backup file takes its name.
void FinishBackupFile() {
    OpenBackupFile();
    const IoResultCode code = platform::CopyOwnerAndMode(Run.BackupFile, Run.PlayerSeen);
    if (code != platform::IoOk) {
        platform::MessageText message("Error writing file ");
        message.Append(BackupFileName);
        recfile::FatalError(message.View(), static_cast<std::int16_t>(code));
    }
    recfile::TruncateRecordFile(Run.BackupFile, Run.RecordCount);
    recfile::CloseRecordFile(Run.BackupFile);
}

// From the last look on, the run holds both files, so that neither identity
// can pass to a file made meanwhile; they must be the files it used.
void HoldSwapFiles() {
    SwapFiles& held = Run.Conversion.Held;
    if (HoldPlayerThroughSwap()) {
        held.Player = HoldFile(PlayerFileName, held.PlayerInfo);
        if (held.Player == platform::NoFile || !platform::SameFile(held.PlayerInfo, Run.PlayerSeen)) {
            FileChangedStop(PlayerFileName, "was replaced");
        }
    } else {
        held.PlayerInfo = Run.PlayerSeen;
    }
    held.Backup = HoldFile(BackupFileName, held.BackupInfo);
    if (held.Backup == platform::NoFile || !platform::SameFile(held.BackupInfo, Run.Conversion.BackupSeen)) {
        FileChangedStop(BackupFileName, "was replaced");
    }
}

// Before the delete: the record of the finished conversion, flushed, and the
// directory synced, so that PLAYERS.BAK, PLAYERS.OLD and the record are all
// durable before the only other copy goes. Failing that, nothing is swapped.
void RecordFinishedConversion(const ConversionTool& tool) {
    FinishedRecord record;
    record.Tool = platform::BoundedText<15>(tool.Name);
    record.Records = Run.RecordCount;
    const std::int64_t size = static_cast<std::int64_t>(Run.RecordCount) * DiskRecordSize;
    record.Original = {size, Run.Conversion.OriginalSum.Value()};
    record.Converted = {size, Run.Conversion.ConvertedSum.Value()};
    record.Player = Run.PlayerSeen;
    // The converted file as the swap installs it: its owner and mode set.
    record.Backup = Run.Conversion.Held.BackupInfo;
    const state::Created made = finished::WriteFinishedRecord(record);
    if (made.Made()) return;
    platform::MessageText line(FinishedRecordName);
    line.Append(made.Written ? " was written, but the directory could not be synced" : " cannot be written");
    line.Append(" (DOS error ");
    line.AppendNumber(platform::DosErrorOf(made.Error, platform::IoKind::Write).Code).Append("): nothing was swapped");
    StopRun(SwapFailedStatus, line.View(),
            "PLAYERS.QZT is unchanged and PLAYERS.BAK is not to be used by hand. Mend the cause (room or permissions in "
            "the directory, or a failing disk) and run again.");
}

// One record: read into source, converted into the tool's target, stamped
// and composed, and written as record index of the backup file. While it is
// written, the next record is read ahead.
void ConvertOneRecord(const ConversionTool& tool, records::SourcePlayerRecord& source, std::int16_t index,
                      bool last) {
    ReadSourceRecord(index, source);
    Run.Conversion.OriginalSum.Add(&source, DiskRecordSize);
    const DiskImage image = tool.ConvertRecord(source, index);
    if (!last) ReadAheadRecord(static_cast<std::int16_t>(index + 1), platform::OpenModeSharedReadWrite);
    WriteBackupRecord(index, image);
}

}  // namespace

void Convert(const ConversionTool& tool, const RunOptions& options) {
    std::int64_t size = 0;
    CountRecords(size);
    // Before anything is written: a file converted already, and the room.
    if (!options.Force) {
        const ConvertedFile converted = ConvertedLayout(size, platform::OpenModeSharedReadWrite);
        if (converted.Layout != 0) AlreadyConvertedStop(converted, Run.RecordCount);
    }
    const BackupRoom room = MeasureBackupRoom(size);
    if (!room.Enough()) NoRoomStop(room);
    if (!room.Known) platform::WriteLine(platform::MessageText("The room for PLAYERS.BAK ").Append(UnknownRoomText).View());
    const auto lastIndex = static_cast<std::int16_t>(Run.RecordCount - 1);
    BeginRecordLoop();
    platform::StartProgress(tool.Name, Run.RecordCount);
    BeginReadAhead();
    for (Run.RecordNumber = 0;; ++Run.RecordNumber) {
        platform::CheckStopSignal();
        platform::ShowProgress(Run.RecordNumber);
        SetRecordContext(Run.RecordNumber);
        ConvertOneRecord(tool, Run.SourceBuffer, Run.RecordNumber, Run.RecordNumber == lastIndex);
        if (Run.RecordNumber == lastIndex) break;
    }
    EndReadAhead();
    platform::EndProgress();
    EndRecordLoop();
    platform::SetErrorContext("");
    FinishBackupFile();

    // From the last look to the rename, a stop signal would leave the
    // directory without a player file: it waits until the run has reported.
    platform::HoldStopSignals();
    HoldSwapFiles();
    ConversionState& c = Run.Conversion;
    const std::int64_t converted = static_cast<std::int64_t>(Run.RecordCount) * DiskRecordSize;
    CheckFilesBeforeSwap(Run.PlayerSeen, c.BackupSeen, converted);
    if (options.KeepOriginal) KeepOriginal(Run.PlayerSeen);
    RecordFinishedConversion(tool);
    PrepareSwap(c.Held, {converted, c.OriginalSum.Value()}, {converted, c.ConvertedSum.Value()});
    c.SwapStarted = true;
    SwapPlayerFiles();
    platform::WriteDosLine("All Done!");
    EndSwap(tool.Name, c.Held);
}

void WriteBackupRecord(std::int16_t index, DiskImage image) {
    // Once the backup file is known, its open tells whether it is still there.
    if (!Run.Conversion.BackupKnown && !recfile::FileExists(BackupFileName)) {
        // Created here without looking at the outcome; OpenRecordFile tries again and reports.
        platform::AssignFile(Run.BackupFile, BackupFileName);
        if (platform::CreateRecordFile(Run.BackupFile, DiskRecordSize) == platform::IoOk) (void)platform::CloseFile(Run.BackupFile);
    }
    OpenBackupFile(true);
    Run.Conversion.ConvertedSum.Add(image.data(), image.size());
    recfile::WriteRecord(Run.BackupFile, index, image.data());
    recfile::CloseRecordFile(Run.BackupFile);
}

}  // namespace run
