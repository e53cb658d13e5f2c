#pragma once
// The conversion run shared by both tools: count the player file's records,
// read, convert and write each one into the backup file, shorten and flush
// the backup file, swap the two files, and report.
#include <cstdint>

#include "manual/exit_status.h"
#include "platform/file_info.h"
#include "layout/le_int.h"
#include "platform/dos_files.h"
#include "platform/bounded_text.h"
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

// What a tool brings to the run: its name, its conversion and its record image.
struct ConversionTool {
    const char* Name;  // "plyconva"
    // Reads SourceBuffer and writes the tool's target record, nothing else.
    void (*ConvertRecord)();
    // Completes the disk image after RecordIndex is set; nullptr when the
    // target record is the whole image.
    void (*ComposeDiskRecord)();
    // The target record's first field.
    layout::Le16* RecordIndex;
    // The DiskRecordSize bytes written for each record, starting at RecordIndex.
    const void* DiskRecord;
};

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

// Opens the player file, reads record index into SourceBuffer, closes it;
// the file must still be the one the count found.
void ReadSourceRecord(std::int16_t index, std::uint8_t openMode = platform::OpenModeSharedReadWrite);

// Names the record in range-error places ("record 3").
void SetRecordContext(std::int16_t index);

// Stamps the record number, makes sure the backup file exists, and writes
// the tool's disk image as record index.
void WriteBackupRecord(const ConversionTool& tool, std::int16_t index);

// Puts the run's program-wide state back to zero, as a fresh program holds
// it (for running the program more than once in one process).
void ResetRunState();

// Reads the command line; then start-up, the action it asks for, and the
// end of the program.
[[noreturn]] void RunProgram(const ConversionTool& tool, int argc, const char* const* argv);

}  // namespace run
