#include "edit/edit_run.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "edit/field_edit.h"
#include "manual/command_line.h"
#include "manual/exit_status.h"
#include "manual/help_text.h"
#include "manual/manual.h"
#include "undo/undo_file.h"
#include "platform/console.h"
#include "platform/dos_name.h"
#include "platform/host.h"
#include "platform/removal.h"
#include "platform/runtime.h"
#include "platform/utf8_names.h"
#include "quoting/quoting.h"
#include "checksum/checksum.h"
#include "finished/finished_record.h"
#include "records/layout_signature.h"
#include "view/field_printers.h"

namespace edit {

namespace {

using platform::FileInfo;
using platform::HostSystem;
using records::StoredRecordSize;
using state::Outcome;
using undo::MarkUndoFile;
using undo::ReadUndoFile;
using undo::RemoveUndoFile;
using undo::UndoFileName;
using undo::UndoRecord;
using undo::UndoState;
using undo::WriteUndoFile;

const manual::Manual& Manual = manual::PlyeditManual;

struct Setting {
    std::string Name;
    std::string Value;
    FieldTarget Target;
    std::vector<std::uint8_t> Bytes;
};

struct Options {
    records::Layout Layout = records::Layout::Source;
    bool LayoutGiven = false;
    bool DryRun = false;
    bool Force = false;
    bool Undo = false;
    long long Record = -1;
    std::vector<Setting> Sets;
    std::string File;
};

// A write to standard output or standard error failed: the program cannot
// end with success.
bool WriteFailed = false;

[[noreturn]] void End(int status) {
    platform::Halt(status == manual::DoneStatus && WriteFailed ? manual::FailedStatus : status);
}

// Lines name files and values as the operator gave them: control
// characters in them are shown escaped.
void Err(const std::string& line) {
    if (!platform::WriteAll(platform::Stream::Error, "plyedit: " + quoting::Shown(line) + "\n")) WriteFailed = true;
}

// A line that standard output does not take goes to standard error, and
// plyedit stops there: what it has done stands (an edit stays undoable; the
// line says what was changed), what it has not done is not done.
void Out(const std::string& line, bool changed = false) {
    const platform::IoResultCode code = platform::WriteOutput(quoting::Shown(line) + "\n");
    if (code == platform::IoOk) return;
    WriteFailed = true;
    Err(line);
    Err("standard output cannot be written (DOS error " + std::to_string(code) + ")" +
        (changed ? "" : "; nothing was changed"));
    End(manual::FailedStatus);
}

[[noreturn]] void Stop(int status, const std::string& line) {
    Err(line);
    End(status);
}

void ToOutput(std::string_view line) {
    if (platform::WriteOutput(line) != platform::IoOk || platform::WriteOutput("\n") != platform::IoOk) WriteFailed = true;
}
void ToError(std::string_view line) {
    if (!platform::WriteAll(platform::Stream::Error, line) || !platform::WriteAll(platform::Stream::Error, "\n")) {
        WriteFailed = true;
    }
}

[[noreturn]] void UsageError(const std::string& problem) {
    manual::WriteUsageError(Manual, quoting::Shown(problem), &ToError);
    End(manual::UsageStatus);
}

// What to do with a file of that name in the way that this user did not
// make: remove it, or have whoever may remove it here do so.
std::string IfNotYours(const char* name) {
    if (platform::MayRemove(name)) return "remove it if you did not make it";
    platform::MessageText step("if you did not make it, ");
    platform::AppendRemovalStep(step, "remove", name);
    return std::string(step.View());
}

std::string DosCode(platform::HostErrorCode error) {
    return "DOS error " + std::to_string(platform::DosErrorOf(error, platform::IoKind::Other).Code);
}

Options ParseArguments(int argc, const char* const* argv) {
    Options options;
    bool haveFile = false;
    bool layoutGiven = false;
    bool help = false;
    bool version = false;
    manual::CommandLine line(Manual.Options, argc, argv);
    manual::Argument argument;
    while (line.Next(argument)) {
        if (argument.What == manual::Argument::Operand) {
            if (haveFile) UsageError("more than one FILE");
            options.File = argument.Value;
            haveFile = true;
            continue;
        }
        if (argument.What != manual::Argument::Known) UsageError(std::string(manual::Problem(argument).View()));
        const std::string_view value = argument.Value;
        switch (argument.Row->Id) {
            case manual::HelpOption: help = true; break;
            case manual::VersionOption: version = true; break;
            case manual::DryRunOption: options.DryRun = true; break;
            case manual::EditForceOption: options.Force = true; break;
            case manual::UndoOption: options.Undo = true; break;
            case manual::EditLayoutOption: {
                const auto layout = records::ParseLayout(value);
                if (!layout) UsageError("unknown layout '" + std::string(value) + "'");
                options.Layout = *layout;
                options.LayoutGiven = true;
                layoutGiven = true;
                break;
            }
            case manual::EditRecordOption: {
                long long n = -1;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
                if (value.empty() || error != std::errc() || end != value.data() + value.size() || n < 0) {
                    UsageError("record number '" + std::string(value) + "' is not a number");
                }
                options.Record = n;
                break;
            }
            case manual::SetOption: {
                const std::size_t equals = value.find('=');
                if (equals == std::string_view::npos || equals == 0) {
                    UsageError("--set takes FIELD=VALUE, not '" + std::string(value) + "'");
                }
                options.Sets.push_back({std::string(value.substr(0, equals)), std::string(value.substr(equals + 1)), {}, {}});
                break;
            }
            default: break;
        }
    }
    if (help) {
        manual::WriteHelp(Manual, &ToOutput);
        End(manual::DoneStatus);
    }
    if (version) {
        manual::WriteVersion(Manual, PLYCONV_VERSION, &ToOutput);
        End(manual::DoneStatus);
    }
    if (!haveFile) UsageError("no FILE given");
    if (options.Undo) {
        if (options.DryRun || layoutGiven || options.Record >= 0 || !options.Sets.empty()) {
            UsageError("--undo takes only --force and FILE");
        }
    } else {
        if (options.Record < 0) UsageError("--record N is needed");
        if (options.Sets.empty()) UsageError("--set FIELD=VALUE is needed");
    }
    return options;
}

// Every field and value is checked before any file is looked at.
void CheckSettings(Options& options) {
    for (Setting& set : options.Sets) {
        std::string problem;
        if (!ResolveField(options.Layout, set.Name, set.Target, problem)) Stop(manual::UsageStatus, problem);
        const int status = EncodeValue(options.Layout, set.Target, set.Value, options.Force, set.Bytes, problem);
        if (status != 0) Stop(status, problem);
    }
    for (std::size_t i = 0; i < options.Sets.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const records::NamedField& a = options.Sets[i].Target.Field;
            const records::NamedField& b = options.Sets[j].Target.Field;
            if (a.Offset < b.Offset + b.Size && b.Offset < a.Offset + a.Size) {
                UsageError("--set " + a.Name + " and --set " + b.Name + " set the same bytes");
            }
        }
    }
}

// The edit works in FILE's directory, on its name there.
std::string EnterDirectory(const std::string& file) {
    const std::filesystem::path path = platform::Utf8Path(file);
    const std::string name = platform::Utf8Name(path.filename());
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
    if (lock == platform::DirectoryLock::Unavailable) {
        Err("the directory cannot be locked (" + DosCode(host.LastError()) + "): going on without keeping other runs out");
    }
}

// A plain file of one name, as the edit found it.
FileInfo LookAtFile(const std::string& name, bool missingIsStale) {
    HostSystem& host = platform::Host();
    FileInfo info;
    if (!host.LookUp(name.c_str(), info)) {
        if (missingIsStale) return info;
        Stop(manual::FailedStatus, "cannot open " + name + " (" + DosCode(host.LastError()) + ")");
    }
    if (info.Kind != platform::FileKind::Regular) {
        Stop(manual::EditUnsafeStatus, name + " is " + std::string(platform::KindName(info.Kind)) +
                                   ", not a regular file; nothing was touched");
    }
    if (info.Links > 1) {
        Stop(manual::EditUnsafeStatus, name + " has " + std::to_string(info.Links) +
                                   " hard links: an edit would change every name of it; nothing was touched");
    }
    return info;
}

platform::HostFile OpenFile(const std::string& name, const FileInfo& looked, FileInfo& opened) {
    HostSystem& host = platform::Host();
    platform::OpenRequest request;
    request.Write = true;
    const platform::HostFile file = host.OpenFile(name.c_str(), request, opened);
    if (file == platform::NoFile) Stop(manual::FailedStatus, "cannot open " + name + " (" + DosCode(host.LastError()) + ")");
    if (!platform::SameFile(opened, looked) || opened.Kind != platform::FileKind::Regular) {
        Stop(manual::EditUnsafeStatus, name + " was replaced while it was opened; nothing was touched");
    }
    return file;
}

// How a file's checksum was taken: whole, or cut short by the file's end
// (it became shorter while it was read: another file than the one opened),
// or by a read that failed (with the host's error left).
enum class Summed { Whole, Shorter, Failed };

// The checksum of the file's whole records with record n read as bytes,
// every other record as the file holds it: large reads (checksum::ReadPiece).
Summed SumFile(platform::HostFile file, std::int64_t size, std::int64_t n, const std::uint8_t* bytes, checksum::Digest& digest) {
    const std::int64_t whole = size / static_cast<std::int64_t>(StoredRecordSize) * static_cast<std::int64_t>(StoredRecordSize);
    const checksum::Patch record{n * static_cast<std::int64_t>(StoredRecordSize), bytes, StoredRecordSize};
    switch (checksum::SumOpenFile(file, whole, StoredRecordSize, nullptr, record, digest)) {
    case checksum::FileSum::Whole: return Summed::Whole;
    case checksum::FileSum::Shorter: return Summed::Shorter;
    case checksum::FileSum::Failed: break;
    }
    return Summed::Failed;
}

std::int64_t At(std::int64_t record) { return record * static_cast<std::int64_t>(StoredRecordSize); }

bool WriteRecord(platform::HostFile file, std::int64_t record, const std::uint8_t* bytes) {
    HostSystem& host = platform::Host();
    return host.WriteAt(file, bytes, StoredRecordSize, At(record)) == static_cast<long long>(StoredRecordSize) &&
           host.FlushFile(file);
}

UndoRecord Undo;

// FILE changed under the edit before its record was written. The undo file
// this edit wrote, if it did, goes; the one of an earlier edit stays while
// this one has not replaced it.
[[noreturn]] void StaleEdit(const std::string& name, bool undoWritten) {
    Err(name + " was replaced or written since it was read; nothing was edited");
    platform::HostErrorCode ignored = 0;
    if (undoWritten) (void)RemoveUndoFile(ignored);
    End(manual::StaleUndoStatus);
}

// The edit has begun: every failure from here on leaves the undo file,
// which puts FILE back.
[[noreturn]] void StoppedEdit(const std::string& name, const std::string& what) {
    Err(what + " (" + DosCode(platform::Host().LastError()) + ")");
    Err("the edit did not finish; run plyedit --undo " + name + " to put back the record as it was");
    End(manual::FailedStatus);
}

void RefuseStandingUndo() {
    platform::MessageText why;
    static UndoRecord standing;
    const Outcome found = ReadUndoFile(standing, why);
    if (found == Outcome::Untrusted) {
        Stop(manual::EditUnsafeStatus, std::string(UndoFileName) + " " + std::string(why.View()) +
                                   "; nothing was touched (" + IfNotYours(UndoFileName) + ")");
    }
    if (found == Outcome::Found && standing.State != UndoState::Finished) {
        Stop(manual::EditUnsafeStatus, "the edit of " + std::string(standing.File.View()) +
                                   " did not finish; nothing was touched. Run plyedit --undo " +
                                   std::string(standing.File.View()) + " first");
    }
}

// The finished-conversion record of a conversion whose swap stopped here,
// when it is one the conversions trust and act on.
bool StandingConversion(finished::FinishedRecord& record) {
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

void RefuseCoveredBackup(const std::string& name) {
    if (!platform::SameDosName(name, "PLAYERS.BAK")) return;
    static finished::FinishedRecord record;
    if (StandingConversion(record)) {
        Stop(manual::EditUnsafeStatus, name + " is the finished conversion that " + std::string(finished::FinishedRecordName) +
                                   " records: --finish-swap installs it as it is; nothing was touched");
    }
}

// A new edit or undo of the player file while a conversion's swap stands
// stopped: the record would then take the edited file for another file,
// and what it installs is the conversion of the file before the edit. The
// conversion tool settles the swap first. (An unfinished edit's --undo
// still runs: it only puts back the bytes from before it.) A dry run says
// so and goes on.
void RefuseCoveredPlayer(const std::string& name, bool dryRun) {
    if (!platform::SameDosName(name, "PLAYERS.QZT")) return;
    static finished::FinishedRecord record;
    if (!StandingConversion(record)) return;
    const std::string tool(record.Tool.View());
    FileInfo player;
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

// 'A', 'B', or 0 for the source layout.
char Letter(records::Layout layout) {
    switch (layout) {
        case records::Layout::A: return 'A';
        case records::Layout::B: return 'B';
        case records::Layout::Source: break;
    }
    return 0;
}

std::string Title(char letter) { return std::string("layout ") + letter; }
std::string ToolOf(char letter) { return letter == 'A' ? "plyconva" : "plyconvb"; }

// What the records of FILE say of its layout as they are and as they would
// be with record n edited: read as the conversions read them, record by
// record while a layout still fits.
struct FileLayouts {
    records::LayoutEvidence Before;
    records::LayoutEvidence After;
};

void ReadLayouts(platform::HostFile file, std::int64_t count, std::int64_t n, const std::string& name, FileLayouts& layouts) {
    static std::uint8_t buffer[StoredRecordSize];
    for (std::int64_t i = 0; i < count && (layouts.Before.Open() || layouts.After.Open()); ++i) {
        const std::uint8_t* bytes = Undo.Original;
        if (i != n) {
            if (platform::Host().ReadAt(file, buffer, sizeof buffer, At(i)) != static_cast<long long>(sizeof buffer)) {
                Stop(manual::FailedStatus, "cannot read record " + std::to_string(i) + " of " + name + " (" +
                                               DosCode(platform::Host().LastError()) + "); nothing was edited");
            }
            bytes = buffer;
        }
        const auto number = static_cast<std::int32_t>(i);
        layouts.Before.Note(bytes, number);
        layouts.After.Note(i == n ? Undo.Edited : bytes, number);
    }
}

// An edit at the offsets of a layout the records do not carry, or one that
// would hide a converted file's layout, is refused unless forced; an edit
// that breaks the record's signature while the file stays recognised is
// said on standard error.
void CheckLayout(const Options& options, const std::string& name, const FileLayouts& layouts) {
    const char named = Letter(options.Layout);
    const char found = layouts.Before.Layout();
    std::string problem;
    if (named == 0 && found != 0) {
        problem = name + " is in " + Title(found) + " (what " + ToolOf(found) + " writes: its records carry that "
                  "layout's signature); " + (options.LayoutGiven ? "--layout source" : "without --layout, plyedit") +
                  " would write at the source layout's offsets. Give --layout " +
                  std::string(found == 'A' ? "a" : "b");
    } else if (named != 0 && !layouts.Before.Carries(named)) {
        problem = name + "'s records do not carry " + Title(named) + "'s signature";
        if (found != 0) problem += " (they carry " + Title(found) + "'s)";
        problem += "; --layout " + std::string(records::LayoutKey(options.Layout)) + " would write at " + Title(named) +
                   "'s offsets. Give --layout as the records carry it (plyview says which)";
    } else if (named != 0 && layouts.Before.Holds(named) && !layouts.After.Holds(named)) {
        problem = "after this edit " + name + " would no longer show " + Title(named) +
                  ": a conversion would take it for a source file and convert it again. Undo other edits of record " +
                  std::to_string(options.Record) + " first";
    }
    if (!problem.empty()) {
        if (!options.Force) Stop(manual::WrongLayoutStatus, problem + ", or --force to edit all the same; nothing was touched");
        Err(problem + "; --force: editing all the same");
        return;
    }
    if (named == 0 || !layouts.After.Holds(named)) return;
    const auto judge = named == 'A' ? &records::JudgeLayoutA : &records::JudgeLayoutB;
    const auto n = static_cast<std::int32_t>(options.Record);
    if (judge(Undo.Original, n).Whole() && !judge(Undo.Edited, n).Whole()) {
        Err("record " + std::to_string(options.Record) + " no longer carries " + Title(named) +
            "'s whole signature (the edit changes what " + ToolOf(named) + " writes there); the conversions still know " +
            name + " as " + Title(named) + " by the rest of it");
    }
}

std::string Shown(const records::NamedField& field, const std::uint8_t* image) {
    std::string text;
    view::AppendValue(text, records::RecordImage(image, StoredRecordSize), field);
    return text;
}

// The undo file just made, tried for every later step before the first
// byte of FILE changes: read back as plyedit --undo reads it, and opened
// for the mark that finishes the edit (the handle answered). What fails
// removes it and ends the edit with FILE untouched.
platform::HostFile OpenForEveryLaterStep(const FileInfo& created) {
    HostSystem& host = platform::Host();
    platform::HostErrorCode error = 0;
    std::string problem;
    FileInfo info;
    const platform::HostFile marker = undo::OpenUndoFile(info, error);
    if (marker == platform::NoFile) {
        problem = std::string("cannot open the undo file ") + UndoFileName + " to mark it finished (" + DosCode(error) + ")";
    } else if (!platform::SameFile(info, created)) {
        problem = std::string("the undo file ") + UndoFileName + " was replaced while it was made";
    } else {
        static UndoRecord back;
        platform::MessageText why;
        const Outcome found = ReadUndoFile(back, why);
        if (found != Outcome::Found) {
            problem = std::string("the undo file ") + UndoFileName + " cannot be read back: it " + std::string(why.View());
        } else if (back.State != UndoState::Begun || back.File.View() != Undo.File.View() ||
                   back.Record != Undo.Record || std::memcmp(back.Original, Undo.Original, StoredRecordSize) != 0 ||
                   std::memcmp(back.Edited, Undo.Edited, StoredRecordSize) != 0) {
            problem = std::string("the undo file ") + UndoFileName + " reads back other than it was written";
        }
    }
    if (problem.empty()) return marker;
    if (marker != platform::NoFile) (void)host.CloseFile(marker);
    (void)RemoveUndoFile(error);
    (void)host.FlushDirectory(".");
    Stop(manual::FailedStatus, problem + "; nothing was edited");
}

[[noreturn]] void Edit(Options& options) {
    CheckSettings(options);
    const std::string name = EnterDirectory(options.File);
    LockDirectory();
    RefuseStandingUndo();
    const FileInfo looked = LookAtFile(name, false);
    RefuseCoveredBackup(name);
    RefuseCoveredPlayer(name, options.DryRun);
    FileInfo opened;
    const platform::HostFile file = OpenFile(name, looked, opened);

    HostSystem& host = platform::Host();
    const std::int64_t size = opened.Size;
    const std::int64_t count = size / static_cast<std::int64_t>(StoredRecordSize);
    if (size % static_cast<std::int64_t>(StoredRecordSize) != 0) {
        Stop(manual::FailedStatus, name + " is " + std::to_string(size) + " bytes, not a whole number of " +
                               std::to_string(StoredRecordSize) + "-byte records (its " + std::to_string(count) +
                               " whole records are " + std::to_string(At(count)) + " bytes); nothing was edited");
    }
    if (options.Record >= count) {
        Stop(manual::FailedStatus, "record " + std::to_string(options.Record) + " is past the end of " + name +
                               ", which holds " + std::to_string(count) + " records; nothing was edited");
    }
    Undo = UndoRecord{};
    if (host.ReadAt(file, Undo.Original, StoredRecordSize, At(options.Record)) != static_cast<long long>(StoredRecordSize)) {
        Stop(manual::FailedStatus, "cannot read record " + std::to_string(options.Record) + " of " + name + " (" +
                               DosCode(host.LastError()) + "); nothing was edited");
    }
    std::memcpy(Undo.Edited, Undo.Original, StoredRecordSize);
    for (const Setting& set : options.Sets) {
        std::memcpy(Undo.Edited + set.Target.Field.Offset, set.Bytes.data(), set.Bytes.size());
    }
    static FileLayouts layouts;
    layouts = FileLayouts{};
    ReadLayouts(file, count, options.Record, name, layouts);
    CheckLayout(options, name, layouts);
    for (const Setting& set : options.Sets) {
        const records::NamedField& field = set.Target.Field;
        Out("record " + std::to_string(options.Record) + ", " + field.Name + ": " + Shown(field, Undo.Original) +
            " -> " + Shown(field, Undo.Edited) + ", byte " + std::to_string(At(options.Record) + static_cast<std::int64_t>(field.Offset)));
    }
    if (options.DryRun) {
        Out("dry run: " + name + " is unchanged");
        End(manual::DoneStatus);
    }
    if (std::memcmp(Undo.Edited, Undo.Original, StoredRecordSize) == 0) {
        Out(name + " already holds these values; nothing was written");
        End(manual::DoneStatus);
    }

    // The undo file first, durable with its directory entry, then the record.
    Undo.State = UndoState::Begun;
    Undo.File = platform::BoundedText<255>(name);
    Undo.Record = options.Record;
    Undo.Identity = opened;
    switch (SumFile(file, size, options.Record, Undo.Original, Undo.Before)) {
    case Summed::Whole: break;
    case Summed::Shorter: StaleEdit(name, false);
    case Summed::Failed:
        Stop(manual::FailedStatus, "cannot read " + name + " (" + DosCode(host.LastError()) + "); nothing was edited");
    }
    platform::HostErrorCode error = 0;
    FileInfo created;
    if (!RemoveUndoFile(error) || !WriteUndoFile(Undo, created, error)) {
        platform::HostErrorCode ignored = 0;
        (void)RemoveUndoFile(ignored);
        Stop(manual::FailedStatus, std::string("cannot write the undo file ") + UndoFileName + " (" + DosCode(error) +
                               "); nothing was edited");
    }
    const platform::HostFile marker = OpenForEveryLaterStep(created);
    // Written since it was read: by its time, or (where a write may leave
    // the time as it was, within the clock's step) by its bytes.
    FileInfo now;
    bool unchanged = host.LookUp(name.c_str(), now) && platform::SameFile(now, opened) && host.DescribeFile(file, now) &&
                     platform::UnchangedFile(now, opened);
    bool read = true;
    if (unchanged) {
        static std::uint8_t current[StoredRecordSize];
        checksum::Digest sum;
        const long long got = host.ReadAt(file, current, StoredRecordSize, At(options.Record));
        const Summed summed = got < 0                                       ? Summed::Failed
                              : got != static_cast<long long>(StoredRecordSize) ? Summed::Shorter
                                                                               : SumFile(file, size, options.Record, Undo.Original, sum);
        read = summed != Summed::Failed;
        unchanged = summed == Summed::Whole && std::memcmp(current, Undo.Original, StoredRecordSize) == 0 && sum == Undo.Before;
    }
    if (!unchanged) {
        const platform::HostErrorCode readError = host.LastError();
        (void)host.CloseFile(marker);
        if (!read) {
            (void)RemoveUndoFile(error);
            Stop(manual::FailedStatus, "cannot read " + name + " (" + DosCode(readError) + "); nothing was edited");
        }
        StaleEdit(name, true);
    }
    if (!WriteRecord(file, options.Record, Undo.Edited)) StoppedEdit(name, "cannot write record " + std::to_string(options.Record) + " of " + name);
    if (!MarkUndoFile(marker, UndoState::Finished, error)) StoppedEdit(name, std::string("cannot mark ") + UndoFileName + " finished");
    (void)host.CloseFile(marker);
    (void)host.CloseFile(file);
    Out(name + ": record " + std::to_string(options.Record) + " written; plyedit --undo " + options.File +
            " puts it back as it was",
        true);
    End(manual::DoneStatus);
}

[[noreturn]] void UndoEdit(const Options& options) {
    const std::string name = EnterDirectory(options.File);
    LockDirectory();
    HostSystem& host = platform::Host();
    platform::MessageText why;
    Undo = UndoRecord{};
    platform::HostErrorCode error = 0;
    switch (ReadUndoFile(Undo, why)) {
    case Outcome::None:
        Stop(manual::FailedStatus, std::string("no ") + UndoFileName + " beside " + name + ": there is no edit to undo");
    case Outcome::Torn:
        // Torn while it was written: the edit never began.
        if (!RemoveUndoFile(error)) Stop(manual::FailedStatus, std::string("cannot remove ") + UndoFileName + " (" + DosCode(error) + ")");
        Out(std::string(UndoFileName) + " " + std::string(why.View()) + ": its edit never began, " + name +
                " is as it was; removed it",
            true);
        End(manual::DoneStatus);
    case Outcome::Untrusted:
        Stop(manual::EditUnsafeStatus, std::string(UndoFileName) + " " + std::string(why.View()) +
                                   "; nothing was touched (" + IfNotYours(UndoFileName) + ")");
    case Outcome::Found:
        break;
    }
    if (Undo.File.View() != name) {
        Stop(manual::FailedStatus, std::string(UndoFileName) + " undoes an edit of " + std::string(Undo.File.View()) + ", not " + name);
    }
    if (Undo.State == UndoState::Finished) RefuseCoveredPlayer(name, false);

    // FILE must be the file edited, changed by nothing but the edit.
    std::string stale;
    const FileInfo looked = LookAtFile(name, true);
    platform::HostFile file = platform::NoFile;
    FileInfo opened;
    if (looked.Kind != platform::FileKind::Regular) {
        stale = name + " is gone";
    } else {
        file = OpenFile(name, looked, opened);
        checksum::Digest sum;
        static std::uint8_t current[StoredRecordSize];
        if (!platform::SameFile(opened, Undo.Identity)) {
            stale = name + " is another file than the one edited (replaced, copied or converted since)";
        } else if (opened.Size != Undo.Identity.Size) {
            stale = name + " is " + std::to_string(opened.Size) + " bytes, and the edit left it " + std::to_string(Undo.Identity.Size);
        } else if (const Summed summed = SumFile(file, opened.Size, Undo.Record, Undo.Original, sum);
                   summed == Summed::Shorter) {
            stale = name + " became shorter while it was read: it is not the file the edit left";
        } else if (summed == Summed::Failed ||
                   host.ReadAt(file, current, sizeof current, At(Undo.Record)) != static_cast<long long>(sizeof current)) {
            Stop(manual::FailedStatus, "cannot read " + name + " (" + DosCode(host.LastError()) + "); nothing was changed");
        } else if (sum != Undo.Before) {
            stale = name + " was changed since the edit in records the edit did not touch";
        } else if (Undo.State == UndoState::Finished && std::memcmp(current, Undo.Edited, sizeof current) != 0) {
            stale = "record " + std::to_string(Undo.Record) + " of " + name + " was changed since the edit";
        }
    }
    if (!stale.empty()) {
        if (!options.Force) {
            Stop(manual::StaleUndoStatus, stale + ": the edit cannot be undone; nothing was changed (--undo --force removes " +
                                      UndoFileName + " and changes nothing else)");
        }
        if (!RemoveUndoFile(error) || !host.FlushDirectory(".")) {
            Stop(manual::FailedStatus, std::string("cannot remove ") + UndoFileName + " (" + DosCode(error != 0 ? error : host.LastError()) + ")");
        }
        Out(stale + ": removed " + UndoFileName + "; " + name + " was not changed", true);
        End(manual::DoneStatus);
    }

    // Marked first, so that a stop while the record is put back leaves an
    // undo that runs again whatever the record holds by then.
    FileInfo marked;
    const platform::HostFile marker = undo::OpenUndoFile(marked, error);
    const bool mark = marker != platform::NoFile && MarkUndoFile(marker, UndoState::Undoing, error);
    if (marker != platform::NoFile) (void)host.CloseFile(marker);
    if (!mark) {
        Stop(manual::FailedStatus, std::string("cannot mark ") + UndoFileName + " (" + DosCode(error) + "); nothing was changed");
    }
    if (!WriteRecord(file, Undo.Record, Undo.Original)) {
        StoppedEdit(name, "cannot write record " + std::to_string(Undo.Record) + " of " + name);
    }
    if (!RemoveUndoFile(error) || !host.FlushDirectory(".")) {
        Stop(manual::FailedStatus, "record " + std::to_string(Undo.Record) + " of " + name + " is put back, but " + UndoFileName +
                               " cannot be removed (" + DosCode(error != 0 ? error : host.LastError()) + "); remove it by hand");
    }
    (void)host.CloseFile(file);
    Out(name + ": record " + std::to_string(Undo.Record) + " put back as it was before the edit", true);
    End(manual::DoneStatus);
}

}  // namespace

void RunEdit(int argc, const char* const* argv) {
    WriteFailed = false;
    Options options = ParseArguments(argc, argv);
    if (options.Undo) UndoEdit(options);
    Edit(options);
}

}  // namespace edit
