#pragma once
// PLYCONVA's conversion of one player record from the source layout to
// layout A, and the pieces it is made of.
#include <cstdint>

#include "records/code_ranges.h"
#include "records/record_a.h"
#include "records/source_record.h"

namespace convert_a {

// Sets every byte of a first-table entry to its default: all zero except
// Byte63 = 2, Code509 = 1, Byte510 = 1 and Value513 = 1.
void InitEntryA1(records::EntryA1& entry);

// Sets every byte of a second-table entry to its default, zero.
void InitEntryA2(records::EntryA2& entry);

// Re-numbers a source Code509 into target; an unlisted value writes nothing.
void MapCode509(std::uint8_t source, std::uint8_t& target);

// Re-numbers a source Code475 into target; an unlisted value writes nothing.
void MapCode475(std::uint8_t source, std::uint8_t& target);

// Re-numbers a source Code476 into the entry's Code476; source 22 writes
// Code476 = 0 and Code475 = 18. An unlisted value writes nothing.
void MapCode476(std::uint8_t source, records::EntryA2& target);

// A source code read as a signed 8-bit value that must lie in the code's
// range (0..3 for the two codes this conversion checks); any other value is
// run-time error 201 naming "SecondTable[entry].Code471".
[[nodiscard]] std::uint8_t CheckedCode(const records::CodeRange& range, std::uint8_t source, int entry);

// Builds target from source. The target is not cleared first: bytes the
// conversion does not write (UntouchedArea, LastTable 6..25, characters of
// Text6 and Text21 past their new lengths) keep their values. Stops the
// program with run-time error 201 on a Code471 or Code481 outside 0..3.
void ConvertPlayerRecord(const records::SourcePlayerRecord& source, records::PlayerRecordA& target);

}  // namespace convert_a
