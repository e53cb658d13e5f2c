#pragma once
// Shared record-file operations for files that other processes may use at
// the same time: access denied is retried after a random back-off, a read
// may lock its record's region and every write releases it, and an
// operation that cannot be completed ends the program through FatalError.
#include <cstdint>
#include <string_view>

#include "manual/exit_status.h"
#include "dos/dos_files.h"
#include "host/bounded_text.h"

namespace recfile {

using platform::IoResultCode;
using platform::RecordFile;

// Retries made since the last non-retryable outcome; 0 outside a retry loop.
extern std::uint8_t RetryCount;
inline constexpr std::uint8_t RetryLimit = 50;
// Every back-off waited since program start; it never goes back.
extern std::uint32_t RetryWaits;

// Creates the file when it does not exist, binds it to the name and opens
// it for reading and writing, shared with other processes. Succeeds or ends
// the program.
void OpenRecordFile(RecordFile& file, std::string_view name, std::uint16_t recordSize);

// OpenRecordFile for a file that must be there already, one that the run
// has opened before: nothing is created. False, with the file closed, when
// the name is missing or names anything but a regular file; otherwise opens
// (in the given open mode) or ends the program as OpenRecordFile does. The
// open asks nothing of the file system beyond the open itself: Opened tells
// which file it is and its kind, but its size, times, links and owner may be
// as old as a network client's attribute cache.
[[nodiscard]] bool OpenExistingRecordFile(RecordFile& file, std::string_view name, std::uint16_t recordSize,
                                          std::uint8_t openMode = platform::OpenModeSharedReadWrite);

// Reads record n into buffer (one record of space), locking its region first
// when lock is true. Succeeds or ends the program.
void ReadRecord(RecordFile& file, std::int32_t n, void* buffer, bool lock);

// Writes one record from buffer as record n, then releases its region.
// Succeeds or ends the program.
void WriteRecord(RecordFile& file, std::int32_t n, const void* buffer);

// Succeeds or ends the program. A close is not retried: its handle is
// released whatever the host answers.
void CloseRecordFile(RecordFile& file);

// Cuts the file after its first n records, then flushes it to stable
// storage. Succeeds or ends the program ("Error writing file ").
void TruncateRecordFile(RecordFile& file, std::int32_t n);

// True when an entry of that name exists in the current directory and is
// neither a directory nor a volume label; hidden and read-only files count.
[[nodiscard]] bool FileExists(std::string_view name);

// The bound name, up to its first NUL, at most 79 characters.
[[nodiscard]] platform::PathText FileNameOf(const RecordFile& file);

// The retry decision: true means the caller stops trying. A retryable
// outcome waits 500..999 ms and answers false, up to RetryLimit times; the
// next one is the fatal "Unable to lock file ".
[[nodiscard]] bool RetryCheck(bool retryable, std::string_view name);
[[nodiscard]] bool IoRetryCheck(IoResultCode code, std::string_view name);
[[nodiscard]] bool LockRetryCheck(std::string_view name);

// Lock and unlock a byte region, retrying while the lock service reports a
// class-2 error; giving up is fatal.
void LockRecordRegion(std::uint16_t handle, std::int32_t offset, std::int32_t length, std::string_view name);
void UnlockRecordRegion(std::uint16_t handle, std::int32_t offset, std::int32_t length, std::string_view name);

// Decimal digits of the code, with "-" when negative; 0 gives "0".
[[nodiscard]] platform::BoundedText<11> CodeText(std::int32_t code);

// Clears the 80x25 window, shows "Fatal Error - " + message + " Code - " +
// the code (cut at 255 characters), then what FatalErrorAdvice says, and
// ends the program with status 1. A console that cannot take the line ends
// the program with its run-time error; a full disk's advice is still said
// then (the console's file may lie on the disk that filled).
[[noreturn]] void FatalError(std::string_view message, std::int16_t code);

// What the caller of the record operations says after the line of a fatal
// error of theirs, given its code: true with its advice line, false for
// none. nullptr (at program start) for nothing.
using FatalAdvice = bool (*)(std::int16_t code, platform::MessageText& advice);
extern FatalAdvice FatalErrorAdvice;

// The exit status of a fatal error: a failed run must not look like success.
using manual::FatalErrorStatus;

}  // namespace recfile
