#include "run/finish_swap.h"

#include "platform/console.h"
#include "platform/runtime.h"
#include "recfile/record_access.h"
#include "run/player_directory.h"
#include "run/swap_player_files.h"

namespace run {

namespace {

[[noreturn]] void NotConverted(const ConversionTool& tool, std::string_view why) {
    platform::MessageText line("PLAYERS.BAK does not look converted by ");
    line.Append(tool.Name).Append(": ").Append(why);
    StopRun(AlreadyConvertedStatus, line.View(), "Nothing was changed.");
}

// Every record of the backup file: a whole record, numbered as the run
// numbers them, and one this tool wrote.
void CheckBackupRecords(const ConversionTool& tool) {
    if (!recfile::OpenExistingRecordFile(BackupFile, BackupFileName, DiskRecordSize, platform::OpenModeSharedRead)) {
        FileChangedStop(BackupFileName, "went missing");
    }
    std::int64_t size = 0;
    const platform::IoResultCode code = platform::FileSizeBytes(BackupFile, size);
    recfile::CloseRecordFile(BackupFile);
    if (code != platform::IoOk) platform::RunError(code, BackupFileName);
    if (size == 0 || size % DiskRecordSize != 0) NotConverted(tool, "it is not a whole number of records");
    if (size / DiskRecordSize > MaxRecordCount) NotConverted(tool, "it has more records than a player file can");
    const auto count = static_cast<std::int32_t>(size / DiskRecordSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&SourceBuffer);
    platform::StartProgress(tool.Name, count);
    for (std::int32_t n = 0; n < count; ++n) {
        platform::ShowProgress(n);
        if (!recfile::OpenExistingRecordFile(BackupFile, BackupFileName, DiskRecordSize, platform::OpenModeSharedRead)) {
            FileChangedStop(BackupFileName, "went missing");
        }
        recfile::ReadRecord(BackupFile, n, &SourceBuffer, false);
        recfile::CloseRecordFile(BackupFile);
        const unsigned index = bytes[0] | static_cast<unsigned>(bytes[1]) << 8;
        if (index != static_cast<unsigned>(n) || !tool.WroteRecord(bytes)) {
            platform::MessageText why("record ");
            why.AppendNumber(n).Append(" is not one it writes");
            NotConverted(tool, why.View());
        }
    }
    platform::EndProgress();
}

}  // namespace

void FinishSwap(const ConversionTool& tool) {
    const bool player = recfile::FileExists(PlayerFileName);
    const bool backup = recfile::FileExists(BackupFileName);
    if (!player && !backup) {
        StopRun(manual::NoPlayerFileStatus, "Neither PLAYERS.QZT nor PLAYERS.BAK is here: there is nothing to finish",
                "Run it in the directory that holds the player file.");
    }
    if (player) {
        platform::WriteLine(backup ? "PLAYERS.QZT and PLAYERS.BAK are both here: no swap stopped halfway; nothing was changed"
                                   : "PLAYERS.QZT is here: no swap stopped halfway; nothing was changed");
        platform::Halt(0);
    }
    CheckBackupRecords(tool);

    // The rename must not be split from its report by a stop signal either.
    platform::HoldStopSignals();
    RenameBackupFile();
    platform::WriteLine("All Done!");
    const bool replaced = PlayerFileReplaced();
    if (!replaced) {
        platform::WriteAdviceLine(CommandPath.Empty() ? "Put the directory of command.com on PATH and run again, or rename "
                                                        "PLAYERS.BAK to PLAYERS.QZT yourself."
                                                      : "The interpreter did not rename PLAYERS.BAK; rename it to "
                                                        "PLAYERS.QZT yourself.");
    }
    platform::Halt(replaced ? 0 : SwapFailedStatus);
}

}  // namespace run
