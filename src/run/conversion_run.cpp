#include "run/conversion_run.h"

#include "edit/undo_file.h"
#include "platform/console.h"
#include "platform/dos_name.h"
#include "platform/runtime.h"
#include "recfile/record_access.h"
#include "run/check_report.h"
#include "run/checksum.h"
#include "run/dry_run.h"
#include "run/finish_swap.h"
#include "run/finished_record.h"
#include "run/keep_original.h"
#include "run/options.h"
#include "run/player_directory.h"
#include "run/preflight.h"
#include "run/standing_record.h"
#include "run/swap_player_files.h"
#include "service/dos_service_vectors.h"
#include "service/hooks.h"

namespace run {

// Each read fills the first DiskRecordSize bytes of the source buffer.
static_assert(sizeof(records::SourcePlayerRecord) >= DiskRecordSize);

platform::HostPathText CommandPath;
std::int32_t RecordCount = 0;
records::SourcePlayerRecord SourceBuffer{};
std::int16_t RecordNumber = 0;
platform::RecordFile PlayerFile{};
platform::RecordFile BackupFile{};

using platform::IoResultCode;

// The files the run works on, as it first found them: the player file at
// the count, the backup file at its first open. Every later open must find
// the same ones.
platform::FileInfo PlayerSeen;

namespace {

platform::FileInfo BackupSeen;
bool BackupKnown = false;
// The records read and the records written, summed as they pass.
RunningChecksum OriginalSum;
RunningChecksum ConvertedSum;
// The files held from the last look before the delete to the end.
SwapFiles Held;
// Where the run has got to, for the advice at its end.
bool InLoop = false;
bool SwapStarted = false;
const ConversionTool* RunningTool = nullptr;
Action RunningAction = Action::Convert;
platform::ExitProcedure SavedExit = nullptr;
// Why the count stopped the run, for the advice at its end.
platform::MessageText CountAdvice;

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

namespace {

// Cuts off whatever an earlier, longer run left in the backup file and puts
// the backup on stable storage: the swap deletes the only other copy.
// Opens the backup file; from its first open on it must stay the same file.
// In the loop, a backup file that went away took the records written so far
// with it: that stop says it was deleted.
void OpenBackupFile(bool inLoop = false) {
    if (!BackupKnown) {
        recfile::OpenRecordFile(BackupFile, BackupFileName, DiskRecordSize);
        CheckBackupFile(BackupFile.Opened, PlayerSeen);
        BackupSeen = BackupFile.Opened;
        BackupKnown = true;
        return;
    }
    if (!recfile::OpenExistingRecordFile(BackupFile, BackupFileName, DiskRecordSize)) {
        const bool deleted = inLoop && !recfile::FileExists(BackupFileName);
        FileChangedStop(BackupFileName, deleted ? "was deleted" : "was deleted or replaced");
    }
    if (!platform::SameFile(BackupFile.Opened, BackupSeen)) FileChangedStop(BackupFileName, "was replaced");
}

// The player file keeps its permissions (and, as root, its owner) when the
// backup file takes its name.
void FinishBackupFile() {
    OpenBackupFile();
    const IoResultCode code = platform::CopyOwnerAndMode(BackupFile, PlayerSeen);
    if (code != platform::IoOk) {
        platform::MessageText message("Error writing file ");
        message.Append(BackupFileName);
        recfile::FatalError(message.View(), static_cast<std::int16_t>(code));
    }
    recfile::TruncateRecordFile(BackupFile, RecordCount);
    recfile::CloseRecordFile(BackupFile);
}

// At every end of the program: one line on standard error that tells the
// operator what to do where the end leaves something to do.
void AdviseOnExit() {
    platform::ExitChainHead = SavedExit;
    const int error = platform::RunErrorNumber();
    const char* tool = RunningTool->Name;
    platform::MessageText advice;
    const bool partialBackup = InLoop && BackupKnown;
    if (!CountAdvice.Empty()) {
        advice = CountAdvice;
    } else if (error == 201 && InLoop) {
        advice.Append("Run ").Append(tool).Append(" --check to list every bad field.");
        if (partialBackup) advice.Append(" PLAYERS.QZT is unchanged; PLAYERS.BAK is partial and must not be used.");
    } else if (InLoop && recfile::LastFatalCode == platform::IoShortWrite) {
        advice.Append("PLAYERS.BAK did not fit: the disk is full, or it reached a quota or this process's file-size "
                      "limit (ulimit -f). PLAYERS.QZT is unchanged and PLAYERS.BAK partial; make room and run again.");
    } else if (InLoop && error == 0 && recfile::LastFatalCode == platform::IoShortRead && RecordNumber == RecordCount - 1) {
        // The count takes in a partial last record, whose read ends the run.
        const std::int64_t size = PlayerSeen.Size;
        advice.Append("PLAYERS.QZT holds ").AppendNumber(size).Append(" bytes");
        if (size == 0) {
            advice.Append(": it is empty, and a player file holds at least one record of 18688 bytes.");
        } else {
            advice.Append(": ").AppendNumber(size / DiskRecordSize).Append(" whole records and a partial one of ");
            advice.AppendNumber(size % DiskRecordSize).Append(" bytes; a whole file is a multiple of 18688 bytes.");
        }
        advice.Append(" PLAYERS.QZT is unchanged");
        if (BackupKnown) advice.Append(", PLAYERS.BAK partial and not to be used");
        advice.Append("; restore the player file from a backup.");
    } else if (partialBackup && platform::EndingStatus() == recfile::FatalErrorStatus) {
        advice.Append("PLAYERS.QZT is unchanged; PLAYERS.BAK is partial (it ends before record ");
        advice.AppendNumber(RecordNumber).Append(") and must not be used. Mend the cause and run again.");
    } else if (error == platform::IoFileNotFound && RecordCount == 0 && recfile::FileExists(BackupFileName)) {
        if (StandingRecord.Stands && StandingRecord.Backup == FileState::Converted) {
            advice.Append("PLAYERS.BAK is the whole conversion of an earlier run whose swap stopped after deleting "
                          "PLAYERS.QZT: ")
                .Append(tool)
                .Append(" --finish-swap installs it.");
        } else {
            advice.Append("PLAYERS.BAK is here without PLAYERS.QZT, and it is not a finished conversion: it is partial "
                          "or was refused, and must not be used. Put the player file back as PLAYERS.QZT and run again.");
        }
    } else if (error != 0 && SwapStarted) {
        const bool replaced = JudgeSwap(Held) == SwapEnd::Replaced;
        // The swap is completed all the same; its own advice says what is left.
        if (replaced && CompleteSwap(tool) != 0) return;
        advice.Append(replaced ? "The player file was converted and replaced; only the console could not be written."
                               : "The console could not be written; see which of PLAYERS.QZT and PLAYERS.BAK is there.");
    }
    if (!advice.Empty()) platform::WriteAdviceLine(advice.View());
}

// A stop signal before the swap: one line on where the run stopped and what
// it leaves, then the end by that signal.
[[noreturn]] void StopBySignal(int signal) {
    platform::MessageText line("stopped by signal ");
    line.AppendNumber(signal);
    if (RunningAction == Action::Check && RecordCount > 0) {
        line = platform::MessageText("--check stopped by signal ");
        line.AppendNumber(signal).Append(" at record ").AppendNumber(RecordNumber);
        line.Append(" of ").AppendNumber(RecordCount).Append("; nothing was changed.");
    } else if (InLoop) {
        line.Append(" at record ").AppendNumber(RecordNumber).Append(" of ").AppendNumber(RecordCount);
        line.Append(": PLAYERS.QZT is unchanged; ");
        if (RecordNumber > 0) {
            line.Append("PLAYERS.BAK is partial (converted only up to record ").AppendNumber(RecordNumber - 1);
            line.Append(") and must not be used.");
        } else {
            line.Append(recfile::FileExists(BackupFileName) ? "no record was converted, and PLAYERS.BAK must not be used."
                                                            : "no record was converted.");
        }
    } else if (BackupKnown) {
        line.Append(" after all ").AppendNumber(RecordCount).Append(" records, before the swap: PLAYERS.QZT is unchanged; ");
        line.Append("PLAYERS.BAK must not be used. Run again to convert.");
    } else {
        line.Append(RunningAction == Action::FinishSwap ? " before the swap; nothing was changed."
                                                        : "; nothing was changed.");
    }
    platform::WriteAdviceLine(line.View());
    platform::Halt(manual::SignalBaseStatus + signal);
}

// From the last look on, the run holds both files, so that neither identity
// can pass to a file made meanwhile; they must be the files it used.
void HoldSwapFiles() {
    if (HoldPlayerThroughSwap()) {
        Held.Player = HoldFile(PlayerFileName, Held.PlayerInfo);
        if (Held.Player == platform::NoFile || !platform::SameFile(Held.PlayerInfo, PlayerSeen)) {
            FileChangedStop(PlayerFileName, "was replaced");
        }
    } else {
        Held.PlayerInfo = PlayerSeen;
    }
    Held.Backup = HoldFile(BackupFileName, Held.BackupInfo);
    if (Held.Backup == platform::NoFile || !platform::SameFile(Held.BackupInfo, BackupSeen)) {
        FileChangedStop(BackupFileName, "was replaced");
    }
}

// Before the delete: the record of the finished conversion, flushed, and the
// directory synced, so that PLAYERS.BAK, PLAYERS.OLD and the record are all
// durable before the only other copy goes. Failing that, nothing is swapped.
void RecordFinishedConversion(const ConversionTool& tool) {
    FinishedRecord record;
    record.Tool = platform::BoundedText<15>(tool.Name);
    record.Records = RecordCount;
    const std::int64_t size = static_cast<std::int64_t>(RecordCount) * DiskRecordSize;
    record.Original = {size, OriginalSum.Value()};
    record.Converted = {size, ConvertedSum.Value()};
    record.Player = PlayerSeen;
    record.Backup = BackupSeen;
    platform::HostErrorCode error = 0;
    const char* what = nullptr;
    if (!WriteFinishedRecord(record, error)) {
        what = " cannot be written";
    } else if (!platform::Host().FlushDirectory(".")) {
        error = platform::Host().LastError();
        (void)RemoveFinishedRecord();
        what = " was written, but the directory could not be synced";
    }
    if (what == nullptr) return;
    platform::MessageText line(FinishedRecordName);
    line.Append(what).Append(" (DOS error ");
    line.AppendNumber(platform::DosErrorOf(error, platform::IoKind::Write).Code).Append("): nothing was swapped");
    StopRun(SwapFailedStatus, line.View(),
            "PLAYERS.QZT is unchanged and PLAYERS.BAK is not to be used by hand. Mend the cause (room or permissions in "
            "the directory, or a failing disk) and run again.");
}

// One record: read into source, converted into the tool's target, stamped
// and composed, and written as record index of the backup file.
void ConvertOneRecord(const ConversionTool& tool, records::SourcePlayerRecord& source, std::int16_t index) {
    ReadSourceRecord(index, source);
    OriginalSum.Add(&source, DiskRecordSize);
    WriteBackupRecord(index, tool.ConvertRecord(source, index));
}

// The main sequence: every record, the finished backup file, the swap.
[[noreturn]] void Convert(const ConversionTool& tool, const RunOptions& options) {
    std::int64_t size = 0;
    CountRecords(size);
    // Before anything is written: a file converted already, and the room.
    if (!options.Force) {
        const char layout = ConvertedLayout(size, platform::OpenModeSharedReadWrite);
        if (layout != 0) AlreadyConvertedStop(layout, RecordCount);
    }
    const BackupRoom room = MeasureBackupRoom(size);
    if (!room.Enough()) NoRoomStop(room);
    const auto lastIndex = static_cast<std::int16_t>(RecordCount - 1);
    InLoop = true;
    platform::StartProgress(tool.Name, RecordCount);
    for (RecordNumber = 0;; ++RecordNumber) {
        platform::CheckStopSignal();
        platform::ShowProgress(RecordNumber);
        SetRecordContext(RecordNumber);
        ConvertOneRecord(tool, SourceBuffer, RecordNumber);
        if (RecordNumber == lastIndex) break;
    }
    platform::EndProgress();
    InLoop = false;
    platform::SetErrorContext("");
    FinishBackupFile();

    // From the last look to the rename, a stop signal would leave the
    // directory without a player file: it waits until the run has reported.
    platform::HoldStopSignals();
    HoldSwapFiles();
    CheckFilesBeforeSwap(PlayerSeen, BackupSeen, static_cast<std::int64_t>(RecordCount) * DiskRecordSize);
    if (options.KeepOriginal) KeepOriginal(PlayerSeen);
    RecordFinishedConversion(tool);
    SwapStarted = true;
    SwapPlayerFiles();
    platform::WriteDosLine("All Done!");
    EndSwap(tool.Name, Held);
}

}  // namespace

void SetRecordContext(std::int16_t index) {
    platform::MessageText context("record ");
    context.AppendNumber(index);
    platform::SetErrorContext(context.View());
}

std::int64_t RecordsToProcess(std::int64_t size) {
    const std::int64_t records = (size + DiskRecordSize - 1) / DiskRecordSize;
    return records < 1 ? 1 : records;
}

void ReadSourceRecord(std::int16_t index, records::SourcePlayerRecord& source, std::uint8_t openMode) {
    // The player file is never created here: gone, it is an error.
    if (!recfile::OpenExistingRecordFile(PlayerFile, PlayerFileName, DiskRecordSize, openMode)) {
        FileChangedStop(PlayerFileName, "was deleted or replaced");
    }
    if (!platform::SameFile(PlayerFile.Opened, PlayerSeen)) FileChangedStop(PlayerFileName, "was replaced");
    recfile::ReadRecord(PlayerFile, index, &source, false);
    recfile::CloseRecordFile(PlayerFile);
}

void WriteBackupRecord(std::int16_t index, DiskImage image) {
    // Once the backup file is known, its open tells whether it is still there.
    if (!BackupKnown && !recfile::FileExists(BackupFileName)) {
        // Created here without looking at the outcome; OpenRecordFile tries again and reports.
        platform::AssignFile(BackupFile, BackupFileName);
        if (platform::CreateRecordFile(BackupFile, DiskRecordSize) == platform::IoOk) (void)platform::CloseFile(BackupFile);
    }
    OpenBackupFile(true);
    ConvertedSum.Add(image.data(), image.size());
    recfile::WriteRecord(BackupFile, index, image.data());
    recfile::CloseRecordFile(BackupFile);
}

void ResetRunState() {
    CommandPath.Clear();
    RecordCount = 0;
    SourceBuffer = {};
    RecordNumber = 0;
    PlayerFile = {};
    BackupFile = {};
    PlayerSeen = {};
    BackupSeen = {};
    BackupKnown = false;
    CountAdvice.Clear();
    recfile::LastFatalCode = 0;
    InLoop = false;
    SwapStarted = false;
    RunningAction = Action::Convert;
    OriginalSum.Reset();
    ConvertedSum.Reset();
    Held = SwapFiles{};
}

void RunProgram(const ConversionTool& tool, int argc, const char* const* argv) {
    platform::SetProgramName(tool.Name);
    platform::InitConsole();
    const RunOptions options = ReadCommandLine(tool.Name, argc, argv);
    // First, so that the document takes every console line and its end runs last.
    if (options.Json) StartJsonReport(tool.Name);

    service::InitDosServiceVectors();
    service::InitFileService();
    RunningTool = &tool;
    RunningAction = options.What;
    SavedExit = platform::ExitChainHead;
    platform::ExitChainHead = &AdviseOnExit;
    // Until the swap, a stop signal ends the run at the next record, or at
    // once in a retry's wait, saying where.
    platform::HoldStopSignals(&StopBySignal);

    LockPlayerDirectory();
    CheckPlayerFiles();
    edit::RefuseUnfinishedEdit();
    JudgeStandingRecord(tool);
    if (options.What == Action::FinishSwap) FinishSwap(tool);
    SettleStandingRecord(tool, options.What == Action::Check);
    if (options.What == Action::Check) CheckRun(tool, options);
    if (options.KeepOriginal) RefuseExistingOriginal();
    Convert(tool, options);
}

}  // namespace run
