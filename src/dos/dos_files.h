#pragma once
// DOS file services for files of fixed-size records. Every operation
// reports an IoResultCode; none ends the program.
#include <cstdint>
#include <string_view>

#include "host/dos_error.h"
#include "host/file_info.h"
#include "host/host.h"

namespace platform {

// A file bound to a name, with its handle and record size. Zero-filled it is
// a closed file with no name.
struct RecordFile {
    HostFile Host;             // the host's handle of the open file; meaningful while IsOpen
    std::uint16_t Handle;      // the handle the region lock calls get
    std::uint16_t RecordSize;  // bytes per record: the unit of seek, read and write
    char Name[80];             // the bound name, NUL-terminated, at most 79 characters
    bool IsOpen;
    std::int64_t Position;  // byte offset of the next read or write
    FileInfo Opened;  // what the last successful open found under the name
};

// Program-wide mode in which existing files are opened: the low bits are the
// access (0 read, 1 write, 2 read and write), the sharing bits above them
// what other processes may do meanwhile (a host without sharing modes
// accepts them and enforces nothing).
extern std::uint8_t FileOpenMode;
// Whether opens for reading only ask to read past the host's cache of the
// file's data (OpenRequest::Uncached): set while two reads of one file are
// in flight on a file system where every open drops that cache anyway.
extern bool ReadPastCache;

inline constexpr std::uint8_t AccessBits = 0x07;
inline constexpr std::uint8_t AccessRead = 0;
inline constexpr std::uint8_t AccessWrite = 1;
inline constexpr std::uint8_t SharingBits = 0x70;

inline constexpr std::uint8_t OpenModeCompatibleReadWrite = 2;

// How often one operation is tried again when the critical-error handler
// answers "retry"; the next device error fails it (150 + the code).
inline constexpr int CriticalRetryLimit = 3;
inline constexpr std::uint8_t OpenModeSharedReadWrite = 66;
// Read access only, others may read and write: for a run that changes nothing.
inline constexpr std::uint8_t OpenModeSharedRead = 64;

// The code of the last failed host call (e.g. Host().MayAccess), as an
// operation reports it without a retry: 150 + the code for a device error.
[[nodiscard]] IoResultCode LastCode(IoKind kind);

// Binds the file to a name (cut at 79 characters). The file must be closed.
void AssignFile(RecordFile& file, std::string_view name);

// Creates the file, which must not exist yet, empty and opens it for
// reading and writing, positioned at record 0, readable and writable by
// this user alone (0600) whatever the umask. An existing entry of the name
// (a link included) is left alone: 80, file exists.
[[nodiscard]] IoResultCode CreateRecordFile(RecordFile& file, std::uint16_t recordSize);

// How current an open's description of the file (RecordFile::Opened) is.
enum class OpenedInfo {
    Fetched,  // asked for at the open: every field is current
    // What the open itself brought, with no further request: which file it
    // is and its kind are exact, its size, times, links and owner may be as
    // old as a network client's attribute cache.
    Cached,
};

// Opens the existing file in FileOpenMode, positioned at record 0. A
// symbolic link is not followed, and only a regular file is opened (31 for
// anything else, told from the open file before anything is read or
// written). Opened tells which file it was.
[[nodiscard]] IoResultCode OpenFile(RecordFile& file, std::uint16_t recordSize,
                                    OpenedInfo opened = OpenedInfo::Fetched);

// The host request an open in that open mode makes.
[[nodiscard]] OpenRequest OpenRequestOf(std::uint8_t openMode, OpenedInfo opened);

// Positions at record n (byte n x record size); past the end is allowed.
// The read or write that follows is made at that position.
[[nodiscard]] IoResultCode SeekRecord(RecordFile& file, std::int32_t n);

// Reads one record; 100 when fewer bytes than one record arrived.
[[nodiscard]] IoResultCode ReadBlock(RecordFile& file, void* buffer);

// Writes one record; 101 when fewer bytes than one record were stored.
[[nodiscard]] IoResultCode WriteBlock(RecordFile& file, const void* buffer);

// Cuts the file at the current position.
[[nodiscard]] IoResultCode TruncateFile(RecordFile& file);

// Flushes the file's data to stable storage.
[[nodiscard]] IoResultCode FlushFile(RecordFile& file);

// Gives the open file the permission bits of `like` and, where this process
// may (as root), its owner and group.
[[nodiscard]] IoResultCode CopyOwnerAndMode(RecordFile& file, const FileInfo& like);

// The file's size in bytes.
[[nodiscard]] IoResultCode FileSizeBytes(RecordFile& file, std::int64_t& size);

[[nodiscard]] IoResultCode CloseFile(RecordFile& file);

// What a name lookup found.
struct EntryAttributes {
    bool Directory;
    bool ReadOnly;
    bool Hidden;  // a name starting with '.'
    FileInfo Info;  // the entry itself: a link is not followed
};

// Looks the name up (case-insensitively, as DOS does).
[[nodiscard]] IoResultCode FindEntry(std::string_view name, EntryAttributes& attributes);

}  // namespace platform
