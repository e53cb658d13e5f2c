#include "run/conversion_run.h"

#include "platform/console.h"
#include "platform/runtime.h"
#include "recfile/record_access.h"
#include "run/dry_run.h"
#include "run/finish_swap.h"
#include "run/keep_original.h"
#include "run/options.h"
#include "run/player_directory.h"
#include "run/preflight.h"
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
// Where the run has got to, for the advice at its end.
bool InLoop = false;
bool SwapStarted = false;
const ConversionTool* RunningTool = nullptr;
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
void OpenBackupFile() {
    if (!BackupKnown) {
        recfile::OpenRecordFile(BackupFile, BackupFileName, DiskRecordSize);
        CheckBackupFile(BackupFile.Opened, PlayerSeen);
        BackupSeen = BackupFile.Opened;
        BackupKnown = true;
        return;
    }
    if (!recfile::OpenExistingRecordFile(BackupFile, BackupFileName, DiskRecordSize)) {
        FileChangedStop(BackupFileName, "was deleted or replaced");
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
    if (!CountAdvice.Empty()) {
        advice = CountAdvice;
    } else if (error == 201 && InLoop) {
        advice.Append("Run ").Append(tool).Append(" --check to list every bad field.");
    } else if (InLoop && recfile::LastFatalCode == platform::IoShortWrite) {
        advice.Append("PLAYERS.BAK did not fit: the disk is full, or it reached a quota or this process's file-size "
                      "limit (ulimit -f). PLAYERS.QZT is unchanged and PLAYERS.BAK partial; make room and run again.");
    } else if (error == platform::IoFileNotFound && RecordCount == 0 && recfile::FileExists(BackupFileName)) {
        advice.Append("PLAYERS.BAK is here without PLAYERS.QZT: if an earlier run stopped during the swap, ")
            .Append(tool)
            .Append(" --finish-swap completes it.");
    } else if (error != 0 && SwapStarted) {
        const bool replaced = PlayerFileReplaced();
        advice.Append(replaced ? "The player file was converted and replaced; only the console could not be written."
                               : "The console could not be written; see which of PLAYERS.QZT and PLAYERS.BAK is there.");
    }
    if (!advice.Empty()) platform::WriteAdviceLine(advice.View());
}

// After the swap: what the files say, with advice when PLAYERS.BAK is left.
[[noreturn]] void EndAfterSwap() {
    const bool replaced = PlayerFileReplaced();
    if (!replaced) {
        platform::WriteAdviceLine(
            CommandPath.Empty()
                ? "PLAYERS.BAK holds the converted file; put the directory of command.com on PATH and run again, or "
                  "rename it yourself."
                : "The interpreter did not replace PLAYERS.QZT; PLAYERS.BAK holds the converted file. If PLAYERS.QZT is "
                  "gone, rename PLAYERS.BAK to PLAYERS.QZT yourself.");
    }
    platform::Halt(replaced ? 0 : SwapFailedStatus);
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
    for (RecordNumber = 0;; ++RecordNumber) {
        SetRecordContext(RecordNumber);
        ReadSourceRecord(RecordNumber);
        tool.ConvertRecord();
        WriteBackupRecord(tool, RecordNumber);
        if (RecordNumber == lastIndex) break;
    }
    InLoop = false;
    platform::SetErrorContext("");
    FinishBackupFile();

    // From the last look to the rename, a stop signal would leave the
    // directory without a player file: it waits until the run has reported.
    platform::HoldStopSignals();
    CheckFilesBeforeSwap(PlayerSeen, BackupSeen, static_cast<std::int64_t>(RecordCount) * DiskRecordSize);
    if (options.KeepOriginal) KeepOriginal(PlayerSeen);
    SwapStarted = true;
    SwapPlayerFiles();
    platform::WriteLine("All Done!");
    EndAfterSwap();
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

void ReadSourceRecord(std::int16_t index, std::uint8_t openMode) {
    // The player file is never created here: gone, it is an error.
    if (!recfile::OpenExistingRecordFile(PlayerFile, PlayerFileName, DiskRecordSize, openMode)) {
        FileChangedStop(PlayerFileName, "was deleted or replaced");
    }
    if (!platform::SameFile(PlayerFile.Opened, PlayerSeen)) FileChangedStop(PlayerFileName, "was replaced");
    recfile::ReadRecord(PlayerFile, index, &SourceBuffer, false);
    recfile::CloseRecordFile(PlayerFile);
}

void WriteBackupRecord(const ConversionTool& tool, std::int16_t index) {
    tool.RecordIndex->Set(static_cast<std::uint16_t>(platform::CheckRange(index, 0, 65535, "RecordIndex")));
    if (!recfile::FileExists(BackupFileName)) {
        // A backup file that went away mid-run took the records written so far with it.
        if (BackupKnown) FileChangedStop(BackupFileName, "was deleted");
        // Created here without looking at the outcome; OpenRecordFile tries again and reports.
        platform::AssignFile(BackupFile, BackupFileName);
        if (platform::CreateRecordFile(BackupFile, DiskRecordSize) == platform::IoOk) (void)platform::CloseFile(BackupFile);
    }
    OpenBackupFile();
    if (tool.ComposeDiskRecord != nullptr) tool.ComposeDiskRecord();
    recfile::WriteRecord(BackupFile, index, tool.DiskRecord);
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
}

void RunProgram(const ConversionTool& tool, int argc, const char* const* argv) {
    const RunOptions options = ParseArguments(argc, argv);
    platform::InitConsole();
    switch (options.What) {
        case Action::Help:
            WriteHelp(tool.Name, tool.Layout);
            platform::Halt(0);
        case Action::Version: {
            platform::MessageText line(tool.Name);
            line.Append(" ").Append(PLYCONV_VERSION);
            platform::WriteLine(line.View());
            platform::Halt(0);
        }
        case Action::Usage: {
            platform::MessageText line(tool.Name);
            line.Append(": unknown option or argument: ").Append(options.Bad);
            platform::WriteAdviceLine(line.View());
            WriteUsage(tool.Name, tool.Layout, true);
            platform::Halt(UsageStatus);
        }
        default:
            break;
    }

    service::InitDosServiceVectors();
    service::InitFileService();
    RunningTool = &tool;
    SavedExit = platform::ExitChainHead;
    platform::ExitChainHead = &AdviseOnExit;

    LockPlayerDirectory();
    CheckPlayerFiles();
    if (options.What == Action::Check) CheckRun(tool, options);
    if (options.What == Action::FinishSwap) FinishSwap(tool);
    if (options.KeepOriginal) RefuseExistingOriginal();
    Convert(tool, options);
}

}  // namespace run
