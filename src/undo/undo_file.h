#pragma once
// The editor's undo file: written beside the file it edits before the
// first byte of that file changes, and kept until the next edit or an undo.
// It holds the file's identity, the original and the edited bytes of the
// record changed and the checksum of the whole file before the edit, sealed
// by its own checksum; one state byte, outside the seal, says how far the
// edit went.
//
// One whose edit began and did not finish (the edit or its undo was
// stopped) means the file may hold a torn record: until "plyedit --undo
// FILE" has put the original bytes back, the editor and both conversion
// tools refuse to touch the directory. A torn undo file (a stop while it was
// written) was never acted on.
#include <cstdint>

#include "host/bounded_text.h"
#include "host/file_info.h"
#include "host/host.h"
#include "records/record_fields.h"
#include "checksum/checksum.h"
#include "state/sealed_file.h"

namespace undo {

// A name no DOS program can make (longer than 8.3), one per directory.
inline constexpr char UndoFileName[] = "plyedit-undo.rec";
inline constexpr int UndoFileVersion = 1;

// How far the edit went, the state byte.
enum class UndoState : char {
    Begun = 'U',     // the edit began and has not been marked finished
    Finished = 'F',  // the edited record is written and flushed
    Undoing = 'R',   // an undo began putting the original bytes back
};

struct UndoRecord {
    UndoState State = UndoState::Begun;
    platform::BoundedText<255> File;  // the edited file's name in its directory
    std::int64_t Record = 0;          // the record edited
    platform::FileInfo Identity;      // device, inode and size before the edit
    checksum::Digest Before;               // the whole file before the edit
    std::uint8_t Original[records::StoredRecordSize]{};
    std::uint8_t Edited[records::StoredRecordSize]{};
};

// Reads the undo file of the current directory: what stands under its name
// (state::Outcome). A file is trusted only as a regular file with one link,
// owned by this user or by the edited file's owner, writable by no one else,
// of this version, whose seal matches: Torn when it does not (a stop while it
// was written, never acted on), Untrusted for any other fault. why says what
// made it Torn or Untrusted.
[[nodiscard]] state::Outcome ReadUndoFile(UndoRecord& undo, platform::MessageText& why);

// Creates the undo file (exclusively, following no link, readable and
// writable by this user alone whatever the umask), writes and flushes it
// and syncs the directory; created describes the file made. False with the
// host's error when it cannot; a half-made file is removed.
[[nodiscard]] bool WriteUndoFile(const UndoRecord& undo, platform::FileInfo& created, platform::HostErrorCode& error);

// Opens the undo file for reading and writing, to mark it; NoFile with the
// host's error when it cannot. info describes what was opened.
[[nodiscard]] platform::HostFile OpenUndoFile(platform::FileInfo& info, platform::HostErrorCode& error);

// Writes the state byte in place through the open undo file and flushes it.
[[nodiscard]] bool MarkUndoFile(platform::HostFile file, UndoState to, platform::HostErrorCode& error);

// Removes the undo file; true when it is gone (or was never there).
[[nodiscard]] bool RemoveUndoFile(platform::HostErrorCode& error);

}  // namespace undo
