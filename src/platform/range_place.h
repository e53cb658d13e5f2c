#pragma once
// The one out-of-line routine behind Table's range check, kept apart so that
// table.h stays a plain header.
namespace platform {

// Run-time error 201 for an index outside lo..hi.
[[noreturn]] void IndexOutOfRange(int index, int lo, int hi);

}  // namespace platform
