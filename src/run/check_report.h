#pragma once
// --check --json: the dry run's report as one JSON document on standard
// output. From the start of the run every console line is collected into
// the document instead of being written; each bad field is a finding with
// its record, name, value, range and byte in the file; each line of the
// report a check with its verdict and figures; and at the end of the
// program, however it ends, the document is closed with the status the run
// ends with. Advice lines stay on standard error.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "dos/runtime.h"
#include "text/json.h"

namespace run {

// Starts the document; its end is written by an exit procedure that runs
// after every other one. Call before anything else is written.
void StartJsonReport(std::string_view tool);

// The shape of the document; raised whenever a member changes its meaning.
constexpr int JsonReportFormat = 2;

[[nodiscard]] bool JsonReportOn();
// No report: as a program starts (part of the run's reset).
void ForgetJsonReport();

// One line of the report, "label: says", as a check: ok is its verdict
// (false where the conversion would stop or fail there), figures its
// numbers as members, and a path, when given, the member "path" (with
// "path_hex" when it is not UTF-8).
void ReportCheck(std::string_view label, std::string_view says, bool ok,
                 std::initializer_list<text::JsonMember> figures, std::string_view path = {});

// One bad field, found in record at byte offset of the file; mend is the
// command line that sets it.
void ReportFinding(std::int32_t record, const platform::RangeFailure& failure, std::int64_t offset,
                   std::string_view mend);

}  // namespace run
