#pragma once
// The one way the programs create a file of their own beside the player
// file (the finished-conversion record, the editor's undo file, a copy of
// the player file): created exclusively, following no link, with the mode
// it is given whatever the umask, written, flushed and closed; on any
// failure the half-made file is removed. The caller syncs the directory.
#include <cstddef>
#include <cstdint>

#include "platform/file_info.h"
#include "platform/host.h"

namespace state {

// Writes the new file's bytes (open for reading and writing, empty);
// answers 0 or the host error of the first failure.
using FillNewFile = platform::HostErrorCode (*)(void* context, platform::HostFile file);

// Creates `name` (a name already taken, a link included, fails: Exists)
// with exactly `permissions`, lets `fill` write it, flushes and closes it.
// Answers 0, or the host error of the first failure, after which `name` is
// gone. `created`, when given, describes the file the create made.
[[nodiscard]] platform::HostErrorCode WriteNewFile(const char* name, std::uint32_t permissions, FillNewFile fill,
                                                   void* context, platform::FileInfo* created = nullptr);

// The same with the bytes in memory.
[[nodiscard]] platform::HostErrorCode WriteNewFile(const char* name, std::uint32_t permissions, const void* bytes,
                                                   std::size_t size, platform::FileInfo* created = nullptr);

// Writes all of the bytes at the offset; a write that stores nothing has
// no error of its own and counts as a full disk. 0 or the host error.
[[nodiscard]] platform::HostErrorCode WriteAllAt(platform::HostFile file, const void* bytes, std::size_t size,
                                                 std::int64_t offset);

}  // namespace state
