#pragma once
// A field of a record as the operator names it: FIELD as the viewer prints
// it ("Value19", "Text6", "SecondTable[2].Code471", "Bytes98[3]" for one
// element of a byte table, "Blocks108[2]" for a whole block).
#include <string>
#include <string_view>

#include "records/code_ranges.h"
#include "records/record_fields.h"

namespace records {

// A field to be written: where it lies in the record and, for a code, its range.
struct FieldTarget {
    NamedField Field;  // an element of a byte table is a field of one byte
    const CodeRange* Range = nullptr;
};

// Finds the field of that name. False with the reason (and, for an unknown
// name, the nearest names) in problem.
[[nodiscard]] bool ResolveField(Layout layout, std::string_view name, FieldTarget& target, std::string& problem);

// "LOW..HIGH", as the messages give bounds.
[[nodiscard]] std::string BoundsText(long long low, long long high);
// A whole decimal number, sign allowed, nothing before or after it.
[[nodiscard]] bool ParseInteger(std::string_view text, long long& value);

}  // namespace records
