#pragma once
// The player file as the run reads it: the count of its records, and the
// read of one record into a source record. Both the conversion and its dry
// run read it this way.
#include <cstdint>

#include "platform/bounded_text.h"
#include "platform/dos_files.h"
#include "platform/file_info.h"
#include "records/source_record.h"
#include "run/run_names.h"

namespace run {

// Program-wide state of the run, zero at program start.
extern std::int32_t RecordCount;
extern records::SourcePlayerRecord SourceBuffer;
extern std::int16_t RecordNumber;
extern platform::RecordFile PlayerFile;
extern platform::RecordFile BackupFile;

// The player file as the count found it.
extern platform::FileInfo PlayerSeen;

// Why the count stopped the run, for the advice at its end; empty when it
// did not.
extern platform::MessageText CountAdvice;

// The number of records to process for a player file of size bytes: every
// record, a partial last one included, and at least one.
[[nodiscard]] std::int64_t RecordsToProcess(std::int64_t size);

// Counts the player file's records into RecordCount. Its failures stop the
// run at once, before anything is written, with advice where the stop has a
// cause the operator can mend (too few descriptors, a read-only file system,
// too many records). The size it found goes to size.
void CountRecords(std::int64_t& size);

// Opens the player file, reads record index into source, closes it; the
// file must still be the one the count found. A clean read of that record
// made ahead is taken instead (TakeReadAhead).
void ReadSourceRecord(std::int16_t index, records::SourcePlayerRecord& source,
                      std::uint8_t openMode = platform::OpenModeSharedReadWrite);

// The read made ahead: a record loop starts the helper thread before its
// first record and ends it after its last. Between, ReadAheadRecord starts
// the read of one record (its own open in that mode, read and close of the
// player file) into the helper's own buffer, while the loop goes on with the
// record before it; one at a time, never more than one record ahead.
void BeginReadAhead();
void EndReadAhead();
void ReadAheadRecord(std::int16_t index, std::uint8_t openMode);
// Takes the read of record index made ahead into source when it found a
// whole record of the file the count found and nothing happened meanwhile
// that the sequential read would have met (a back-off waited, a stop
// signal). Otherwise it is dropped, and false: the caller reads the record
// itself, in order.
[[nodiscard]] bool TakeReadAhead(std::int16_t index, records::SourcePlayerRecord& source);

// Puts this state back to zero, as a fresh program holds it.
void ResetPlayerReads();

}  // namespace run
