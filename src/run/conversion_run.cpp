#include "run/conversion_run.h"

#include "platform/console.h"
#include "platform/runtime.h"
#include "recfile/record_access.h"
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

// Counts the player file's records. The count is the only file access
// outside the record-file operations: its failures stop the run at once,
// before anything is written.
void CountRecords() {
    platform::AssignFile(BackupFile, PlayerFileName);
    IoResultCode code = platform::OpenFile(BackupFile, DiskRecordSize);
    if (code != platform::IoOk) platform::RunError(code, PlayerFileName);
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
void FinishBackupFile() {
    recfile::OpenRecordFile(BackupFile, BackupFileName, DiskRecordSize);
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
    recfile::OpenRecordFile(PlayerFile, PlayerFileName, DiskRecordSize);
    recfile::ReadRecord(PlayerFile, index, &SourceBuffer, false);
    recfile::CloseRecordFile(PlayerFile);
}

void WriteBackupRecord(const ConversionTool& tool, std::int16_t index) {
    tool.RecordIndex->Set(static_cast<std::uint16_t>(platform::CheckRange(index, 0, 65535, "RecordIndex")));
    if (!recfile::FileExists(BackupFileName)) {
        // Created here without looking at the outcome; OpenRecordFile tries again and reports.
        platform::AssignFile(BackupFile, BackupFileName);
        if (platform::CreateFile(BackupFile, DiskRecordSize) == platform::IoOk) (void)platform::CloseFile(BackupFile);
    }
    recfile::OpenRecordFile(BackupFile, BackupFileName, DiskRecordSize);
    if (tool.ComposeDiskRecord != nullptr) tool.ComposeDiskRecord();
    recfile::WriteRecord(BackupFile, index, tool.DiskRecord);
    recfile::CloseRecordFile(BackupFile);
}

void RunProgram(const ConversionTool& tool) {
    platform::InitConsole();
    service::InitDosServiceVectors();
    service::InitFileService();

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

    SwapPlayerFiles();
    platform::WriteLine("All Done!");
    // The report line cannot tell whether the interpreter did its work; the files can.
    const bool replaced = recfile::FileExists(PlayerFileName) && !recfile::FileExists(BackupFileName);
    platform::Halt(replaced ? 0 : SwapFailedStatus);
}

}  // namespace run
