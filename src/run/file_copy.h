#pragma once
// A whole-file copy through the host, flushed to stable storage: for a
// PLAYERS.OLD where the file system has no hard links, and for a converted
// file that a co-user unlinked during the swap while the run still held it.
#include <cstdint>

#include "host/host.h"

namespace run {

// Copies the open file into a new file `to` (created exclusively, with the
// given permissions) and flushes it; 0, or the host error of the first
// failure, after which `to` is removed. The caller syncs the directory: the
// finished-conversion record's sync covers PLAYERS.OLD, and a copy saved
// during a crossed swap is kept whatever its sync does.
[[nodiscard]] platform::HostErrorCode CopyOpenFile(platform::HostFile in, const char* to, std::uint32_t permissions);

}  // namespace run
