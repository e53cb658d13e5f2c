#pragma once
// --keep-original: the original player file stays beside the converted one
// as PLAYERS.OLD, which is never overwritten.
#include "host/file_info.h"
#include "run/run_names.h"

namespace run {

inline constexpr char OriginalFileName[] = "PLAYERS.OLD";

// Stops with 73, before anything is written, when an entry matching
// PLAYERS.OLD in any case exists.
void RefuseExistingOriginal();

// Makes PLAYERS.OLD: a hard link to the player file (no copy, no disk
// space), or where the file system has no hard links a copy flushed to
// stable storage. Called after the last look at the player file and before
// the swap. Stops with 73, the player file untouched, when it cannot.
void KeepOriginal(const platform::FileInfo& player);

}  // namespace run
