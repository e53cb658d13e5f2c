/*
 * Readies the directory and turns an edit away while other work stands in it. EnterDirectory
 * changes the process's working directory and hands back the bare name; the other functions look
 * up PLAYERS.QZT, PLAYERS.BAK and the lock by relative name, so it has to run before them. The
 * refusals give no result: they end the program through Stop, and a caller that gets control back
 * may go on.
 */
#include "edit/edit_directory.h"

#include <filesystem>
#include <system_error>

#include "edit/edit_lines.h"
#include "manual/exit_status.h"
#include "dos/dos_name.h"
#include "host/host.h"
#include "host/utf8_names.h"
#include "finished/finished_record.h"
#include "undo/undo_file.h"

namespace edit {

namespace {

using platform::FileInfo;
using platform::HostSystem;
using state::Outcome;
using undo::ReadUndoFile;
using undo::UndoFileName;
using undo::UndoRecord;
using undo::UndoState;

// The finished-conversion record of a conversion whose swap stopped here,
// when it is one the conversions trust and act on.
bool StandingConversion(finished::FinishedRecord& record) {
    // The record is read against an expected owner: that of PLAYERS.QZT, else of PLAYERS.BAK, else
    // the current user when neither can be looked up. The reason text in why is dropped, so a
    // record that is not trusted counts here as no standing conversion.
    HostSystem& host = platform::Host();
    FileInfo info;
    std::uint32_t owner = host.CurrentUser();
    if (host.LookUp("PLAYERS.QZT", info)) {
        owner = info.Owner;
    } else if (host.LookUp("PLAYERS.BAK", info)) {
        owner = info.Owner;
    }
    platform::MessageText why;
    return finished::ReadFinishedRecord(record, owner, why) == Outcome::Found;
}

}  // namespace

std::string EnterDirectory(const std::string& file) {
    const std::filesystem::path path = platform::Utf8Path(file);
    const std::string name = platform::Utf8Name(path.filename());
    // "data/PLAYERS.QZT" enters data and returns "PLAYERS.QZT"; "data/" has an empty last part and
    // ends as a usage error before the directory is changed. A bare name has no parent path and
    // leaves the working directory as it is.
    if (name.empty() || name == "." || name == ".." || name.find('\n') != std::string::npos) {
        UsageError("'" + file + "' does not name a file");
    }
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::current_path(path.parent_path(), error);
        if (error) Stop(manual::FailedStatus, "cannot enter the directory of " + file + ": " + error.message());
    }
    return name;
}

void LockDirectory() {
    HostSystem& host = platform::Host();
    const platform::DirectoryLock lock = host.LockDirectory(".");
    if (lock == platform::DirectoryLock::HeldByAnother) {
        Stop(manual::EditBusyStatus, "another run (a conversion or an edit) holds this directory; nothing was touched");
    }
    // Only a lock held by another run stops the program. Where no lock can be had, the run goes on
    // after this warning, so later code cannot take it for granted that it is alone.
    if (lock == platform::DirectoryLock::Unavailable) {
        Err("the directory cannot be locked (" + DosCode(host.LastError()) + "): going on without keeping other runs out");
    }
}

void RefuseStandingUndo() {
    platform::MessageText why;
    static UndoRecord standing;
    const Outcome found = ReadUndoFile(standing, why);
    if (found == Outcome::Untrusted) {
        Stop(manual::EditUnsafeStatus, std::string(UndoFileName) + " " + std::string(why.View()) +
                                   "; nothing was touched (" + IfNotYours(UndoFileName) + ")");
    }
    // An undo file whose state is Finished does not stand in the way, nor does any outcome but
    // Untrusted and Found.
    if (found == Outcome::Found && standing.State != UndoState::Finished) {
        Stop(manual::EditUnsafeStatus, "the edit of " + std::string(standing.File.View()) +
                                   " did not finish; nothing was touched. Run plyedit --undo " +
                                   std::string(standing.File.View()) + " first");
    }
}

void RefuseCoveredBackup(const std::string& name) {
    if (!platform::SameDosName(name, "PLAYERS.BAK")) return;
    static finished::FinishedRecord record;
    if (StandingConversion(record)) {
        Stop(manual::EditUnsafeStatus, name + " is the finished conversion that " + std::string(finished::FinishedRecordName) +
                                   " records: --finish-swap installs it as it is; nothing was touched");
    }
}

void RefuseCoveredPlayer(const std::string& name, bool dryRun) {
    if (!platform::SameDosName(name, "PLAYERS.QZT")) return;
    static finished::FinishedRecord record;
    if (!StandingConversion(record)) return;
    const std::string tool(record.Tool.View());
    FileInfo player;
    // With the player file present, the advice is a --check and then a plain run of the recorded
    // tool; with it gone, --finish-swap. The comma ending the first form closes the aside once "
    // first" is added after it.
    const std::string step = platform::Host().LookUp(name.c_str(), player) ? tool + " --check, then " + tool + ","
                                                                           : tool + " --finish-swap";
    const std::string line = name + " is covered by " + std::string(finished::FinishedRecordName) + ": the swap of a " +
                             "conversion by " + tool + " stopped here";
    if (dryRun) {
        Err(line + "; without --dry-run the edit is refused: run " + step + " first");
        return;
    }
    Stop(manual::EditUnsafeStatus, line + "; nothing was touched. Run " + step + " first");
}

}  // namespace edit
