#include "run/standing_record.h"

#include <charconv>

#include "dos/console.h"
#include "host/removal.h"
#include "dos/runtime.h"
#include "run/stops.h"
#include "run/swap_player_files.h"

namespace run {

namespace {

using platform::FileInfo;
using platform::MessageText;
using finished::FinishedRecord;
using finished::FinishedRecordName;
using finished::ReadFinishedRecord;
using finished::RemoveFinishedRecord;
using state::Outcome;

// Holds the file and measures it against the record, record by record,
// with the progress line on a terminal.
FileState Measure(std::string_view tool, std::string_view name, platform::HostFile& held, FileInfo& info,
                  const FinishedRecord& record) {
    // The descriptor stays open on each path past the Absent return, even when the verdict is
    // Other, so the caller must release it.
    held = HoldFile(name, info);
    if (held == platform::NoFile) return FileState::Absent;
    if (info.Kind != platform::FileKind::Regular) return FileState::Other;
    // A file with neither recorded size cannot match, so it is settled here without reading its
    // contents for a checksum.
    if (info.Size != record.Converted.Size && info.Size != record.Original.Size) return FileState::Other;
    checksum::Digest sum;
    platform::StartProgress(tool, static_cast<std::int32_t>(info.Size / DiskRecordSize));
    const bool read = checksum::ChecksumFile(held, info.Size, DiskRecordSize, &platform::ShowProgress, sum);
    platform::EndProgress();
    if (!read) return FileState::Other;
    // Size is compared again because the test above lets either size through. Converted is asked
    // first, so it wins should both entries describe the same contents.
    if (info.Size == record.Converted.Size && sum == record.Converted.Sum) return FileState::Converted;
    if (info.Size == record.Original.Size && sum == record.Original.Sum) return FileState::Original;
    return FileState::Other;
}

void Release(platform::HostFile& file) {
    if (file != platform::NoFile) (void)platform::Host().CloseFile(file);
    // Clearing the variable makes a second call harmless: SettleStandingRecord releases files that
    // JudgeStandingRecord may have released already.
    file = platform::NoFile;
}

// Lines that say what is where may pass 255 characters.
using LineText = platform::BoundedText<511>;

template <std::size_t Cap>
void AppendMode(platform::BoundedText<Cap>& text, std::uint32_t mode) {
    char octal[8];
    const auto end = std::to_chars(octal, octal + sizeof octal, mode & 0777, 8).ptr;
    text.Append("0").Append({octal, static_cast<std::size_t>(end - octal)});
}

// Whether the host's owners tell a file of another user.
bool OwnersTell() { return platform::PermissionBitsTellWriters(); }

// Why a file with the recorded bytes is not the one the run left; empty
// when it is. The conversion must also have no other name: a second name
// is another way to write what becomes the player file.
MessageText Doubt(const FileInfo& info, FileState bytes, const FinishedRecord& record) {
    const FileInfo& recorded = bytes == FileState::Original ? record.Player : record.Backup;
    MessageText doubt;
    const auto next = [&doubt]() -> MessageText& { return doubt.Empty() ? doubt : doubt.Append(", "); };
    if (bytes == FileState::Converted && info.Links != 1) {
        next().Append("has ").AppendNumber(info.Links).Append(" names (hard links)");
    }
    if (OwnersTell() && info.Owner != recorded.Owner) {
        next().Append("belongs to user ").AppendNumber(info.Owner).Append(", not to user ").AppendNumber(recorded.Owner);
    }
    if (OwnersTell() && (info.Permissions & 0222 & ~record.Player.Permissions) != 0) {
        next().Append("may be written beyond the original's mode (");
        AppendMode(doubt, info.Permissions);
        doubt.Append(", the original ");
        AppendMode(doubt, record.Player.Permissions);
        doubt.Append(")");
    }
    return doubt;
}

// Measures the file and judges a file with the recorded bytes: PLAYERS.QZT
// with either's, PLAYERS.BAK with the conversion's (with the original's it
// is never installed anyway).
FileState Judge(std::string_view tool, std::string_view name, platform::HostFile& held, FileInfo& info,
                FileState& bytes, MessageText& doubt) {
    const Standing& s = Run.StandingRecord;
    bytes = Measure(tool, name, held, info, s.Record);
    const bool judged = bytes == FileState::Converted || (bytes == FileState::Original && name == PlayerFileName);
    if (!judged) return bytes;
    doubt = Doubt(info, bytes, s.Record);
    return doubt.Empty() ? bytes : FileState::Copy;
}

// A file of neither recorded owner: another user's, whatever it holds.
bool OfAnotherOwner(const FileInfo& info) {
    const FinishedRecord& r = Run.StandingRecord.Record;
    return OwnersTell() && info.Owner != r.Player.Owner && info.Owner != r.Backup.Owner;
}

template <std::size_t Cap>
void AppendOwner(platform::BoundedText<Cap>& text, const FileInfo& info) {
    text.Append(" (user ").AppendNumber(info.Owner).Append("'s)");
}

// PLAYERS.QZT is not the completed swap: another file, or the recorded
// bytes in a file the run did not leave. One line on what is where, the
// advice on who can clear the way; nothing is changed.
[[noreturn]] void ForeignPlayerStop(const ConversionTool& tool) {
    const Standing& s = Run.StandingRecord;
    LineText line;
    if (s.Player == FileState::Copy) {
        line.Append("PLAYERS.QZT has the bytes of the ");
        line.Append(s.PlayerBytes == FileState::Original ? "original" : "conversion").Append(" that ");
        line.Append(FinishedRecordName).Append(" records, but is not the file the run left: it ");
        line.Append(s.PlayerDoubt.View());
    } else {
        line.Append("PLAYERS.QZT is neither the original nor the conversion that ");
        line.Append(FinishedRecordName).Append(" records (it belongs to user ").AppendNumber(s.Held.PlayerInfo.Owner);
        line.Append(", ").AppendNumber(s.Held.PlayerInfo.Size).Append(" bytes)");
    }
    LineText advice("Nothing was changed. ");
    if (s.Backup == FileState::Converted) {
        line.Append("; the converted file is PLAYERS.BAK");
        if (s.Player == FileState::Copy) AppendOwner(line, s.Held.BackupInfo);
        platform::AppendRemovalStep(advice, "move", PlayerFileName, " away");
        advice.Append(", then run ").Append(tool.Name).Append(" --finish-swap to install PLAYERS.BAK.");
    } else if (s.Player == FileState::Copy) {
        line.Append(s.Backup == FileState::Absent ? "; PLAYERS.BAK is missing" : "; PLAYERS.BAK is not the conversion");
        const FileInfo& recorded = s.PlayerBytes == FileState::Original ? s.Record.Player : s.Record.Backup;
        if (OwnersTell() && s.Held.PlayerInfo.Owner != recorded.Owner) {
            platform::AppendRemovalStep(advice, "move", PlayerFileName, " away");
            advice.Append("; then put the original player file back as PLAYERS.QZT (PLAYERS.OLD, if you kept it) and run ");
            advice.Append(tool.Name).Append(" again.");
        } else {
            // The run's own owner: its other names or its wider mode are the doubt.
            advice.Append("If no one else wrote PLAYERS.QZT, remove its other names and give it the original's mode (");
            AppendMode(advice, s.Record.Player.Permissions);
            advice.Append("), then run ").Append(tool.Name).Append(" --finish-swap; else put the original player file back.");
        }
    } else {
        line.Append("; PLAYERS.BAK is not that conversion either");
        advice.Append("If PLAYERS.QZT is the player file to convert, ");
        platform::AppendRemovalStep(advice, "remove", FinishedRecordName);
        advice.Append(" and run again.");
    }
    StopRun(FileChangedStatus, line.View(), advice.View());
}

// PLAYERS.QZT is the conversion, but PLAYERS.BAK is a second copy of it or
// another user's file: the swap is not taken for completed.
[[noreturn]] void CrossedBackupStop(const ConversionTool& tool) {
    const Standing& s = Run.StandingRecord;
    LineText line("PLAYERS.QZT is the converted file, but PLAYERS.BAK ");
    if (s.BackupBytes == FileState::Converted) {
        line.Append("holds the same bytes");
        AppendOwner(line, s.Held.BackupInfo);
    } else {
        line.Append("belongs to user ").AppendNumber(s.Held.BackupInfo.Owner);
    }
    LineText advice("Nothing was changed; ");
    advice.Append(FinishedRecordName).Append(" stays. ");
    platform::AppendRemovalStep(advice, "move", BackupFileName, " away");
    advice.Append("; ").Append(tool.Name).Append(" --finish-swap then completes the swap.");
    StopRun(FileChangedStatus, line.View(), advice.View());
}

}  // namespace

void JudgeStandingRecord(const ConversionTool& tool) {
    Standing& s = Run.StandingRecord;
    s = Standing{};
    FileInfo player;
    FileInfo backup;
    std::uint32_t owner = platform::Host().CurrentUser();
    if (platform::Host().LookUp(PlayerFileName, player)) {
        owner = player.Owner;
    } else if (platform::Host().LookUp(BackupFileName, backup)) {
        owner = backup.Owner;
    }
    MessageText why;
    switch (ReadFinishedRecord(s.Record, owner, why)) {
        case Outcome::None: return;
        case Outcome::Torn:
            s.Torn = true;
            return;
        case Outcome::Untrusted: {
            MessageText line(FinishedRecordName);
            line.Append(" ").Append(why.View());
            LineText advice("Nothing was changed: a finished-conversion record that cannot be trusted is never acted "
                            "on. ");
            if (platform::MayRemove(FinishedRecordName)) {
                advice.Append("Remove it if no conversion of yours stopped here.");
            } else {
                advice.Append("If no conversion of yours stopped here, ");
                platform::AppendRemovalStep(advice, "remove", FinishedRecordName);
                advice.Append(".");
            }
            StopRun(UnsafeFileStatus, line.View(), advice.View());
        }
        case Outcome::Found: break;
    }
    if (s.Record.Tool.View() != tool.Name) {
        MessageText line(FinishedRecordName);
        line.Append(" records a conversion by ").Append(s.Record.Tool.View());
        MessageText advice("Nothing was changed. Run ");
        advice.Append(s.Record.Tool.View()).Append(" --finish-swap.");
        StopRun(AlreadyConvertedStatus, line.View(), advice.View());
    }
    s.Stands = true;
    s.Player = Judge(tool.Name, PlayerFileName, s.Held.Player, s.Held.PlayerInfo, s.PlayerBytes, s.PlayerDoubt);
    s.Backup = Judge(tool.Name, BackupFileName, s.Held.Backup, s.Held.BackupInfo, s.BackupBytes, s.BackupDoubt);
    // Only the original and the converted file are held on for a swap.
    if (s.Player != FileState::Original || !HoldPlayerThroughSwap()) Release(s.Held.Player);
    if (s.Backup != FileState::Converted) Release(s.Held.Backup);
}

void SettleStandingRecord(const ConversionTool& tool, bool check) {
    Standing& s = Run.StandingRecord;
    if (!s.Stands) {
        // Torn before it was flushed, and so before any delete: it would keep
        // this run from writing its own record.
        if (s.Torn && !check) (void)RemoveFinishedRecord();
        return;
    }
    if (check) platform::WriteLine(DescribeStanding().View());
    switch (s.Player) {
        case FileState::Converted: {
            // Completed only with no second copy and no other user's file beside it.
            if (s.Backup == FileState::Converted || s.BackupBytes == FileState::Converted ||
                (s.Backup != FileState::Absent && OfAnotherOwner(s.Held.BackupInfo))) {
                CrossedBackupStop(tool);
            }
            if (check) {
                platform::WriteLine("check: the swap was completed; a conversion now would remove the record and end "
                                    "with exit status 0");
                platform::Halt(0);
            }
            platform::WriteLine("The swap was completed: PLAYERS.QZT is the converted file");
            // The rename that completed it may not be on disk yet: the record goes only after it is.
            if (!SyncSwap(tool.Name)) platform::Halt(NotDurableStatus);
            const bool removed = RemoveFinishedRecord();
            if (!removed) {
                MessageText advice(FinishedRecordName);
                advice.Append(" could not be removed; ");
                if (platform::MayRemove(FinishedRecordName)) {
                    advice.Append("remove it yourself.");
                } else {
                    platform::AppendRemovalStep(advice, "remove", FinishedRecordName);
                    advice.Append(".");
                }
                platform::WriteAdviceLine(advice.View());
            }
            platform::Halt(0);
        }
        case FileState::Copy:
        case FileState::Other: ForeignPlayerStop(tool);
        case FileState::Original:
            // The earlier conversion was never swapped in: this run converts again.
            Release(s.Held.Player);
            Release(s.Held.Backup);
            if (!check && !RemoveFinishedRecord()) {
                MessageText line(FinishedRecordName);
                line.Append(" of an earlier run cannot be removed");
                MessageText advice("Nothing was written. ");
                if (platform::MayRemove(FinishedRecordName)) {
                    advice.Append("Remove it, then run again.");
                } else {
                    platform::AppendRemovalStep(advice, "remove", FinishedRecordName);
                    advice.Append(", then run again.");
                }
                StopRun(UnsafeFileStatus, line.View(), advice.View());
            }
            return;
        case FileState::Absent:
            // A copy as PLAYERS.BAK is never installed, whichever way the run was asked.
            if (s.Backup == FileState::Copy) CopiedBackupStop(tool);
            return;
    }
}

void CopiedBackupStop(const ConversionTool& tool) {
    const Standing& s = Run.StandingRecord;
    LineText line("PLAYERS.BAK has the bytes of the conversion that ");
    line.Append(FinishedRecordName).Append(" records, but is not the file the run wrote: it ").Append(s.BackupDoubt.View());
    LineText advice("Nothing was changed; ");
    advice.Append(FinishedRecordName).Append(" stays and PLAYERS.BAK is not installed. ");
    if (!OwnersTell() || s.Held.BackupInfo.Owner == s.Record.Backup.Owner) {
        // The run's own owner: its wider mode is the doubt (a second name is refused before).
        advice.Append("If no one else wrote it, give it the original's mode (");
        AppendMode(advice, s.Record.Player.Permissions);
        advice.Append(") and run ").Append(tool.Name).Append(" --finish-swap; else ");
        advice.Append(s.Player == FileState::Original ? "run " : "put the original player file back and run ");
        advice.Append(tool.Name).Append(" again.");
    } else if (s.Player == FileState::Original) {
        advice.Append("PLAYERS.QZT is the original: run ").Append(tool.Name).Append(" to convert it again.");
    } else {
        advice.Append("Put the original player file back as PLAYERS.QZT (PLAYERS.OLD, if you kept it) and run ");
        advice.Append(tool.Name).Append(" again.");
    }
    StopRun(FileChangedStatus, line.View(), advice.View());
}

MessageText DescribeStanding() {
    const Standing& s = Run.StandingRecord;
    const auto name = [](FileState state, const char* converted) {
        switch (state) {
            case FileState::Absent: return "missing";
            case FileState::Original: return "the original";
            case FileState::Converted: return converted;
            case FileState::Copy: return "a copy that is not the run's file";
            case FileState::Other: break;
        }
        return "another file";
    };
    MessageText line("record: ");
    line.Append(FinishedRecordName).Append(" of an earlier run stands; PLAYERS.QZT is ");
    line.Append(name(s.Player, "the conversion")).Append(", PLAYERS.BAK ").Append(name(s.Backup, "the whole conversion"));
    return line;
}

}  // namespace run
