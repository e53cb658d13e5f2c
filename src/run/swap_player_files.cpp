#include "run/swap_player_files.h"

#include "dos/console.h"
#include "dos/dos_name.h"
#include "dos/interrupts.h"
#include "dos/process.h"
#include "host/removal.h"
#include "dos/runtime.h"
#include "text/quoting.h"
#include "run/file_copy.h"
#include "finished/finished_record.h"
#include "run/player_directory.h"
#include "run/run_state.h"

namespace run {

namespace {

using platform::FileInfo;
using platform::MessageText;
using finished::FileMark;
using finished::FinishedRecordName;
using finished::RemoveFinishedRecord;

// The first step of the swap that could not start or was ended by a
// signal, for the advice after it; empty when none.
MessageText StepTrouble;

void NoteStepTrouble(const char* tail) {
    if (!StepTrouble.Empty() || Run.CommandPath.Empty()) return;
    const char* verb = tail == DeleteCommandTail ? "del" : "ren";
    if (platform::DosError() != 0) {
        StepTrouble.Append("the interpreter could not be started for its ").Append(verb);
        StepTrouble.Append(" (DOS error ").AppendNumber(platform::DosError()).Append(")");
    } else if (platform::DosExitCode() >> 8 == platform::ChildEndedByBreak) {
        StepTrouble.Append("the interpreter's ").Append(verb).Append(" was ended by signal ");
        StepTrouble.AppendNumber(platform::DosExitCode() & 0xFF);
    }
}

// Leads the advice with what went wrong in a step, when one did: "the
// interpreter's del was ended by signal 9; ". (The advice line puts the
// program's name before it.)
void LeadWithStepTrouble(MessageText& advice) {
    if (!StepTrouble.Empty()) advice.Append(StepTrouble.View()).Append("; ");
}

// Runs the interpreter with each tail in turn, with the system's interrupt
// vectors in place, and reports how the last run went.
void RunInterpreter(std::initializer_list<const char*> tails) {
    (void)FindInterpreter();
    StepTrouble.Clear();
    platform::SwapVectors();
    // Every run is made whatever happened to the one before; only the last is reported.
    for (const char* tail : tails) {
        platform::Exec(Run.CommandPath.View(), tail);
        NoteStepTrouble(tail);
    }
    platform::SwapVectors();

    MessageText line;
    if (platform::DosError() != 0) {
        line.Append("Dos error #").AppendNumber(platform::DosError());
    } else {
        line.Append("Exec successful. ").Append("Child process exit code = ").AppendNumber(platform::DosExitCode());
    }
    platform::WriteDosLine(line.View());
}

// What a name holds now: whether it is there, and what it is. An entry that
// is there but cannot be examined is not Known.
struct Entry {
    bool There = false;
    bool Known = true;
    FileInfo Info;
};

Entry Look(std::string_view name) {
    Entry entry;
    platform::HostPathText path;
    // A look that fails for a moment is made once more before it counts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        entry.There = platform::ResolveDosName(name, path, &entry.Info);
        entry.Known = !entry.There || entry.Info.Links != 0;
        if (entry.Known) break;
    }
    return entry;
}

bool Is(const Entry& entry, platform::HostFile held, const FileInfo& info) {
    return entry.There && held != platform::NoFile && platform::SameFile(entry.Info, info);
}

// Whether the entry seen under name is the file that info and mark
// describe, by what a file system keeps whatever it does with file
// numbers: a regular file of one link, with that owner and mode, whose
// bytes have that size and checksum.
bool Holds(std::string_view name, const Entry& entry, const FileInfo& info, const FileMark& mark) {
    if (!entry.There || entry.Info.Kind != platform::FileKind::Regular || entry.Info.Links != 1 ||
        entry.Info.Size != mark.Size || entry.Info.Owner != info.Owner || entry.Info.Permissions != info.Permissions) {
        return false;
    }
    FileInfo opened;
    const platform::HostFile file = HoldFile(name, opened);
    if (file == platform::NoFile) return false;
    checksum::Digest sum;
    const bool same = platform::SameFile(opened, entry.Info) && opened.Size == mark.Size &&
                      checksum::ChecksumFile(file, mark.Size, DiskRecordSize, nullptr, sum) && sum == mark.Sum;
    (void)platform::Host().CloseFile(file);
    return same;
}

// Closes the held files.
void Release(SwapFiles& held) {
    for (platform::HostFile* file : {&held.Player, &held.Backup}) {
        if (*file != platform::NoFile) (void)platform::Host().CloseFile(*file);
        *file = platform::NoFile;
    }
}

// Whether the held file's number says which file a name holds: it is still
// held, and the file system keeps numbers through a link or rename.
bool NumbersTell(platform::HostFile held, const SwapFiles& files) {
    return held != platform::NoFile && !files.Traits.NumbersMayChange;
}

// Whether the name holds the converted file the run wrote.
bool IsConversion(std::string_view name, const Entry& entry, const SwapFiles& held) {
    if (Is(entry, held.Backup, held.BackupInfo)) return true;
    return !NumbersTell(held.Backup, held) && Holds(name, entry, held.BackupInfo, held.Converted);
}

// Where the converted file is after a crossed swap: the name that holds it
// now, found by its identity; or, when no name holds it any more, a copy
// made from the held descriptor into PLAYERS.BAK (saved is then true).
// Empty when it can be had neither way.
platform::PathText FindOrSaveConversion(const SwapFiles& held, bool& saved) {
    saved = false;
    struct Search {
        const SwapFiles* Held;
        platform::PathText Found;
    } search{&held, {}};
    (void)platform::Host().ListDirectory(
        ".",
        [](void* context, const char* name) {
            auto* s = static_cast<Search*>(context);
            Entry entry;
            if (!s->Found.Empty() || !platform::Host().LookUp(name, entry.Info)) return;
            entry.There = true;
            // By number where numbers tell; else by contents, under the two names the swap uses.
            const std::string_view seen(name);
            const bool found = NumbersTell(s->Held->Backup, *s->Held)
                                   ? Is(entry, s->Held->Backup, s->Held->BackupInfo)
                                   : (seen == PlayerFileName || seen == BackupFileName) && IsConversion(seen, entry, *s->Held);
            if (found) s->Found = platform::PathText(name);
        },
        &search);
    if (!search.Found.Empty() || held.Backup == platform::NoFile) return search.Found;
    FileInfo now;
    if (!platform::Host().DescribeFile(held.Backup, now) || now.Links != 0) return {};
    if (CopyOpenFile(held.Backup, BackupFileName, held.BackupInfo.Permissions) != 0) return {};
    (void)platform::Host().FlushDirectory(".");
    saved = true;
    return platform::PathText(BackupFileName);
}

// One line on what the names hold after a swap that a co-user crossed, and
// where the converted file is; the advice on what to move.
void DescribeForeign(const SwapFiles& held, MessageText& line, MessageText& advice, std::string_view tool) {
    const Entry player = Look(PlayerFileName);
    const Entry backup = Look(BackupFileName);
    bool saved = false;
    const platform::PathText where = FindOrSaveConversion(held, saved);
    const bool ours = IsConversion(PlayerFileName, player, held);
    if (ours) {
        line.Append("PLAYERS.QZT is the converted file, but PLAYERS.BAK appeared after the rename and belongs to user ");
        line.AppendNumber(backup.Info.Owner);
        platform::AppendRemovalStep(advice, "move", BackupFileName, " away");
        advice.Append("; ").Append(tool).Append(" --finish-swap then completes the swap.");
        return;
    }
    if (player.There) {
        line.Append("PLAYERS.QZT appeared during the swap and belongs to user ").AppendNumber(player.Info.Owner);
    } else if (backup.There) {
        line.Append("PLAYERS.BAK was replaced during the swap by a file of user ").AppendNumber(backup.Info.Owner);
    } else {
        line.Append("PLAYERS.QZT and PLAYERS.BAK are both gone");
    }
    if (where.Empty()) {
        line.Append("; your converted file is no longer in the directory");
        advice.Append("The converted file could not be kept; put the original player file back as "
                                   "PLAYERS.QZT (PLAYERS.OLD, if you kept it) and convert again.");
        return;
    }
    line.Append(saved ? "; your converted file was unlinked and is saved as " : "; your converted file is ");
    text::AppendShown(line, where.View());
    // A name this user may not clear (a sticky directory): who may.
    const char* const blocked = player.There && !platform::MayRemove(PlayerFileName)   ? PlayerFileName
                                : backup.There && !platform::MayRemove(BackupFileName) ? BackupFileName
                                                                                        : nullptr;
    if (blocked != nullptr) {
        advice.Append(FinishedRecordName).Append(" stays, so no run overwrites the converted file. ");
        platform::AppendRemovalStep(advice, "move", blocked, " away");
    } else {
        advice.Append("Another user changed the directory during the swap; ").Append(FinishedRecordName);
        advice.Append(" stays, so no run overwrites the converted file. Move away what is not yours");
    }
    if (where.View() != BackupFileName) {
        advice.Append(", rename ");
        text::AppendShown(advice, where.View());
        advice.Append(" to PLAYERS.BAK");
    }
    advice.Append(", then run ").Append(tool).Append(" --finish-swap.");
}

}  // namespace

bool FindInterpreter() {
    // The whole of PATH, however long: a host's PATH often passes 255 characters.
    return platform::FindProgram(InterpreterName, platform::EnvironmentValue("PATH"), Run.CommandPath);
}

void SwapPlayerFiles() { RunInterpreter({DeleteCommandTail, RenameCommandTail}); }

void RenameBackupFile() { RunInterpreter({RenameCommandTail}); }

platform::HostFile HoldFile(std::string_view name, FileInfo& info) {
    platform::HostPathText path;
    if (!platform::ResolveDosName(name, path)) return platform::NoFile;
    platform::OpenRequest request;
    request.AllowDelete = true;
    return platform::Host().OpenFile(path.CStr(), request, info);
}

bool HoldPlayerThroughSwap() { return !platform::DeletedNameStaysWhileOpen(); }

void PrepareSwap(SwapFiles& held, const FileMark& original, const FileMark& converted) {
    held.Original = original;
    held.Converted = converted;
    held.Traits = platform::Host().DescribeFileSystem(".");
    if (!held.Traits.OpenFilesKeepTheirNames) return;
    Release(held);
    held.Released = true;
}

SwapEnd JudgeSwap(const SwapFiles& held) {
    const Entry player = Look(PlayerFileName);
    const Entry backup = Look(BackupFileName);
    if (!player.Known || !backup.Known) return SwapEnd::Unknown;
    if (!backup.There && IsConversion(PlayerFileName, player, held)) return SwapEnd::Replaced;
    const bool backupOurs = IsConversion(BackupFileName, backup, held);
    // Unheld (where holding would keep the deleted name), the player file is
    // judged by the identity the last look saw; let go for the interpreter,
    // by that identity and its contents too, since a file made after the
    // delete may have taken the number.
    bool original = player.There && platform::SameFile(player.Info, held.PlayerInfo) &&
                    (held.Player != platform::NoFile || !HoldPlayerThroughSwap() || held.Released);
    if (original && held.Released) original = Holds(PlayerFileName, player, held.PlayerInfo, held.Original);
    if (original && backupOurs) return SwapEnd::NotDeleted;
    if (!player.There && backupOurs) return SwapEnd::NotRenamed;
    return SwapEnd::Foreign;
}

bool SyncSwap(std::string_view tool) {
    if (platform::Host().FlushDirectory(".")) return true;
    MessageText advice("PLAYERS.QZT was replaced by the converted file, but the directory could not be synced: the "
                       "swap may not survive a power cut. Run ");
    advice.Append(tool).Append(" --finish-swap once the disk is sound: it checks and completes it.");
    platform::WriteAdviceLine(advice.View());
    return false;
}

int CompleteSwap(std::string_view tool) {
    if (!SyncSwap(tool)) return NotDurableStatus;
    MessageText advice;
    if (!RemoveFinishedRecord()) {
        advice.Append("The conversion is complete, but ").Append(FinishedRecordName).Append(" could not be removed; ");
        if (platform::MayRemove(FinishedRecordName)) {
            advice.Append(tool).Append(" --finish-swap removes it.");
        } else {
            // Root's record in a sticky directory, the swap finished by the player file's owner.
            platform::AppendRemovalStep(advice, "remove", FinishedRecordName);
            advice.Append(".");
        }
        platform::WriteAdviceLine(advice.View());
    }
    return 0;
}

void EndSwap(std::string_view tool, SwapFiles& held) {
    MessageText advice;
    MessageText foreign;
    // Where numbers may change, the held files tell nothing, and holding them
    // keeps what a FUSE file system made of their deleted names (.fuse_hidden...)
    // and the extra link that stands for it: let go before judging.
    if (held.Traits.NumbersMayChange) {
        Release(held);
        held.Released = true;
    }
    const SwapEnd end = JudgeSwap(held);
    if (end == SwapEnd::Foreign) DescribeForeign(held, foreign, advice, tool);
    // Judged: nothing more is asked of the held files.
    Release(held);
    switch (end) {
        case SwapEnd::Replaced: platform::Halt(CompleteSwap(tool));
        case SwapEnd::NotDeleted:
            // The swap never began: nothing but the original is the player file.
            (void)RemoveFinishedRecord();
            if (!StepTrouble.Empty()) {
                LeadWithStepTrouble(advice);
                advice.Append("PLAYERS.QZT is unchanged and PLAYERS.BAK holds the converted file. Run ").Append(tool);
                advice.Append(" again.");
                platform::WriteAdviceLine(advice.View());
                platform::Halt(SwapFailedStatus);
            }
            platform::WriteAdviceLine(
                Run.CommandPath.Empty()
                    ? "PLAYERS.QZT is unchanged and PLAYERS.BAK holds the converted file; put the directory of "
                      "command.com on PATH and run again."
                    : "The interpreter did not delete PLAYERS.QZT, which is unchanged; PLAYERS.BAK holds the converted "
                      "file. Mend the interpreter and run again.");
            platform::Halt(SwapFailedStatus);
        case SwapEnd::NotRenamed:
            LeadWithStepTrouble(advice);
            advice.Append("PLAYERS.QZT was deleted but PLAYERS.BAK was not renamed; it holds the whole conversion. Run ");
            advice.Append(tool).Append(" --finish-swap to install it.");
            platform::WriteAdviceLine(advice.View());
            platform::Halt(SwapFailedStatus);
        case SwapEnd::Unknown:
            advice.Append("The files could not be examined after the swap. Run ").Append(tool);
            advice.Append(" --finish-swap once the disk is sound: it judges them and completes the swap.");
            platform::WriteAdviceLine(advice.View());
            platform::Halt(SwapFailedStatus);
        case SwapEnd::Foreign: break;
    }
    platform::WriteLine(foreign.View());
    platform::WriteAdviceLine(advice.View());
    platform::Halt(FileChangedStatus);
}

}  // namespace run
