/*
 * Puts one record back from the undo file and then removes that file. The undo file is read first
 * and must belong to the named player file; then the player file is compared with what the edit
 * left, by identity, size, sum and the record itself. A mismatch is collected as text in stale,
 * and either stops the undo or, with --force, discards just the undo file. Otherwise the undo file
 * is marked Undoing, the original record is written, and the undo file goes last, so a stopped
 * undo can be run again.
 */
#include "edit/undo_edit.h"

#include <cstring>
#include <string>

#include "checksum/checksum.h"
#include "edit/edit_directory.h"
#include "edit/edit_file.h"
#include "edit/edit_lines.h"
#include "manual/exit_status.h"
#include "host/host.h"
#include "undo/undo_file.h"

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

// Filled from the undo file by ReadUndoFile; the checks and the write below take their images, sum
// and identity from it.
UndoRecord Undo;

}  // namespace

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
    // Edit writes the record only after its undo file has been read back whole, so a torn one
    // means the player file was not reached.
    case Outcome::Torn:
        // Torn while it was written: the edit never began.
        if (!RemoveUndoFile(error)) Stop(manual::FailedStatus, std::string("cannot remove ") + UndoFileName + " (" + DosCode(error) + ")");
        Out(std::string(UndoFileName) + " " + std::string(why.View()) + ": its edit never began, " + name +
                " is as it was; removed it",
            true);
        End(manual::DoneStatus);
    // The file is left where it is, and --force is not consulted here.
    case Outcome::Untrusted:
        Stop(manual::EditUnsafeStatus, std::string(UndoFileName) + " " + std::string(why.View()) +
                                   "; nothing was touched (" + IfNotYours(UndoFileName) + ")");
    case Outcome::Found:
        break;
    }
    // The undo file has one fixed name in the directory, so it may belong to an edit of another
    // player file there.
    if (Undo.File.View() != name) {
        Stop(manual::FailedStatus, std::string(UndoFileName) + " undoes an edit of " + std::string(Undo.File.View()) + ", not " + name);
    }
    // An edit or undo that was stopped midway skips this check and goes on to be put back.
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
        // Each test relies on those before it: the sum is taken only of the same file at the same
        // size, and is compared only once it is known to be whole.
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
            // The sum is taken with Original in the edited record's place, so a difference must
            // lie in some other record.
            stale = name + " was changed since the edit in records the edit did not touch";
        } else if (Undo.State == UndoState::Finished && std::memcmp(current, Undo.Edited, sizeof current) != 0) {
            // Asked only after a finished edit. With Begun or Undoing the record may hold the old
            // bytes, the new ones or a mixture, and all of these may be overwritten.
            stale = "record " + std::to_string(Undo.Record) + " of " + name + " was changed since the edit";
        }
    }
    if (!stale.empty()) {
        if (!options.Force) {
            Stop(manual::StaleUndoStatus, stale + ": the edit cannot be undone; nothing was changed (--undo --force removes " +
                                      UndoFileName + " and changes nothing else)");
        }
        if (!RemoveUndoFile(error) || !host.FlushDirectory(".")) {
            // An error still at 0 means the removal went through and the flush failed, so the
            // host's last error is the one to show.
            Stop(manual::FailedStatus, std::string("cannot remove ") + UndoFileName + " (" + DosCode(error != 0 ? error : host.LastError()) + ")");
        }
        Out(stale + ": removed " + UndoFileName + "; " + name + " was not changed", true);
        End(manual::DoneStatus);
    }

    // Marked first, so that a stop while the record is put back leaves an
    // undo that runs again whatever the record holds by then.
    FileInfo marked;
    const platform::HostFile marker = undo::OpenUndoFile(marked, error);
    // If the open failed, no mark is tried and error keeps the reason for the message below.
    const bool mark = marker != platform::NoFile && MarkUndoFile(marker, UndoState::Undoing, error);
    if (marker != platform::NoFile) (void)host.CloseFile(marker);
    if (!mark) {
        Stop(manual::FailedStatus, std::string("cannot mark ") + UndoFileName + " (" + DosCode(error) + "); nothing was changed");
    }
    // The file is open here: the one path that leaves it unopened sets stale and has ended above.
    if (!WriteRecord(file, Undo.Record, Undo.Original)) {
        StoppedEdit(name, "cannot write record " + std::to_string(Undo.Record) + " of " + name);
    }
    // Removed only once the record is back. A stop before this leaves the Undoing mark, and
    // another run writes the same original bytes again.
    if (!RemoveUndoFile(error) || !host.FlushDirectory(".")) {
        Stop(manual::FailedStatus, "record " + std::to_string(Undo.Record) + " of " + name + " is put back, but " + UndoFileName +
                               " cannot be removed (" + DosCode(error != 0 ? error : host.LastError()) + "); remove it by hand");
    }
    (void)host.CloseFile(file);
    Out(name + ": record " + std::to_string(Undo.Record) + " put back as it was before the edit", true);
    End(manual::DoneStatus);
}

}  // namespace edit
