/*
 * Picks up a stopped swap from the state in Run.StandingRecord, which must be filled in before
 * FinishSwap runs. The record's absence is dealt with first, then the state of the player file,
 * then that of the backup file. Only a backup file in the Converted state gets past these checks.
 * Stop signals are then held and the swap, or its remaining rename, is carried out.
 */
#include "run/finish_swap.h"

#include "dos/console.h"
#include "dos/runtime.h"
#include "recfile/record_access.h"
#include "run/player_reads.h"
#include "run/preflight.h"
#include "run/run_state.h"
#include "run/standing_record.h"
#include "run/stops.h"
#include "run/swap_player_files.h"

namespace run {

namespace {

using platform::MessageText;
using finished::FinishedRecordName;

[[noreturn]] void NoRecord(const ConversionTool& tool) {
    const bool player = recfile::FileExists(PlayerFileName);
    const bool backup = recfile::FileExists(BackupFileName);
    if (!player && !backup) {
        StopRun(manual::NoPlayerFileStatus, "Neither PLAYERS.QZT nor PLAYERS.BAK is here: there is nothing to finish",
                "Run it in the directory that holds the player file.");
    }
    if (player) {
        // Nothing to finish; a converted file is named as a conversion names
        // it, by the same rule.
        platform::EntryAttributes entry{};
        // The layout is looked at only for a nonempty file of whole records, MaxRecordCount at
        // most. A file one byte longer than two records leaves a remainder of 1 and goes straight
        // to the plain message.
        if (platform::FindEntry(PlayerFileName, entry) == platform::IoOk && entry.Info.Size > 0 &&
            entry.Info.Size % DiskRecordSize == 0 && entry.Info.Size / DiskRecordSize <= MaxRecordCount) {
            // Set before the count, which opens the file in this mode; nothing here needs to
            // write.
            platform::FileOpenMode = platform::OpenModeSharedRead;
            std::int64_t size = 0;
            CountRecords(size);
            const ConvertedFile converted = ConvertedLayout(size, platform::OpenModeSharedRead);
            if (converted.Layout != 0) platform::WriteLine(ConvertedLine(converted, Run.RecordCount).View());
        }
        platform::WriteLine(backup ? "PLAYERS.QZT and PLAYERS.BAK are both here: no swap stopped halfway; nothing was changed"
                                   : "PLAYERS.QZT is here: no swap stopped halfway; nothing was changed");
        platform::Halt(0);
    }
    MessageText line("PLAYERS.BAK is not a finished conversion: no ");
    line.Append(FinishedRecordName).Append(" stands beside it");
    MessageText advice("Nothing was changed. PLAYERS.BAK is partial or was refused and must not be used; put the "
                       "player file back as PLAYERS.QZT and run ");
    advice.Append(tool.Name).Append(" again.");
    StopRun(NotRecordedConversionStatus, line.View(), advice.View());
}

// Why the PLAYERS.BAK there is not the recorded conversion.
[[noreturn]] void NotTheConversion(const ConversionTool& tool) {
    const Standing& s = Run.StandingRecord;
    MessageText line("PLAYERS.BAK is not the conversion that ");
    line.Append(FinishedRecordName).Append(" records: ");
    platform::FileInfo info;
    const platform::HostFile file = HoldFile(BackupFileName, info);
    if (file == platform::NoFile) {
        line.Append("it is missing");
    } else if (info.Kind != platform::FileKind::Regular) {
        // The tests run from coarse to fine, so a size is compared only for a regular file.
        // Contents are blamed when existence, kind and size all agree; no checksum is taken here.
        line.Append("it is ").Append(platform::KindName(info.Kind));
    } else if (info.Size != s.Record.Converted.Size) {
        line.Append("it has ").AppendNumber(info.Size).Append(" bytes, the conversion ");
        line.AppendNumber(s.Record.Converted.Size).Append(info.Size < s.Record.Converted.Size ? " (cut short)" : " (extended)");
    } else {
        line.Append("its contents differ from what was written (changed since)");
    }
    MessageText advice("Nothing was changed. ");
    if (s.Player == FileState::Original) {
        advice.Append("PLAYERS.QZT is the original: run ").Append(tool.Name).Append(" to convert it again.");
    } else {
        advice.Append("Put the original player file back as PLAYERS.QZT (PLAYERS.OLD, if you kept it) and run ");
        advice.Append(tool.Name).Append(" again.");
    }
    StopRun(NotRecordedConversionStatus, line.View(), advice.View());
}

}  // namespace

void FinishSwap(const ConversionTool& tool) {
    Standing& s = Run.StandingRecord;
    if (!s.Stands) NoRecord(tool);
    // Settles the states that need no swap: PLAYERS.QZT converted, or another file.
    if (s.Player == FileState::Converted || s.Player == FileState::Copy || s.Player == FileState::Other) {
        SettleStandingRecord(tool, false);
    }
    // The recorded bytes in a file the run did not write are never installed.
    if (s.Backup == FileState::Copy) CopiedBackupStop(tool);
    // Below this line the backup file is the recorded conversion, which both branches of the swap
    // rely on.
    if (s.Backup != FileState::Converted) NotTheConversion(tool);

    // The swap must not be split from its report by a stop signal either.
    platform::HoldStopSignals();
    PrepareSwap(s.Held, s.Record.Original, s.Record.Converted);
    // With the original still in place the full swap runs, delete included; otherwise only the
    // rename is left to do.
    if (s.Player == FileState::Original) {
        SwapPlayerFiles();
    } else {
        RenameBackupFile();
    }
    platform::WriteDosLine("All Done!");
    EndSwap(tool.Name, s.Held);
}

}  // namespace run
