/*
 * Recognises what an earlier run's swap left behind and decides how this run goes on.
 * JudgeStandingRecord must come first: it reads the record, measures both files against it and
 * leaves the verdict, with the descriptors worth keeping, in StandingRecord. SettleStandingRecord
 * then acts on that verdict. The player file's state alone picks the branch, while the backup's
 * state shapes only the wording. A branch either ends the run or returns to let it continue, and
 * with check set the record is never removed.
 */
#include "run/standing_record.h"

#include "platform/console.h"
#include "platform/runtime.h"
#include "run/player_directory.h"

namespace run {

Standing StandingRecord;

namespace {

using platform::FileInfo;
using platform::MessageText;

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

[[noreturn]] void ForeignPlayerStop(const ConversionTool& tool) {
    const Standing& s = StandingRecord;
    MessageText line("PLAYERS.QZT is neither the original nor the conversion that ");
    // PlayerInfo is still filled here, because Release clears the descriptor and not the info.
    line.Append(FinishedRecordName).Append(" records (it belongs to user ").AppendNumber(s.Held.PlayerInfo.Owner);
    line.Append(", ").AppendNumber(s.Held.PlayerInfo.Size).Append(" bytes)");
    MessageText advice("Nothing was changed. ");
    if (s.Backup == FileState::Converted) {
        line.Append("; the converted file is PLAYERS.BAK");
        advice.Append("Move PLAYERS.QZT away, then run ").Append(tool.Name).Append(" --finish-swap to install PLAYERS.BAK.");
    } else {
        line.Append("; PLAYERS.BAK is not that conversion either");
        advice.Append("If PLAYERS.QZT is the player file to convert, remove ").Append(FinishedRecordName);
        advice.Append(" and run again.");
    }
    StopRun(FileChangedStatus, line.View(), advice.View());
}

}  // namespace

void JudgeStandingRecord(const ConversionTool& tool) {
    Standing& s = StandingRecord;
    s = Standing{};
    FileInfo player;
    FileInfo backup;
    // The owner handed to ReadFinishedRecord is the player file's. After a swap stopped between
    // delete and rename that name is gone, so the backup's owner stands in; with neither file
    // found it is the current user.
    std::uint32_t owner = platform::Host().CurrentUser();
    if (platform::Host().LookUp(PlayerFileName, player)) {
        owner = player.Owner;
    } else if (platform::Host().LookUp(BackupFileName, backup)) {
        owner = backup.Owner;
    }
    MessageText why;
    switch (ReadFinishedRecord(s.Record, owner, why)) {
        case RecordFound::None: return;
        case RecordFound::Unfinished:
            // Stands stays false, so neither file is measured and SettleStandingRecord takes its
            // early return.
            s.Torn = true;
            return;
        case RecordFound::Untrusted: {
            MessageText line(FinishedRecordName);
            line.Append(" ").Append(why.View());
            MessageText advice("Nothing was changed: a finished-conversion record that cannot be trusted is never acted "
                               "on. Remove it if no conversion of yours stopped here.");
            StopRun(UnsafeFileStatus, line.View(), advice.View());
        }
        case RecordFound::Found: break;
    }
    // Tested before Stands is set and before either file is read, so another tool's record stops
    // the run without the cost of two checksums.
    if (s.Record.Tool.View() != tool.Name) {
        MessageText line(FinishedRecordName);
        line.Append(" records a conversion by ").Append(s.Record.Tool.View());
        MessageText advice("Nothing was changed. Run ");
        advice.Append(s.Record.Tool.View()).Append(" --finish-swap.");
        StopRun(AlreadyConvertedStatus, line.View(), advice.View());
    }
    s.Stands = true;
    s.Player = Measure(tool.Name, PlayerFileName, s.Held.Player, s.Held.PlayerInfo, s.Record);
    s.Backup = Measure(tool.Name, BackupFileName, s.Held.Backup, s.Held.BackupInfo, s.Record);
    // Only the original and the converted file are held on for a swap.
    if (s.Player != FileState::Original || !HoldPlayerThroughSwap()) Release(s.Held.Player);
    // Only a backup that is the conversion can be swapped in, so any other descriptor has no
    // further use.
    if (s.Backup != FileState::Converted) Release(s.Held.Backup);
}

void SettleStandingRecord(const ConversionTool& tool, bool check) {
    Standing& s = StandingRecord;
    if (!s.Stands) {
        // Torn before it was flushed, and so before any delete: it would keep
        // this run from writing its own record.
        if (s.Torn && !check) (void)RemoveFinishedRecord();
        return;
    }
    if (check) platform::WriteLine(DescribeStanding().View());
    switch (s.Player) {
        case FileState::Converted: {
            if (check) {
                platform::WriteLine("check: the swap was completed; a conversion now would remove the record and end "
                                    "with exit status 0");
                platform::Halt(0);
            }
            const bool removed = RemoveFinishedRecord();
            platform::WriteLine("The swap was completed: PLAYERS.QZT is the converted file");
            // A record that cannot be removed costs only advice here: the swap itself is done, so
            // the status is still 0.
            if (!removed) {
                MessageText advice(FinishedRecordName);
                advice.Append(" could not be removed; remove it yourself.");
                platform::WriteAdviceLine(advice.View());
            }
            platform::Halt(0);
        }
        case FileState::Other: ForeignPlayerStop(tool);
        case FileState::Original:
            // The earlier conversion was never swapped in: this run converts again.
            Release(s.Held.Player);
            // Let go even when it is the whole conversion, since the run that follows converts
            // afresh.
            Release(s.Held.Backup);
            // check is tested first, so a dry run never reaches the removal.
            if (!check && !RemoveFinishedRecord()) {
                MessageText line(FinishedRecordName);
                line.Append(" of an earlier run cannot be removed");
                StopRun(UnsafeFileStatus, line.View(), "Nothing was written. Remove it, then run again.");
            }
            return;
        // The record stays, and a backup judged Converted keeps its held descriptor.
        case FileState::Absent: return;
    }
}

MessageText DescribeStanding() {
    const Standing& s = StandingRecord;
    // The wording for Converted is a parameter because a converted PLAYERS.QZT and a converted
    // PLAYERS.BAK are described differently.
    const auto name = [](FileState state, const char* converted) {
        switch (state) {
            case FileState::Absent: return "missing";
            case FileState::Original: return "the original";
            case FileState::Converted: return converted;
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
