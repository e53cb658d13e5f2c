#pragma once
// PLYCONVB's record as the run writes it: the whole of layout B, with the
// record number in RecordIndex.
#include <cstdint>

#include "convert_b/convert_b.h"
#include "records/record_b.h"
#include "run/run_names.h"

namespace convert_b {

// Converts source into target, which keeps what the conversion does not
// write, and stamps index: the DiskRecordSize bytes written as record index.
inline run::DiskImage ConvertToDiskImage(const records::SourcePlayerRecord& source, records::PlayerRecordB& target,
                                         std::int16_t index) {
    ConvertPlayerRecord(source, target);
    return run::StampedImage(target, target.Top.RecordIndex, index);
}

}  // namespace convert_b
