#pragma once
// The conversion run without the files: each tool's target record lives for
// the whole run and is never cleared, every record is converted into it,
// stamped with its record number and composed into the image the run would
// write, as the run's backup writer does. A range error ends the program
// through the installed host, as in a real run.
#include <cstdint>

#include "records/record_a.h"
#include "records/record_b.h"
#include "records/source_record.h"

namespace memory_run {

// PLYCONVA's side of a run: one disk image, zero at the start.
class RunA {
public:
    // Converts source as record `number` and returns the 18688-byte image
    // written for it: the record, then the source's first 10 bytes.
    const records::DiskRecordA& Write(const records::SourcePlayerRecord& source, std::int16_t number);

private:
    records::DiskRecordA disk_{};
};

// PLYCONVB's side of a run: one target record, zero at the start.
class RunB {
public:
    // Converts source as record `number` and returns the record written for it.
    const records::PlayerRecordB& Write(const records::SourcePlayerRecord& source, std::int16_t number);

private:
    records::PlayerRecordB record_{};
};

}  // namespace memory_run
