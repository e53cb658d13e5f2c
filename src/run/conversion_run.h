#pragma once
// The conversion run shared by both tools: count the player file's records,
// read, convert and write each one into the backup file, shorten and flush
// the backup file, swap the two files, and report.
#include <cstdint>
#include <span>

#include "manual/exit_status.h"
#include "platform/file_info.h"
#include "layout/le_int.h"
#include "platform/dos_files.h"
#include "platform/bounded_text.h"
#include "platform/runtime.h"
#include "records/source_record.h"

namespace run {

inline constexpr char PlayerFileName[] = "PLAYERS.QZT";
inline constexpr char BackupFileName[] = "PLAYERS.BAK";
// Record size of every read and every write, in both files.
inline constexpr std::uint16_t DiskRecordSize = 18688;
// The most records RecordNumber can number (0..32767).
inline constexpr std::int32_t MaxRecordCount = 32768;

// Exit status of a run whose swap did not replace the player file.
using manual::SwapFailedStatus;

// Program-wide state of the run, zero at program start.
extern platform::HostPathText CommandPath;
extern std::int32_t RecordCount;
extern records::SourcePlayerRecord SourceBuffer;
extern std::int16_t RecordNumber;
extern platform::RecordFile PlayerFile;
extern platform::RecordFile BackupFile;

// The DiskRecordSize bytes written for one record.
using DiskImage = std::span<const std::uint8_t, DiskRecordSize>;

// What a tool brings to the run: its name and its conversion.
struct ConversionTool {
    const char* Name;  // "plyconva"
    // Converts source into the tool's target record and answers the disk
    // image of record index: the target with index in its first field,
    // RecordIndex, completed to DiskRecordSize bytes where it is shorter.
    // The target is never cleared: bytes the conversion does not write keep
    // what they held for the record before.
    DiskImage (*ConvertRecord)(const records::SourcePlayerRecord& source, std::int16_t index);
};

// A tool's disk image: disk, DiskRecordSize bytes, whose first field
// recordIndex takes the record number, whatever the conversion put there.
template <class Image>
[[nodiscard]] DiskImage StampedImage(Image& disk, layout::Le16& recordIndex, std::int16_t index) {
    static_assert(sizeof(Image) == DiskRecordSize);
    recordIndex.Set(static_cast<std::uint16_t>(platform::CheckRange(index, 0, 65535, "RecordIndex")));
    return DiskImage(reinterpret_cast<const std::uint8_t*>(&disk), DiskRecordSize);
}

// Status of a run that stopped because PLAYERS.QZT looks converted already.
using manual::AlreadyConvertedStatus;

// The player file as the count found it.
extern platform::FileInfo PlayerSeen;

// The number of records to process for a player file of size bytes: every
// record, a partial last one included, and at least one.
[[nodiscard]] std::int64_t RecordsToProcess(std::int64_t size);

// Counts the player file's records into RecordCount. Its failures stop the
// run at once, before anything is written, with advice where the stop has a
// cause the operator can mend (too few descriptors, a read-only file system,
// too many records). The size it found goes to size.
void CountRecords(std::int64_t& size);

// Opens the player file, reads record index into source, closes it; the
// file must still be the one the count found.
void ReadSourceRecord(std::int16_t index, records::SourcePlayerRecord& source,
                      std::uint8_t openMode = platform::OpenModeSharedReadWrite);

// Names the record in range-error places ("record 3").
void SetRecordContext(std::int16_t index);

// Makes sure the backup file exists, and writes image as record index.
void WriteBackupRecord(std::int16_t index, DiskImage image);

// Puts the run's program-wide state back to zero, as a fresh program holds
// it (for running the program more than once in one process).
void ResetRunState();

// Reads the command line; then start-up, the action it asks for, and the
// end of the program.
[[noreturn]] void RunProgram(const ConversionTool& tool, int argc, const char* const* argv);

}  // namespace run
