/*
 * Converts each source record into the target the run object keeps, with the record number as
 * error context while the conversion runs.
 */
#include "memory_run.h"

#include "convert_a/disk_image_a.h"
#include "convert_b/disk_image_b.h"
#include "dos/runtime.h"
#include "run/run_names.h"

namespace memory_run {

const records::DiskRecordA& RunA::Write(const records::SourcePlayerRecord& source, std::int16_t number) {
    run::SetRecordContext(number);
    (void)convert_a::ConvertToDiskImage(source, disk_, number);
    platform::SetErrorContext("");
    // This refers to the member itself, so the next Write changes what the caller still holds.
    return disk_;
}

const records::PlayerRecordB& RunB::Write(const records::SourcePlayerRecord& source, std::int16_t number) {
    run::SetRecordContext(number);
    (void)convert_b::ConvertToDiskImage(source, record_, number);
    platform::SetErrorContext("");
    return record_;
}

}  // namespace memory_run
