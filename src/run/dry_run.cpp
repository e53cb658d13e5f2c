#include "run/dry_run.h"

#include <cstdint>
#include <initializer_list>

#include "dos/console.h"
#include "dos/dos_name.h"
#include "host/host.h"
#include "dos/runtime.h"
#include "text/quoting.h"
#include "recfile/record_access.h"
#include "records/record_fields.h"
#include "run/check_report.h"
#include "run/keep_original.h"
#include "run/player_reads.h"
#include "run/preflight.h"
#include "run/run_state.h"
#include "run/swap_player_files.h"

namespace run {

namespace {

using platform::MessageText;
using Figures = std::initializer_list<text::JsonMember>;

constexpr std::int32_t NoRecord = INT32_MAX;
// Where a conversion stops before its first record, in the order it looks:
// the count, then a layout converted already, then the room.
constexpr std::int32_t AtCount = -3;
constexpr std::int32_t AtLayout = -2;
constexpr std::int32_t AtRoom = -1;

// The first place at which the conversion would stop, and how.
struct Stop {
    std::int32_t Record = NoRecord;
    int Status = 0;
    void At(std::int32_t record, int status) {
        if (record < Record) {
            Record = record;
            Status = status;
        }
    }
};

Stop FirstStop;
std::int32_t BadFields = 0;
// Off for a converted file forced through as source records: a source-layout
// edit of a converted file is no mend, and plyedit refuses it.
bool MendCommands = true;

// Each failed range check: one line with the field's place in the file,
// then the command that sets it (with the range for the value), and the run
// would stop at that record.
void NoteBadField(std::string_view place, const platform::RangeFailure& failure) {
    ++BadFields;
    FirstStop.At(Run.RecordNumber, manual::FieldOutOfRangeStatus);
    const records::NamedField* field = records::FindField(records::Layout::Source, failure.Field);
    if (field == nullptr) {
        platform::WriteLine(place);
        return;
    }
    const std::int64_t byte =
        static_cast<std::int64_t>(Run.RecordNumber) * DiskRecordSize + static_cast<std::int64_t>(field->Offset);
    // The setting as one shell word: a field name's brackets are a pattern to a shell.
    MessageText setting(failure.Field);
    setting.Append("=").AppendNumber(failure.Low).Append("..").AppendNumber(failure.High);
    MessageText mend("plyedit --record ");
    mend.AppendNumber(Run.RecordNumber).Append(" --set ");
    text::AppendShellWord(mend, setting.View());
    mend.Append(" ");
    mend.Append(platform::RememberedDosName(PlayerFileName).View());
    if (JsonReportOn()) {
        // Its lines too go into the document's lines, as the text form prints them.
        ReportFinding(Run.RecordNumber, failure, byte, MendCommands ? mend.View() : std::string_view());
    }
    MessageText line(place);
    line.Append(", byte ").AppendNumber(byte);
    platform::WriteLine(line.View());
    if (!MendCommands) return;
    line = MessageText("  ");
    line.Append(mend.View());
    platform::WriteLine(line.View());
}

bool MayWrite(const char* path) { return platform::Host().MayAccess(path, platform::MayRead | platform::MayWrite); }

// One line of the report; with --json also its check, its verdict and its
// figures (and a path, shown on the line and named in the document).
void Report(std::string_view label, std::string_view text, bool ok, const Figures& figures = {},
            std::string_view path = {}) {
    MessageText line(label);
    line.Append(": ").Append(text);
    platform::WriteLine(line.View());
    if (JsonReportOn()) ReportCheck(label, text, ok, figures, path);
}

// Every record converted in memory, every bad field listed.
void CheckFields(const ConversionTool& tool, std::int64_t whole) {
    platform::SetRangeCheckObserver(&NoteBadField);
    platform::StartProgress(tool.Name, static_cast<std::int32_t>(whole));
    // Two reads in flight: while this loop reads a record, the helper reads
    // the next one, which the loop then takes.
    BeginReadAhead();
    for (std::int32_t n = 0; n < whole; ++n) {
        platform::ShowProgress(n);
        Run.RecordNumber = static_cast<std::int16_t>(n);
        platform::CheckStopSignal();
        SetRecordContext(Run.RecordNumber);
        if (!TakeReadAhead(Run.RecordNumber, Run.SourceBuffer)) {
            if (n + 1 < whole) ReadAheadRecord(static_cast<std::int16_t>(n + 1), platform::OpenModeSharedRead);
            ReadSourceRecord(Run.RecordNumber, Run.SourceBuffer, platform::OpenModeSharedRead);
        }
        (void)tool.ConvertRecord(Run.SourceBuffer, Run.RecordNumber);
    }
    EndReadAhead();
    platform::EndProgress();
    platform::SetRangeCheckObserver(nullptr);
    platform::SetErrorContext("");
}

}  // namespace

void CheckRun(const ConversionTool& tool, const RunOptions& options) {
    FirstStop = {};
    BadFields = 0;
    if (options.KeepOriginal) RefuseExistingOriginal();
    // The count opens the file for reading only: the dry run writes nothing.
    platform::FileOpenMode = platform::OpenModeSharedRead;
    std::int64_t size = 0;
    CountRecords(size);
    const std::int64_t whole = size / DiskRecordSize;
    const std::int64_t partial = size % DiskRecordSize;

    MessageText line;
    line.AppendNumber(whole).Append(" whole records, ").AppendNumber(size).Append(" bytes");
    if (partial != 0) line.Append("; it ends in a partial record of ").AppendNumber(partial).Append(" bytes");
    if (size == 0) line.Append("; an empty file has no record to convert");
    Report(PlayerFileName, line.View(), partial == 0 && size != 0,
           {{"records", whole}, {"record_size", DiskRecordSize}, {"bytes", size}, {"partial_bytes", partial}});

    // The conversion's count opens it for writing as well.
    const bool playerWritable = MayWrite(platform::RememberedDosName(PlayerFileName).CStr());
    if (!playerWritable) {
        const platform::IoResultCode code = platform::LastCode(platform::IoKind::Other);
        Report("access",
               code == platform::IoWriteProtected ? "PLAYERS.QZT is on a read-only (write-protected) file system"
                                                  : "PLAYERS.QZT may not be written by this user",
               false, {{"file", PlayerFileName}});
        FirstStop.At(AtCount, code);
    }

    // A file converted already stops the conversion before its first record.
    const ConvertedFile converted = ConvertedLayout(size, platform::OpenModeSharedRead);
    const bool refusedAsConverted = converted.Layout != 0 && !options.Force;
    MendCommands = converted.Layout == 0;
    if (converted.Layout != 0) {
        line = ConvertedLine(converted, whole);
        if (options.Force) line.Append("; --force converts its bytes as if they were source records, mangling them");
        Report("layout", line.View(), !refusedAsConverted,
               {{"converted", converted.Layout == 'A' ? "a" : "b"}, {"forced", options.Force}});
        if (refusedAsConverted) FirstStop.At(AtLayout, AlreadyConvertedStatus);
    } else {
        Report("layout", "PLAYERS.QZT does not look converted", true, {{"converted", nullptr}, {"forced", options.Force}});
    }

    // Every record, every bad field: the conversion stops at the first.
    if (refusedAsConverted) {
        Report("fields", "not checked: a conversion stops before the first record", false,
               {{"checked", false}, {"findings", nullptr}});
    } else {
        CheckFields(tool, whole);
        if (BadFields == 0) {
            Report("fields", "every field of every record is in range", true, {{"checked", true}, {"findings", 0}});
        } else {
            line = MessageText();
            line.AppendNumber(BadFields).Append(BadFields == 1 ? " field is" : " fields are").Append(" out of range");
            Report("fields", line.View(), false, {{"checked", true}, {"findings", BadFields}});
        }
    }
    if (partial != 0 || whole == 0) FirstStop.At(static_cast<std::int32_t>(whole), recfile::FatalErrorStatus);

    // The backup file: reused, or created in the directory.
    platform::EntryAttributes backup{};
    const bool haveBackup = platform::FindEntry(BackupFileName, backup) == platform::IoOk;
    bool backupWritable = true;
    if (haveBackup) {
        line = MessageText("there, ");
        line.AppendNumber(backup.Info.Size).Append(" bytes: the conversion overwrites and shortens it");
        Report(BackupFileName, line.View(), true, {{"exists", true}, {"bytes", backup.Info.Size}});
        backupWritable = MayWrite(platform::RememberedDosName(BackupFileName).CStr());
        if (!backupWritable) {
            // Refused on every open: the retries run out.
            Report("access", "PLAYERS.BAK may not be written by this user", false, {{"file", BackupFileName}});
            FirstStop.At(0, recfile::FatalErrorStatus);
        }
    } else {
        Report(BackupFileName, "not there: the conversion creates it", true, {{"exists", false}, {"bytes", nullptr}});
    }
    const bool directoryWritable = platform::Host().MayAccess(".", platform::MayWrite | platform::MayExecute);
    if (!directoryWritable) {
        Report("access", "the directory may not be written: no PLAYERS.BAK can be made and no swap can run", false,
               {{"file", "."}});
        if (!haveBackup) FirstStop.At(0, manual::AccessDeniedStatus);
    } else if (playerWritable && backupWritable) {
        Report("access", "this user may write the player file, the backup file and the directory", true,
               {{"file", nullptr}});
    }

    // Room for the backup file beyond what a leftover one holds already, and
    // a file-size limit, at which a write fails as on a full disk.
    const BackupRoom room = MeasureBackupRoom(size);
    if (room.Known) {
        Report("room", RoomLine(room).View(), room.Enough(), {{"bytes_needed", room.Needed}, {"bytes_free", room.Free}});
        if (!room.Enough()) FirstStop.At(AtRoom, recfile::FatalErrorStatus);
    } else {
        Report("room", UnknownRoomText, true, {{"bytes_needed", room.Needed}, {"bytes_free", nullptr}});
    }
    std::uint64_t limit = 0;
    if (platform::Host().FileSizeLimit(limit) && limit < static_cast<std::uint64_t>(whole * DiskRecordSize)) {
        const auto stopsAt = static_cast<std::int32_t>(limit / DiskRecordSize);
        line = MessageText("PLAYERS.BAK may grow to ");
        line.AppendNumber(static_cast<std::int64_t>(limit)).Append(" bytes in this process (its file-size limit): ");
        line.Append("the conversion stops at record ").AppendNumber(stopsAt).Append(" as on a full disk");
        Report("room", line.View(), false, {{"size_limit", limit}, {"stops_at_record", stopsAt}});
        FirstStop.At(stopsAt, recfile::FatalErrorStatus);
    }

    const bool interpreter = FindInterpreter();
    if (interpreter) {
        MessageText shown;  // a directory on PATH may be named with any bytes
        text::AppendShown(shown, Run.CommandPath.View());
        Report("command.com", shown.View(), true, {}, Run.CommandPath.View());
    } else {
        Report("command.com", "not found on PATH (only its absolute directories are searched)", false,
               {{"path", nullptr}});
    }

    // Past the last record, in the run's order: PLAYERS.OLD is made, the
    // record of the finished conversion written, then the interpreter runs.
    int status = FirstStop.Status;
    if (FirstStop.Record == NoRecord) {
        if (options.KeepOriginal && !directoryWritable) {
            status = OriginalCopyStatus;
        } else if (!interpreter || !directoryWritable) {
            status = SwapFailedStatus;
        }
    }
    line = MessageText("a conversion now would end with exit status ");
    line.AppendNumber(status);
    Report("check", line.View(), status == 0, {{"status", status}});
    platform::Halt(status);
}

}  // namespace run
