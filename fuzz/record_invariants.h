#pragma once
// What every record the tools write must satisfy, whatever the player file
// held, and which source records each tool must accept at all. Shared by the
// fuzz targets and the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "records/record_a.h"
#include "records/record_b.h"
#include "records/source_record.h"

namespace invariants {

// One line per broken invariant, naming the field; empty when all hold.
using Violations = std::vector<std::string>;

// Checks one written layout A image, written as record `number`, against the
// invariants of layout A: RecordIndex is the record number; every text length
// within its capacity; the re-numbered codes in range (Code509 0..13 and never
// 9 or 11, Code475 0..32, Code476 0..21, Code471 and Code481 0..3); Bytes103,
// every Value515, bytes 482..611 of every second-table entry, UntouchedArea
// and LastTable 6..25 zero; entry text characters past the length zero; and
// the 10 bytes after the record the first 10 bytes of `source`.
[[nodiscard]] Violations CheckDiskRecordA(const records::DiskRecordA& disk, std::int16_t number,
                                          const records::SourcePlayerRecord& source);

// Checks one written layout B record, written as record `number`, against the
// invariants of layout B, the ones the tools' own signature of layout B asks
// (records::CheckLayoutB): RecordIndex is the record number; every text length
// within its capacity; Code509 0..13, Code475 0..32, Code476 0..21 in every
// first-table entry, Code471 and Code481 0..3 in every second-table entry and
// Code481 as the same entry's Code509 derives it; Bytes103, UntouchedArea,
// LastTable 6..24, every Value517 and bytes +480..+609 of every second-table
// entry zero; entry text characters past the length zero.
[[nodiscard]] Violations CheckRecordB(const records::PlayerRecordB& record, std::int16_t number);

// True when PLYCONVA converts the source without a range error: Code471 and
// Code481 of every second-table entry lie in 0..3 as signed bytes.
[[nodiscard]] bool AcceptedByA(const records::SourcePlayerRecord& source);

// True when PLYCONVB converts the source without a range error: besides A's
// two codes, Code509 in 0..13, Code475 in 0..32 and Code476 in 0..21, all
// read as signed bytes.
[[nodiscard]] bool AcceptedByB(const records::SourcePlayerRecord& source);

// The lines joined, one per line, for a failure report.
[[nodiscard]] std::string Describe(const Violations& violations);

}  // namespace invariants
