#pragma once
// PLYCONVB's conversion of one source record into layout B.
#include "records/record_b.h"
#include "records/source_record.h"

namespace convert_b {

// Builds target from source: the top of the record, LastTable elements 1..5,
// then the five first-table entries, then the five second-table entries, each
// entry set to its defaults before it is filled. The target is not cleared
// first: bytes it does not write (UntouchedArea, LastTable 6..24, and the
// top-level text characters past the new lengths) keep what they held.
// RecordIndex receives the source's value. A code outside its range ends the
// program with run-time error 201 naming the field, e.g.
// "FirstTable[2].Code509"; the caller sets the error context first.
void ConvertPlayerRecord(const records::SourcePlayerRecord& source, records::PlayerRecordB& target);

}  // namespace convert_b
