#pragma once
// The one out-of-line routine behind Table's range check, kept apart so that
// table.h stays a plain header.
namespace layout {

// Run-time error 201 for an index outside lo..hi. Returns (lo) only while a
// range-check observer is set (runtime.h).
[[nodiscard]] int IndexOutOfRange(int index, int lo, int hi);

}  // namespace layout
