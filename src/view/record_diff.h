#pragma once
// The audit of a conversion: a file in the source layout against its
// conversion, field by field. Fields are matched by name (a field that a
// layout keeps elsewhere, such as Code475 in layout B's first-table entry,
// is matched by its entry index and name); each is the same in all
// records, changed in some (codes with the pairs of values the conversion
// used), only in the old file (dropped) or only in the new one.
#include <cstdint>
#include <optional>
#include <string>

#include "records/record_fields.h"

namespace view {

// Compares OLD (source layout) with NEW (in layout, or the layout its
// records carry). With record, lists that record's differences only. Writes
// text or one JSON document to standard output; problems go to standard
// error. Returns the exit status: 0 compared, 1 a file that cannot be read
// or is not whole records, NEW of another record count, a layout not
// recognised, or an output that could not be written.
[[nodiscard]] int CompareFiles(const std::string& oldPath, const std::string& newPath,
                               std::optional<records::Layout> layout, std::optional<std::uint64_t> record, bool json);

}  // namespace view
