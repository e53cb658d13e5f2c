#pragma once
// The editor's undo file: written beside the file it edits before the
// first byte of that file changes, and kept until the next edit or an undo.
// It holds the file's identity, the original and the edited bytes of the
// record changed and the checksum of the whole file before the edit, sealed
// by its own checksum; one state byte says whether the edit finished.
//
// An unfinished one (the edit or its undo was stopped) means the file may
// hold a torn record: until "plyedit --undo FILE" has put the original
// bytes back, the editor and both conversion tools refuse to touch the
// directory. A torn one (a stop while it was written) was never acted on.
#include <cstdint>

#include "platform/bounded_text.h"
#include "platform/file_info.h"
#include "platform/host.h"
#include "records/record_fields.h"
#include "checksum/checksum.h"

namespace undo {

// A name no DOS program can make (longer than 8.3), one per directory.
inline constexpr char UndoFileName[] = "plyedit-undo.rec";
inline constexpr int UndoFileVersion = 1;

enum class UndoState : char {
    Unfinished = 'U',  // the edit began and has not been marked finished
    Finished = 'F',    // the edited record is written and flushed
    Undoing = 'R',     // an undo began putting the original bytes back
};

struct UndoRecord {
    UndoState State = UndoState::Unfinished;
    platform::BoundedText<255> File;  // the edited file's name in its directory
    std::int64_t Record = 0;          // the record edited
    platform::FileInfo Identity;      // device, inode and size before the edit
    checksum::Digest Before;               // the whole file before the edit
    std::uint8_t Original[records::StoredRecordSize]{};
    std::uint8_t Edited[records::StoredRecordSize]{};
};

enum class UndoFound {
    None,       // no undo file
    Torn,       // its seal does not match: a stop while it was written, never acted on
    Untrusted,  // a link, a special file, another user's, writable by others, or not an undo file of this version
    Found,
};

// Reads the undo file of the current directory. A file is trusted only as a
// regular file with one link, owned by this user or by the edited file's
// owner, writable by no one else, of this version, whose seal matches. why
// says what made it Torn or Untrusted.
[[nodiscard]] UndoFound ReadUndoFile(UndoRecord& undo, platform::MessageText& why);

// Creates the undo file (exclusively, following no link, readable and
// writable by this user alone whatever the umask), writes and flushes it;
// created describes the file made. False with the host's error when it
// cannot; a half-made file is removed. The caller syncs the directory.
[[nodiscard]] bool WriteUndoFile(const UndoRecord& undo, platform::FileInfo& created, platform::HostErrorCode& error);

// Opens the undo file for reading and writing, to mark it; NoFile with the
// host's error when it cannot. info describes what was opened.
[[nodiscard]] platform::HostFile OpenUndoFile(platform::FileInfo& info, platform::HostErrorCode& error);

// Writes the state byte in place through the open undo file and flushes it.
[[nodiscard]] bool MarkUndoFile(platform::HostFile file, UndoState to, platform::HostErrorCode& error);

// Removes the undo file; true when it is gone (or was never there).
[[nodiscard]] bool RemoveUndoFile(platform::HostErrorCode& error);

// The conversion tools' start, in the player directory: an unfinished edit
// or an undo file that cannot be trusted stops the run with 77, naming
// "plyedit --undo FILE"; nothing is touched. A finished edit's undo file
// and a torn one are passed over.
void RefuseUnfinishedEdit();

}  // namespace undo
