#include "run/stops.h"

#include "dos/console.h"
#include "dos/dos_name.h"
#include "host/host.h"
#include "host/read_ahead.h"
#include "dos/runtime.h"
#include "recfile/record_access.h"
#include "run/run_state.h"
#include "run/swap_player_files.h"

namespace run {

namespace {

using platform::MessageText;

constexpr char ChangedAdvice[] =
    "Nothing was swapped and PLAYERS.QZT is as it was left; PLAYERS.BAK is not to be used. Stop the application "
    "and anything else that uses the directory while it is converted, then run again.";

// A PLAYERS.BAK that was there before the run and that this user may not
// write: every open of it is refused until the retries run out. Says why
// (its owner and mode) and who can clear it; false when it is not that.
bool UnwritableBackupAdvice(MessageText& advice) {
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

// A fatal error in the record loop: what it leaves, by its code.
bool LoopFatalAdvice(std::int16_t code, MessageText& advice) {
    // Nothing is looked at beside a read made ahead.
    platform::EndReadAheadThread();
    const ConversionState& c = Run.Conversion;
    if (code == platform::IoShortWrite) {
        advice.Append("PLAYERS.BAK did not fit: the disk is full, or it reached a quota or this process's file-size "
                      "limit (ulimit -f). PLAYERS.QZT is unchanged and PLAYERS.BAK partial; make room and run again.");
    } else if (code == platform::IoShortRead && Run.RecordNumber == Run.RecordCount - 1) {
        // The count takes in a partial last record, whose read ends the run.
        const std::int64_t size = Run.PlayerSeen.Size;
        advice.Append("PLAYERS.QZT holds ").AppendNumber(size).Append(" bytes");
        if (size == 0) {
            advice.Append(": it is empty, and a player file holds at least one record of 18688 bytes.");
        } else {
            advice.Append(": ").AppendNumber(size / DiskRecordSize).Append(" whole records and a partial one of ");
            advice.AppendNumber(size % DiskRecordSize).Append(" bytes; a whole file is a multiple of 18688 bytes.");
        }
        advice.Append(" PLAYERS.QZT is unchanged");
        if (c.BackupKnown) advice.Append(", PLAYERS.BAK partial and not to be used");
        advice.Append("; restore the player file from a backup.");
    } else if (!c.BackupKnown) {
        return UnwritableBackupAdvice(advice);
    } else {
        advice.Append("PLAYERS.QZT is unchanged; PLAYERS.BAK is partial (it ends before record ");
        advice.AppendNumber(Run.RecordNumber).Append(") and must not be used. Mend the cause and run again.");
    }
    return true;
}

// A range check that fails in the record loop: the run-time error 201.
void LoopRangeStop(std::string_view place, const platform::RangeFailure&) {
    MessageText advice("Run ");
    advice.Append(Run.Tool->Name).Append(" --check to list every bad field.");
    if (Run.Conversion.BackupKnown) advice.Append(" PLAYERS.QZT is unchanged; PLAYERS.BAK is partial and must not be used.");
    platform::RunError(manual::FieldOutOfRangeStatus, place, advice.View());
}

// At every end of the program. A run-time error once the swap has begun is
// a console line that could not be written, before the swap's own end
// could judge it: judged here, a swap that replaced the player file is
// completed all the same, and the status is what completing it leaves.
void AdviseOnExit() {
    platform::ExitChainHead = Run.SavedExit;
    if (platform::RunErrorNumber() == 0 || !Run.Conversion.SwapStarted) return;
    const bool replaced = JudgeSwap(Run.Conversion.Held) == SwapEnd::Replaced;
    if (replaced) {
        // Its own advice says what is left.
        const int status = CompleteSwap(Run.Tool->Name);
        if (status != 0) {
            platform::SetEndingStatus(status);
            return;
        }
    }
    platform::WriteAdviceLine(replaced
                                  ? "The player file was converted and replaced; only the console could not be written."
                                  : "The console could not be written; see which of PLAYERS.QZT and PLAYERS.BAK is there.");
}

}  // namespace

void StopRun(int status, std::string_view line, std::string_view advice) {
    platform::WriteLine(line);
    if (!advice.empty()) platform::WriteAdviceLine(advice);
    platform::Halt(status);
}

void FileChangedStop(std::string_view name, std::string_view what) {
    MessageText line(name);
    line.Append(" ").Append(what).Append(" during the conversion");
    StopRun(FileChangedStatus, line.View(), ChangedAdvice);
}

void StopBySignal(int signal) {
    const std::int32_t count = Run.RecordCount;
    const std::int16_t number = Run.RecordNumber;
    MessageText line("stopped by signal ");
    line.AppendNumber(signal);
    if (Run.What == Action::Check && count > 0) {
        line = MessageText("--check stopped by signal ");
        line.AppendNumber(signal).Append(" at record ").AppendNumber(number);
        line.Append(" of ").AppendNumber(count).Append("; nothing was changed.");
    } else if (Run.Conversion.InLoop) {
        line.Append(" at record ").AppendNumber(number).Append(" of ").AppendNumber(count);
        line.Append(": PLAYERS.QZT is unchanged; ");
        if (number > 0) {
            line.Append("PLAYERS.BAK is partial (converted only up to record ").AppendNumber(number - 1);
            line.Append(") and must not be used.");
        } else {
            line.Append(recfile::FileExists(BackupFileName) ? "no record was converted, and PLAYERS.BAK must not be used."
                                                            : "no record was converted.");
        }
    } else if (Run.Conversion.BackupKnown) {
        line.Append(" after all ").AppendNumber(count).Append(" records, before the swap: PLAYERS.QZT is unchanged; ");
        line.Append("PLAYERS.BAK must not be used. Run again to convert.");
    } else {
        line.Append(Run.What == Action::FinishSwap ? " before the swap; nothing was changed." : "; nothing was changed.");
    }
    platform::WriteAdviceLine(line.View());
    platform::Halt(manual::SignalBaseStatus + signal);
}

void BeginRecordLoop() {
    Run.Conversion.InLoop = true;
    platform::SetRangeCheckObserver(&LoopRangeStop);
    recfile::FatalErrorAdvice = &LoopFatalAdvice;
}

void EndRecordLoop() {
    Run.Conversion.InLoop = false;
    platform::SetRangeCheckObserver(nullptr);
    recfile::FatalErrorAdvice = nullptr;
}

void AdviseAtTheEnd() {
    Run.SavedExit = platform::ExitChainHead;
    platform::ExitChainHead = &AdviseOnExit;
}

}  // namespace run
