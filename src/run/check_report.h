#pragma once
// --check --json: the dry run's report as one JSON document on standard
// output. From the start of the run every console line is collected into
// the document instead of being written; each bad field is a finding with
// its record, name, value, range and byte in the file; and at the end of
// the program, however it ends, the document is closed with the status the
// run ends with. Advice lines stay on standard error.
#include <cstdint>
#include <string_view>

#include "platform/runtime.h"

namespace run {

// Starts the document; its end is written by an exit procedure that runs
// after every other one. Call before anything else is written.
void StartJsonReport(std::string_view tool);

[[nodiscard]] bool JsonReportOn();

// One bad field, found in record at byte offset of the file; mend is the
// command line that sets it.
void ReportFinding(std::int32_t record, const platform::RangeFailure& failure, std::int64_t offset,
                   std::string_view mend);

}  // namespace run
