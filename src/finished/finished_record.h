#pragma once
// The finished-conversion record: written beside the player file once every
// record is converted into PLAYERS.BAK and before the swap deletes
// PLAYERS.QZT, removed once the rename is durable. It says which tool made
// the conversion and the size and checksum of the original and of the
// converted file, so that a later run can tell, from the files' contents,
// whether a PLAYERS.BAK is the whole conversion and may be installed.
//
// The name is one a DOS program cannot make (longer than 8.3), so the
// application cannot take it for a file of its own.
#include <cstdint>

#include "checksum/checksum.h"
#include "host/bounded_text.h"
#include "host/file_info.h"
#include "host/host.h"
#include "state/new_file.h"
#include "state/sealed_file.h"

namespace finished {

inline constexpr char FinishedRecordName[] = "plyconv-finished.rec";
// Version 2 adds each file's owner and mode; a record of version 1 is read
// with the record's own owner for both files.
inline constexpr int FinishedRecordVersion = 2;

// A file's size and checksum.
struct FileMark {
    std::int64_t Size = 0;
    checksum::Digest Sum;
    bool operator==(const FileMark&) const = default;
};

struct FinishedRecord {
    platform::BoundedText<15> Tool;  // the program that converted: "plyconva"
    std::int32_t Records = 0;
    FileMark Original;               // PLAYERS.QZT before the swap
    FileMark Converted;              // PLAYERS.BAK as written
    // Where the files were when the record was written (device and inode:
    // for the operator, not for judging, since a copy or a restore moves a
    // file to another inode), and whose they were with which mode: the
    // original player file's owner and mode, and the converted file's as
    // it was finished for the swap.
    platform::FileInfo Player;
    platform::FileInfo Backup;
};

// Reads the record: what stands under its name (state::Outcome). A record
// is trusted only as a regular file with one link, owned by this user, by
// owner or by root, writable by no one else, of a version this tool reads,
// whose seal matches its text and whose record count agrees with its sizes.
// A whole text whose seal does not match was changed after it was sealed
// (Untrusted); a text cut short or torn by a stop before it was flushed is
// Torn, never acted on. why says what made it Torn or Untrusted.
[[nodiscard]] state::Outcome ReadFinishedRecord(FinishedRecord& record, std::uint32_t owner,
                                                platform::MessageText& why);

// Creates the record (exclusively, following no link, readable by others
// and writable only by this user), flushes it and syncs the directory; a
// half-made record is removed. The error, and whether the record was
// written when the sync failed, in the answer.
[[nodiscard]] state::Created WriteFinishedRecord(const FinishedRecord& record);

// Removes the record; true when it is gone (or was never there).
[[nodiscard]] bool RemoveFinishedRecord();

}  // namespace finished
