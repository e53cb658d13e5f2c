#pragma once
// The one way the programs create a file of their own beside the player
// file (the finished-conversion record, the editor's undo file, a copy of
// the player file): created exclusively, following no link, with the mode
// it is given whatever the umask, written, flushed and closed, and, when
// asked, its name made durable by a sync of the directory; on any failure
// the half-made file is removed.
#include <cstddef>
#include <cstdint>

#include "host/file_info.h"
#include "host/host.h"

namespace state {

// Writes the new file's bytes (open for reading and writing, empty);
// answers 0 or the host error of the first failure.
using FillNewFile = platform::HostErrorCode (*)(void* context, platform::HostFile file);

// When the new file's directory entry is synced.
enum class Sync {
    Directory,  // before the create answers; a failed sync removes the file too
    Later,      // by the caller, with other names, or kept whatever that sync does
};

// How a create ended.
struct Created {
    platform::HostErrorCode Error = 0;  // 0, or the host error of the first failure (the file is then gone)
    bool Written = false;               // the file was written and closed: a failure was the directory sync's
    [[nodiscard]] bool Made() const { return Error == 0; }
};

// Creates `name`, a file of the current directory (a name already taken,
// a link included, fails: Exists), with exactly `permissions`, lets `fill`
// write it, flushes and closes it, and syncs the directory as `sync` says.
// `created`, when given, describes the file the create made.
[[nodiscard]] Created WriteNewFile(const char* name, std::uint32_t permissions, Sync sync, FillNewFile fill,
                                   void* context, platform::FileInfo* created = nullptr);

// The same with the bytes in memory.
[[nodiscard]] Created WriteNewFile(const char* name, std::uint32_t permissions, Sync sync, const void* bytes,
                                   std::size_t size, platform::FileInfo* created = nullptr);

// Writes all of the bytes at the offset; a write that stores nothing has
// no error of its own and counts as a full disk. 0 or the host error.
[[nodiscard]] platform::HostErrorCode WriteAllAt(platform::HostFile file, const void* bytes, std::size_t size,
                                                 std::int64_t offset);

}  // namespace state
