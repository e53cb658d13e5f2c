#pragma once
// --check: the dry run. Reads every record of the player file as a
// conversion would (same names, count and retries), converts it in memory,
// opens nothing for writing and creates nothing, and reports what a
// conversion now would do. Its exit status is the one that conversion
// would end with.
#include "run/run_names.h"
#include "run/options.h"

namespace run {

[[noreturn]] void CheckRun(const ConversionTool& tool, const RunOptions& options);

}  // namespace run
