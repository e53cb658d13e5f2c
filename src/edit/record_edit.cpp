/*
 * Changes fields of one record, with an undo file standing on disk before the record is touched.
 * Edit builds the record's old and new images in the shared Undo record, has the whole file's
 * layout judged with each of them, and prints what would change. It then writes the undo file,
 * proves that it can be read back and marked, checks that the player file is still as it was read,
 * writes the record and marks the edit finished. Every way out ends the program, and the order of
 * the steps is what lets a stopped edit be undone.
 */
#include "edit/record_edit.h"

#include <cstring>
#include <string>

#include "checksum/checksum.h"
#include "edit/edit_directory.h"
#include "edit/edit_file.h"
#include "edit/edit_lines.h"
#include "manual/exit_status.h"
#include "host/host.h"
#include "records/layout_signature.h"
#include "undo/undo_file.h"
#include "view/field_printers.h"

namespace edit {

namespace {

using platform::FileInfo;
using platform::HostSystem;
using records::StoredRecordSize;
using undo::MarkUndoFile;
using state::Outcome;
using undo::ReadUndoFile;
using undo::RemoveUndoFile;
using undo::UndoFileName;
using undo::UndoRecord;
using undo::UndoState;
using undo::WriteUndoFile;

// The edit in progress: Original is the record as read, Edited the same with the new values.
// ReadLayouts and OpenForEveryLaterStep read it too, so both images must be filled before they are
// called.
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

// Stops reading once neither view can still turn out to be a layout, so a plain source file need
// not be read to its end. Both views are fed the same bytes except at record n.
void ReadLayouts(platform::HostFile file, std::int64_t count, std::int64_t n, const std::string& name, FileLayouts& layouts) {
    static std::uint8_t buffer[StoredRecordSize];
    for (std::int64_t i = 0; i < count && (layouts.Before.Open() || layouts.After.Open()); ++i) {
        // Record n is not read again: the image held in memory is what the undo file will keep,
        // and the verdict must be about those bytes.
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
    // The first case that fits gives the reason. Source offsets on a file found to be in layout A,
    // for example, are refused with the advice to give --layout a; a named layout is first asked
    // whether the records carry it, and only then whether the edit would hide it.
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
    // With --force the reason is still printed, as a warning, and the note on the single record's
    // signature further down is skipped.
    if (!problem.empty()) {
        if (!options.Force) Stop(manual::WrongLayoutStatus, problem + ", or --force to edit all the same; nothing was touched");
        Err(problem + "; --force: editing all the same");
        return;
    }
    if (named == 0 || !layouts.After.Holds(named)) return;
    // Both judges take a record's bytes and its number, so one pointer serves for either layout.
    const auto judge = named == 'A' ? &records::JudgeLayoutA : &records::JudgeLayoutB;
    const auto n = static_cast<std::int32_t>(options.Record);
    // Said only when this edit causes the loss: a record whose signature was already incomplete
    // draws no message.
    if (judge(Undo.Original, n).Whole() && !judge(Undo.Edited, n).Whole()) {
        Err("record " + std::to_string(options.Record) + " no longer carries " + Title(named) +
            "'s whole signature (the edit changes what " + ToolOf(named) + " writes there); the conversions still know " +
            name + " as " + Title(named) + " by the rest of it");
    }
}

// Formats the field from a whole record image, so the same call shows the old value from Original
// and the new one from Edited.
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
    // Opened before the content is read, and kept open when all is well, so that marking the edit
    // finished needs no further open that could fail after the record is written.
    const platform::HostFile marker = undo::OpenUndoFile(info, error);
    if (marker == platform::NoFile) {
        problem = std::string("cannot open the undo file ") + UndoFileName + " to mark it finished (" + DosCode(error) + ")";
    } else if (!platform::SameFile(info, created)) {
        // The name now leads to a file other than the one WriteUndoFile made, so its content is
        // not even read.
        problem = std::string("the undo file ") + UndoFileName + " was replaced while it was made";
    } else {
        static UndoRecord back;
        platform::MessageText why;
        const Outcome found = ReadUndoFile(back, why);
        if (found != Outcome::Found) {
            // Beyond being readable, the file must name the same player file and record and hold
            // both images byte for byte; otherwise a later undo could put back something else.
            problem = std::string("the undo file ") + UndoFileName + " cannot be read back: it " + std::string(why.View());
        } else if (back.State != UndoState::Begun || back.File.View() != Undo.File.View() ||
                   back.Record != Undo.Record || std::memcmp(back.Original, Undo.Original, StoredRecordSize) != 0 ||
                   std::memcmp(back.Edited, Undo.Edited, StoredRecordSize) != 0) {
            problem = std::string("the undo file ") + UndoFileName + " reads back other than it was written";
        }
    }
    // The caller owns the handle from here and closes it on each path that goes on.
    if (problem.empty()) return marker;
    if (marker != platform::NoFile) (void)host.CloseFile(marker);
    (void)RemoveUndoFile(error);
    (void)host.FlushDirectory(".");
    Stop(manual::FailedStatus, problem + "; nothing was edited");
}

}  // namespace

// The lock is taken before the standing undo file is looked for and before the player file is
// examined, so what those checks find is found under it. Nothing is written until the dry run and
// the comparison of the two images have had their chance to end the program.
[[noreturn]] void Edit(Options& options) {
    CheckSettings(options);
    const std::string name = EnterDirectory(options.File);
    LockDirectory();
    RefuseStandingUndo();
    const FileInfo looked = LookAtFile(name, false);
    RefuseCoveredBackup(name);
    RefuseCoveredPlayer(name, options.DryRun);
    FileInfo opened;
    // From here on opened, not looked, describes the file: its size sets the record count, and it
    // becomes the identity kept in the undo file.
    const platform::HostFile file = OpenFile(name, looked, opened);

    HostSystem& host = platform::Host();
    const std::int64_t size = opened.Size;
    const std::int64_t count = size / static_cast<std::int64_t>(StoredRecordSize);
    if (size % static_cast<std::int64_t>(StoredRecordSize) != 0) {
        Stop(manual::FailedStatus, name + " is " + std::to_string(size) + " bytes, not a whole number of " +
                               std::to_string(StoredRecordSize) + "-byte records (its " + std::to_string(count) +
                               " whole records are " + std::to_string(At(count)) + " bytes); nothing was edited");
    }
    // Records are numbered from 0, so with 10 records the last is 9 and 10 is refused.
    if (options.Record >= count) {
        Stop(manual::FailedStatus, "record " + std::to_string(options.Record) + " is past the end of " + name +
                               ", which holds " + std::to_string(count) + " records; nothing was edited");
    }
    Undo = UndoRecord{};
    if (host.ReadAt(file, Undo.Original, StoredRecordSize, At(options.Record)) != static_cast<long long>(StoredRecordSize)) {
        Stop(manual::FailedStatus, "cannot read record " + std::to_string(options.Record) + " of " + name + " (" +
                               DosCode(host.LastError()) + "); nothing was edited");
    }
    // Starting from a copy keeps each byte that no setting names.
    std::memcpy(Undo.Edited, Undo.Original, StoredRecordSize);
    // Applied in the order given, so where two settings cover the same byte the later one wins.
    for (const Setting& set : options.Sets) {
        std::memcpy(Undo.Edited + set.Target.Field.Offset, set.Bytes.data(), set.Bytes.size());
    }
    static FileLayouts layouts;
    layouts = FileLayouts{};
    // Needs both images complete, and runs before the values are printed, so a refused edit shows
    // no change lines.
    ReadLayouts(file, count, options.Record, name, layouts);
    CheckLayout(options, name, layouts);
    for (const Setting& set : options.Sets) {
        const records::NamedField& field = set.Target.Field;
        // The byte printed is counted from the start of the file: the record's start plus the
        // field's offset in it.
        Out("record " + std::to_string(options.Record) + ", " + field.Name + ": " + Shown(field, Undo.Original) +
            " -> " + Shown(field, Undo.Edited) + ", byte " + std::to_string(At(options.Record) + static_cast<std::int64_t>(field.Offset)));
    }
    // Placed after the layout checks, so a dry run is refused for the same layout reasons as a
    // real edit.
    if (options.DryRun) {
        Out("dry run: " + name + " is unchanged");
        End(manual::DoneStatus);
    }
    // Compares whole images, so settings that change nothing leave no undo file behind, and an
    // edit with nothing to undo is never recorded.
    if (std::memcmp(Undo.Edited, Undo.Original, StoredRecordSize) == 0) {
        Out(name + " already holds these values; nothing was written");
        End(manual::DoneStatus);
    }

    // The undo file first, durable with its directory entry, then the record.
    Undo.State = UndoState::Begun;
    // UndoEdit compares this with the name it gets from EnterDirectory, and refuses an undo file
    // made for another player file.
    Undo.File = platform::BoundedText<255>(name);
    Undo.Record = options.Record;
    Undo.Identity = opened;
    // Before is the sum of the file with Original in the place of the edited record. The sum
    // therefore comes out the same before and after the edit, and the undo can tell whether any
    // other record has changed.
    switch (SumFile(file, size, options.Record, Undo.Original, Undo.Before)) {
    case Summed::Whole: break;
    // Nothing has been written yet, so no undo file is to be removed; StaleEdit does not return,
    // and the next case is not reached.
    case Summed::Shorter: StaleEdit(name, false);
    case Summed::Failed:
        Stop(manual::FailedStatus, "cannot read " + name + " (" + DosCode(host.LastError()) + "); nothing was edited");
    }
    platform::HostErrorCode error = 0;
    FileInfo created;
    // The new file is not attempted if the old one cannot be removed. The cleanup after a failure
    // has its own error variable, so the message still gives the first cause.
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
    // The name must still lead to the file that was opened, and the open file must still be
    // described as it was then. The first catches a replacement, the second a write in place.
    bool unchanged = host.LookUp(name.c_str(), now) && platform::SameFile(now, opened) && host.DescribeFile(file, now) &&
                     platform::UnchangedFile(now, opened);
    // Separates a read error from a real change: both stop the edit, but with different messages
    // and statuses.
    bool read = true;
    if (unchanged) {
        static std::uint8_t current[StoredRecordSize];
        checksum::Digest sum;
        // The record is read and compared on its own because SumFile is given Original for it, so
        // a change inside this record would not show in the sum.
        const long long got = host.ReadAt(file, current, StoredRecordSize, At(options.Record));
        // A short read means the file has shrunk, which counts as a change; only a negative answer
        // is a read error.
        const Summed summed = got < 0                                       ? Summed::Failed
                              : got != static_cast<long long>(StoredRecordSize) ? Summed::Shorter
                                                                               : SumFile(file, size, options.Record, Undo.Original, sum);
        read = summed != Summed::Failed;
        unchanged = summed == Summed::Whole && std::memcmp(current, Undo.Original, StoredRecordSize) == 0 && sum == Undo.Before;
    }
    if (!unchanged) {
        // Taken before the handle is closed and the undo file removed, since those calls could
        // replace the host's last error.
        const platform::HostErrorCode readError = host.LastError();
        (void)host.CloseFile(marker);
        if (!read) {
            (void)RemoveUndoFile(error);
            Stop(manual::FailedStatus, "cannot read " + name + " (" + DosCode(readError) + "); nothing was edited");
        }
        StaleEdit(name, true);
    }
    // Until the mark is made the undo file says Begun, and for that state UndoEdit does not ask
    // that the record equal Edited. A record only partly written can therefore still be put back.
    if (!WriteRecord(file, options.Record, Undo.Edited)) StoppedEdit(name, "cannot write record " + std::to_string(options.Record) + " of " + name);
    // Marked only after the write succeeded: Finished makes the undo insist that the record holds
    // exactly Edited.
    if (!MarkUndoFile(marker, UndoState::Finished, error)) StoppedEdit(name, std::string("cannot mark ") + UndoFileName + " finished");
    (void)host.CloseFile(marker);
    (void)host.CloseFile(file);
    Out(name + ": record " + std::to_string(options.Record) + " written; plyedit --undo " + options.File +
            " puts it back as it was",
        true);
    End(manual::DoneStatus);
}

}  // namespace edit
