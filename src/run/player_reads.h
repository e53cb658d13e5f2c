#pragma once
// The player file as the run reads it: the count of its records, and the
// read of one record into a source record. Both the conversion and its dry
// run read it this way.
#include <cstdint>

#include "dos/dos_files.h"
#include "records/source_record.h"
#include "run/run_names.h"

namespace run {

// The number of records to process for a player file of size bytes: every
// record, a partial last one included, and at least one.
[[nodiscard]] std::int64_t RecordsToProcess(std::int64_t size);

// Counts the player file's records into Run.RecordCount, and notes the
// player file in Run.PlayerSeen. Its failures stop the run at once, before
// anything is written, with advice where the stop has a cause the operator
// can mend (too few descriptors, a read-only file system, too many records,
// no player file). The size it found goes to size.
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

}  // namespace run
