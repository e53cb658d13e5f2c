#pragma once
// The player file as the edit and the undo read and write it: looked at and
// opened as a plain file of one link, summed, and one record written.
#include <cstdint>
#include <string>

#include "checksum/checksum.h"
#include "host/file_info.h"
#include "host/host.h"

namespace edit {

// A plain file of one name, as the edit found it.
platform::FileInfo LookAtFile(const std::string& name, bool missingIsStale);

// Opens it for writing; it must be the file looked at.
platform::HostFile OpenFile(const std::string& name, const platform::FileInfo& looked, platform::FileInfo& opened);

// How a file's checksum was taken: whole, or cut short by the file's end
// (it became shorter while it was read: another file than the one opened),
// or by a read that failed (with the host's error left).
enum class Summed { Whole, Shorter, Failed };

// The checksum of the file's whole records with record n read as bytes,
// every other record as the file holds it: large reads (checksum::ReadPiece).
Summed SumFile(platform::HostFile file, std::int64_t size, std::int64_t n, const std::uint8_t* bytes, checksum::Digest& digest);

// The byte offset of a record.
std::int64_t At(std::int64_t record);

// Writes the record's bytes and flushes the file.
bool WriteRecord(platform::HostFile file, std::int64_t record, const std::uint8_t* bytes);

// The edit has begun: every failure from here on leaves the undo file,
// which puts FILE back.
[[noreturn]] void StoppedEdit(const std::string& name, const std::string& what);

}  // namespace edit
