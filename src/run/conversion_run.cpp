#include "run/conversion_run.h"

#include "platform/console.h"
#include "platform/dos_name.h"
#include "platform/host.h"
#include "platform/runtime.h"
#include "recfile/record_access.h"
#include "run/check_report.h"
#include "run/convert.h"
#include "run/dry_run.h"
#include "run/finish_swap.h"
#include "run/keep_original.h"
#include "run/options.h"
#include "run/player_directory.h"
#include "run/player_reads.h"
#include "run/standing_record.h"
#include "run/swap_player_files.h"
#include "run/unfinished_edit.h"
#include "service/dos_service_vectors.h"
#include "service/hooks.h"

namespace run {

namespace {

// What the program runs, for the advice at its end.
const ConversionTool* RunningTool = nullptr;
Action RunningAction = Action::Convert;
platform::ExitProcedure SavedExit = nullptr;

// A PLAYERS.BAK that was there before the run and that this user may not
// write: every open of it is refused until the retries run out. Says why
// (its owner and mode) and who can clear it; false when it is not that.
bool UnwritableBackupAdvice(platform::MessageText& advice) {
    platform::HostSystem& host = platform::Host();
    const platform::HostPathText name = platform::RememberedDosName(BackupFileName);
    platform::FileInfo info;
    if (!host.LookUp(name.CStr(), info) || host.MayAccess(name.CStr(), platform::MayRead | platform::MayWrite)) {
        return false;
    }
    advice.Append("PLAYERS.BAK, left here before this run, may not be written by ");
    if (platform::PermissionBitsTellWriters()) {
        const char mode[] = {'0', static_cast<char>('0' + ((info.Permissions >> 6) & 7)),
                             static_cast<char>('0' + ((info.Permissions >> 3) & 7)),
                             static_cast<char>('0' + (info.Permissions & 7)), '\0'};
        advice.Append("user ").AppendNumber(host.CurrentUser()).Append(" (it belongs to user ").AppendNumber(info.Owner);
        advice.Append(", mode ").Append(mode).Append(").");
    } else {
        advice.Append("this user.");
    }
    advice.Append(" PLAYERS.QZT is unchanged; ");
    if (info.Owner == host.CurrentUser()) {
        advice.Append("remove PLAYERS.BAK, which is yours, and run again.");
    } else {
        advice.Append("have its owner or the administrator remove PLAYERS.BAK, then run again.");
    }
    return true;
}

// At every end of the program: one line on standard error that tells the
// operator what to do where the end leaves something to do.
void AdviseOnExit() {
    platform::ExitChainHead = SavedExit;
    const int error = platform::RunErrorNumber();
    const char* tool = RunningTool->Name;
    platform::MessageText advice;
    const bool partialBackup = Conversion.InLoop && Conversion.BackupKnown;
    if (!CountAdvice.Empty()) {
        advice = CountAdvice;
    } else if (error == 201 && Conversion.InLoop) {
        advice.Append("Run ").Append(tool).Append(" --check to list every bad field.");
        if (partialBackup) advice.Append(" PLAYERS.QZT is unchanged; PLAYERS.BAK is partial and must not be used.");
    } else if (Conversion.InLoop && recfile::LastFatalCode == platform::IoShortWrite) {
        advice.Append("PLAYERS.BAK did not fit: the disk is full, or it reached a quota or this process's file-size "
                      "limit (ulimit -f). PLAYERS.QZT is unchanged and PLAYERS.BAK partial; make room and run again.");
    } else if (Conversion.InLoop && error == 0 && recfile::LastFatalCode == platform::IoShortRead && RecordNumber == RecordCount - 1) {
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
        if (Conversion.BackupKnown) advice.Append(", PLAYERS.BAK partial and not to be used");
        advice.Append("; restore the player file from a backup.");
    } else if (Conversion.InLoop && !Conversion.BackupKnown && platform::EndingStatus() == recfile::FatalErrorStatus &&
               UnwritableBackupAdvice(advice)) {
        // Its line is written below.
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
    } else if (error != 0 && Conversion.SwapStarted) {
        const bool replaced = JudgeSwap(Conversion.Held) == SwapEnd::Replaced;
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
    // Before the count is known there is no record to name, and a check then falls through to the
    // plain "nothing was changed".
    if (RunningAction == Action::Check && RecordCount > 0) {
        line = platform::MessageText("--check stopped by signal ");
        line.AppendNumber(signal).Append(" at record ").AppendNumber(RecordNumber);
        line.Append(" of ").AppendNumber(RecordCount).Append("; nothing was changed.");
    } else if (Conversion.InLoop) {
        line.Append(" at record ").AppendNumber(RecordNumber).Append(" of ").AppendNumber(RecordCount);
        line.Append(": PLAYERS.QZT is unchanged; ");
        // The signal is looked at before a record is read, so a stop at record 5 leaves records 0
        // to 4 converted. At record 0 there is no previous record to name, though a PLAYERS.BAK
        // may still be lying there.
        if (RecordNumber > 0) {
            line.Append("PLAYERS.BAK is partial (converted only up to record ").AppendNumber(RecordNumber - 1);
            line.Append(") and must not be used.");
        } else {
            line.Append(recfile::FileExists(BackupFileName) ? "no record was converted, and PLAYERS.BAK must not be used."
                                                            : "no record was converted.");
        }
    } else if (Conversion.BackupKnown) {
        line.Append(" after all ").AppendNumber(RecordCount).Append(" records, before the swap: PLAYERS.QZT is unchanged; ");
        line.Append("PLAYERS.BAK must not be used. Run again to convert.");
    } else {
        line.Append(RunningAction == Action::FinishSwap ? " before the swap; nothing was changed."
                                                        : "; nothing was changed.");
    }
    platform::WriteAdviceLine(line.View());
    platform::Halt(manual::SignalBaseStatus + signal);
}

}  // namespace

void ResetRunState() {
    CommandPath.Clear();
    ResetPlayerReads();
    ResetConversion();
    // AdviseOnExit reads this code, so one left from an earlier run could give a later run the
    // wrong advice.
    recfile::LastFatalCode = 0;
    RunningAction = Action::Convert;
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
    // An unfinished edit first: its --undo is what brings the player file
    // back, whatever else stands in the way of a conversion.
    RefuseUnfinishedEdit();
    CheckPlayerFiles();
    JudgeStandingRecord(tool);
    if (options.What == Action::FinishSwap) FinishSwap(tool);
    SettleStandingRecord(tool, options.What == Action::Check);
    if (options.What == Action::Check) CheckRun(tool, options);
    if (options.KeepOriginal) RefuseExistingOriginal();
    Convert(tool, options);
}

}  // namespace run
