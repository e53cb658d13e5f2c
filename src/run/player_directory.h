#pragma once
// The player directory is shared with the application and other users: one
// conversion at a time, no player or backup file reached through a link or
// of a special kind, no ambiguous names, and the same files from the count
// to the swap. Each refusal is one line naming the file and what is wrong,
// and its own exit status.
#include <cstdint>
#include <string_view>

#include "host/file_info.h"
#include "run/run_names.h"

namespace run {

// Takes the directory's exclusive conversion lock, held until the process
// ends (the system drops it then). Taken already: stops with 75. A
// directory that cannot be locked at all: says so on standard error and
// goes on without it.
void LockPlayerDirectory();

// Refuses, before anything is written, a player or backup file that is a
// link, a directory or a special file, several names that match one of them
// ignoring case, and a backup file that another name shares or that belongs
// to neither this user nor the player file's owner (77). A missing file is
// not refused here.
void CheckPlayerFiles();

// Refuses a backup file that another name shares or that belongs to neither
// this user nor the player file's owner (77).
void CheckBackupFile(const platform::FileInfo& backup, const platform::FileInfo& player);

// The last look before the delete: the player file must be unchanged since
// the count (same file, size and modification time), and the backup file
// the one written, with records × record size bytes. Else stops with 76.
void CheckFilesBeforeSwap(const platform::FileInfo& player, const platform::FileInfo& backup, std::int64_t backupSize);

}  // namespace run
