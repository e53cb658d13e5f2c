#include "run/player_directory.h"

#include "finished/finished_record.h"
#include "dos/console.h"
#include "dos/dos_name.h"
#include "host/host.h"
#include "host/removal.h"
#include "dos/runtime.h"
#include "host/bounded_text.h"
#include "finished/finished_record.h"
#include "run/stops.h"

namespace run {

using platform::FileInfo;
using platform::FileKind;
using platform::MessageText;
using finished::FinishedRecord;
using finished::ReadFinishedRecord;

namespace {

// The entries that match name ignoring case, as one text "A, B"; count says how many.
struct Matches {
    MessageText Names;
    int Count = 0;
};

Matches FindMatches(std::string_view name) {
    Matches found;
    (void)platform::ForEachCaseVariant(".", name, [&found](const char* entry) {
        // The separator goes before each name but the first, so two matches read "PLAYERS.QZT,
        // players.qzt".
        if (found.Count > 0) found.Names.Append(", ");
        found.Names.Append(entry);
        ++found.Count;
    });
    return found;
}

// Refuses the name: one line that says what was found, and advice for that cause.
[[noreturn]] void Refuse(std::string_view name, std::string_view what, std::string_view advice) {
    MessageText line(name);
    line.Append(" ").Append(what);
    MessageText text("Nothing was written. ");
    text.Append(advice);
    StopRun(UnsafeFileStatus, line.View(), text.View());
}

// What to do about an entry of the name that is not a regular file. The
// player file must be put in place; a backup file the run makes itself.
std::string_view KindAdvice(std::string_view name, FileKind kind) {
    // Compared by contents. Any name other than the player file's gets the advice for the backup,
    // so a third file name would need its own texts here.
    const bool player = name == PlayerFileName;
    if (kind == FileKind::Link) {
        return player ? "The tools never follow a symbolic link: put the player file itself in its place, under the "
                        "name PLAYERS.QZT, then run again."
                      : "The tools never follow a symbolic link: remove the link PLAYERS.BAK (the run makes its own), "
                        "then run again.";
    }
    return player ? "PLAYERS.QZT must be a plain file: move what is there out of the directory and put the player "
                    "file in its place, then run again."
                  : "PLAYERS.BAK must be a plain file or none: move what is there out of the directory (the run makes "
                    "its own), then run again.";
}

// Looks at the one entry of the name: refuses several, and any kind but a
// regular file. False when there is none.
bool LookAtEntry(std::string_view name, FileInfo& info) {
    const Matches matches = FindMatches(name);
    if (matches.Count > 1) {
        MessageText what("is ambiguous: several names match it ignoring case (");
        what.Append(matches.Names.View()).Append(")");
        MessageText advice("Only one name may match ");
        advice.Append(name).Append(" ignoring case: move the others out of the directory, then run again.");
        Refuse(name, what.View(), advice.View());
    }
    platform::HostPathText path;
    if (!platform::ResolveDosName(name, path, &info)) return false;
    if (info.Kind != FileKind::Regular) {
        MessageText what("is ");
        what.Append(platform::KindName(info.Kind)).Append(", not a regular file");
        if (!platform::MayRemove(name)) {
            // Another user's entry in a sticky directory, or a directory this user may not write.
            MessageText advice;
            platform::AppendRemovalStep(advice, "move", name, " out of the directory");
            advice.Append(name == PlayerFileName ? ", then put the player file in its place and run again."
                                                 : ", then run again (the run makes its own PLAYERS.BAK).");
            Refuse(name, what.View(), advice.View());
        }
        Refuse(name, what.View(), KindAdvice(name, info.Kind));
    }
    return true;
}

}  // namespace

void LockPlayerDirectory() {
    const platform::DirectoryLock lock = platform::Host().LockDirectory(".");
    if (lock == platform::DirectoryLock::Taken) return;  // held until the process ends
    // Only a lock held by another process ends the run. The remaining outcome, a directory that
    // cannot be locked, gives a warning and returns as if the lock had been taken, so callers
    // cannot tell the two apart.
    if (lock == platform::DirectoryLock::HeldByAnother) {
        StopRun(DirectoryBusyStatus, "another conversion is running in this directory",
                "Nothing was touched. Wait until it has ended, then run again.");
    }
    MessageText warning("The directory cannot be locked (DOS error ");
    warning.AppendNumber(platform::DosErrorOf(platform::Host().LastError(), platform::IoKind::Other).Code)
        .Append("): going on without keeping other conversions out.");
    platform::WriteAdviceLine(warning.View());
}

void CheckBackupFile(const FileInfo& backup, const FileInfo& player) {
    if (backup.Links > 1) {
        MessageText what("has ");
        what.AppendNumber(backup.Links).Append(" hard links: another name shares what would become the player file");
        Refuse(BackupFileName, what.View(),
               "The conversion would overwrite what the other name holds: remove the name PLAYERS.BAK (the other name "
               "keeps its data; the run makes its own PLAYERS.BAK), then run again.");
    }
    const std::uint32_t me = platform::Host().CurrentUser();
    // Two owners are accepted: the user running the tool and the owner of the player file, so a
    // backup left by either can be used again.
    if (backup.Owner != me && backup.Owner != player.Owner) {
        MessageText what("belongs to user ");
        what.AppendNumber(backup.Owner).Append(", neither to this user nor to the owner of ").Append(PlayerFileName);
        Refuse(BackupFileName, what.View(),
               "Run the tool as the user who owns PLAYERS.QZT; or, if PLAYERS.BAK is left from another user's run, "
               "have that user or root remove it; then run again.");
    }
}

void CheckPlayerFiles() {
    FileInfo player;
    FileInfo backup;
    const bool havePlayer = LookAtEntry(PlayerFileName, player);
    if (LookAtEntry(BackupFileName, backup)) {
        const std::uint32_t me = platform::Host().CurrentUser();
        if (!havePlayer) player.Owner = me;
        if (backup.Owner != me && backup.Owner != player.Owner) {
            // A run as root gives PLAYERS.BAK to the player file's owner: with
            // its swap stopped, the owner that a record this user trusts
            // names for the player file is the owner PLAYERS.BAK may have,
            // whoever holds the name PLAYERS.QZT now. The record's judgement
            // then measures it.
            FinishedRecord record;
            MessageText why;
            if (ReadFinishedRecord(record, me, why) == state::Outcome::Found && record.Player.Owner == backup.Owner) {
                player.Owner = backup.Owner;
            }
        }
        CheckBackupFile(backup, player);
    }
}

void CheckFilesBeforeSwap(const FileInfo& player, const FileInfo& backup, std::int64_t backupSize) {
    FileInfo now;
    platform::HostPathText path;
    // The order of the tests gives each cause its own message: missing, then replaced, then
    // written. The calls fill now afresh from the disk, while player and backup hold what the run
    // saw earlier.
    if (!platform::ResolveDosName(PlayerFileName, path, &now)) FileChangedStop(PlayerFileName, "went missing");
    if (!platform::SameFile(now, player) || now.Kind != FileKind::Regular) {
        FileChangedStop(PlayerFileName, "was replaced");
    }
    // It is known by now to be the same regular file, so a difference here means that its contents
    // were written to, and the swap would discard that update.
    if (!platform::UnchangedFile(now, player)) {
        StopRun(FileChangedStatus, "PLAYERS.QZT was written while it was converted: its update would be lost",
                "Nothing was swapped and PLAYERS.QZT is as the application left it; the application must be stopped "
                "while the player file is converted. Stop it and run again.");
    }
    if (!platform::ResolveDosName(BackupFileName, path, &now)) FileChangedStop(BackupFileName, "went missing");
    if (!platform::SameFile(now, backup) || now.Kind != FileKind::Regular) {
        FileChangedStop(BackupFileName, "was replaced");
    }
    // The run wrote this file itself, so unlike the player file it is not put through
    // UnchangedFile; its size must be the expected one. With backupSize 5000, both 4950 and 5050
    // bytes stop the run.
    if (now.Size != backupSize) FileChangedStop(BackupFileName, "was written by someone else");
}

}  // namespace run
