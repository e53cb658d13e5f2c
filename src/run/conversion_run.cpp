#include "run/conversion_run.h"

#include "platform/console.h"
#include "platform/runtime.h"
#include "recfile/record_access.h"
#include "run/player_directory.h"
#include "run/swap_player_files.h"
#include "service/dos_service_vectors.h"
#include "service/file_service.h"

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

namespace {

// The files the run works on, as it first found them: the player file at
// the count, the backup file at its first open. Every later open must find
// the same ones.
platform::FileInfo PlayerSeen;
platform::FileInfo BackupSeen;
bool BackupKnown = false;

// Counts the player file's records. The count is the only file access
// outside the record-file operations: its failures stop the run at once,
// before anything is written.
void CountRecords() {
    platform::AssignFile(BackupFile, PlayerFileName);
    IoResultCode code = platform::OpenFile(BackupFile, DiskRecordSize);
    if (code != platform::IoOk) platform::RunError(code, PlayerFileName);
    PlayerSeen = BackupFile.Opened;
    std::int64_t size = 0;
    code = platform::FileSizeBytes(BackupFile, size);
    (void)platform::CloseFile(BackupFile);
    if (code != platform::IoOk) platform::RunError(code, PlayerFileName);

    const std::int64_t count = RecordsToProcess(size);
    if (count > MaxRecordCount) {
        platform::MessageText place(PlayerFileName);
        place.Append(", ").AppendNumber(count).Append(" records");
        platform::RunError(201, place.View());
    }
    RecordCount = static_cast<std::int32_t>(count);
}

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

void SetRecordContext(std::int16_t index) {
    platform::MessageText context("record ");
    context.AppendNumber(index);
    platform::SetErrorContext(context.View());
}

}  // namespace

std::int64_t RecordsToProcess(std::int64_t size) {
    const std::int64_t records = (size + DiskRecordSize - 1) / DiskRecordSize;
    return records < 1 ? 1 : records;
}

void ReadSourceRecord(std::int16_t index) {
    // The player file is never created here: gone, it is an error.
    if (!recfile::OpenExistingRecordFile(PlayerFile, PlayerFileName, DiskRecordSize)) {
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
        if (platform::CreateFile(BackupFile, DiskRecordSize) == platform::IoOk) (void)platform::CloseFile(BackupFile);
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
}

void RunProgram(const ConversionTool& tool) {
    platform::InitConsole();
    service::InitDosServiceVectors();
    service::InitFileService();

    LockPlayerDirectory();
    CheckPlayerFiles();
    CountRecords();
    const auto lastIndex = static_cast<std::int16_t>(RecordCount - 1);
    for (RecordNumber = 0;; ++RecordNumber) {
        SetRecordContext(RecordNumber);
        ReadSourceRecord(RecordNumber);
        tool.ConvertRecord();
        WriteBackupRecord(tool, RecordNumber);
        if (RecordNumber == lastIndex) break;
    }
    platform::SetErrorContext("");
    FinishBackupFile();

    // From the last look to the rename, a stop signal would leave the
    // directory without a player file: it waits until the run has reported.
    platform::HoldStopSignals();
    CheckFilesBeforeSwap(PlayerSeen, BackupSeen, static_cast<std::int64_t>(RecordCount) * DiskRecordSize);
    SwapPlayerFiles();
    platform::WriteLine("All Done!");
    // The report line cannot tell whether the interpreter did its work; the files can.
    const bool replaced = recfile::FileExists(PlayerFileName) && !recfile::FileExists(BackupFileName);
    platform::Halt(replaced ? 0 : SwapFailedStatus);
}

}  // namespace run
