#pragma once
// One read of a file made ahead, on a helper thread, while the caller goes
// on with its own calls: the read's own open, read and close, so that on a
// network share their round trips overlap the caller's. The helper makes
// host calls only: it touches no DOS state, no I/O result code, no service
// status, never retries, never waits and never creates a file. Whatever the
// read meets other than a whole block is the caller's to drop.
//
// The thread exists between StartReadAheadThread and EndReadAheadThread
// (Halt ends it too, before the exit chain runs); it blocks every signal.
// At most one read is in flight.
#include <cstddef>
#include <cstdint>

#include "host/file_info.h"
#include "host/host.h"

namespace platform {

// Starts the helper thread, idle. False when it cannot be started: then
// nothing is read ahead and every read is the caller's.
bool StartReadAheadThread();
// Waits for a read in flight, drops it, and joins the thread.
void EndReadAheadThread();
[[nodiscard]] bool ReadAheadThreadRunning();

// Starts the read of count bytes at offset of the existing file at path
// into buffer, which must stay untouched until AwaitReadAhead. On a host
// whose calls may not overlap (HostSystem::CallsMayOverlap), the read is
// made whole before this returns, so that its calls come at this point in
// the host's order.
void StartReadAhead(const char* path, const OpenRequest& request, std::int64_t offset, void* buffer,
                    std::size_t count);

// Waits for the read started last, if any. True when the file opened as a
// regular file (info: what the open brought), every byte arrived, and it
// closed cleanly; false for anything else, or when no read was started.
[[nodiscard]] bool AwaitReadAhead(FileInfo& info);

}  // namespace platform
