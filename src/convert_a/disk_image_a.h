#pragma once
// PLYCONVA's record as the run writes it: the conversion into layout A,
// followed by the first 10 bytes of the source record, with the record
// number in RecordIndex.
#include <cstdint>
#include <cstring>

#include "convert_a/convert_a.h"
#include "records/record_a.h"
#include "run/run_names.h"

namespace convert_a {

// Converts source into disk.Record, which keeps what the conversion does not
// write, completes disk with source's first 10 bytes and stamps index:
// the DiskRecordSize bytes written as record index.
inline run::DiskImage ConvertToDiskImage(const records::SourcePlayerRecord& source, records::DiskRecordA& disk,
                                         std::int16_t index) {
    ConvertPlayerRecord(source, disk.Record);
    std::memcpy(disk.SourceHead, &source, sizeof disk.SourceHead);
    return run::StampedImage(disk, disk.Record.Top.RecordIndex, index);
}

}  // namespace convert_a
