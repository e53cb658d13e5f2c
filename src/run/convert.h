#pragma once
// The conversion: every record read, converted and written into the backup
// file, the backup file finished and made durable, and the swap.
#include "run/options.h"
#include "run/run_names.h"

namespace run {

// Where the conversion has got to is Run.Conversion (run_state.h).

// Makes sure the backup file exists, and writes image as record index.
void WriteBackupRecord(std::int16_t index, DiskImage image);

// The main sequence: the count, every record, the finished backup file, the
// swap, "All Done!", and the end.
[[noreturn]] void Convert(const ConversionTool& tool, const RunOptions& options);

}  // namespace run
