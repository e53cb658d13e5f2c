#pragma once
// The ranges of the codes: one table, read by both conversions' range
// checks, by the dry run's report and by the editor. Each code lies in the
// same range in every layout that has it; in the source layout, where the
// codes are still in the application's own numbering, a range binds only
// for the conversions that check it.
#include <cstdint>
#include <span>
#include <string_view>

#include "layout/le_int.h"

namespace records {

// The conversions that check a source code, one bit each.
inline constexpr unsigned CheckedByA = 1;
inline constexpr unsigned CheckedByB = 2;

struct CodeRange {
    std::string_view Field;   // "Code471"
    std::string_view Table;   // where the source layout keeps it: "SecondTable"
    int Low;
    int High;
    unsigned CheckedBy;       // the conversions that refuse a source value outside Low..High
};

inline constexpr CodeRange Code509Range{"Code509", "FirstTable", 0, 13, CheckedByB};
inline constexpr CodeRange Code475Range{"Code475", "SecondTable", 0, 32, CheckedByB};
inline constexpr CodeRange Code476Range{"Code476", "SecondTable", 0, 21, CheckedByB};
inline constexpr CodeRange Code471Range{"Code471", "SecondTable", 0, 3, CheckedByA | CheckedByB};
inline constexpr CodeRange Code481Range{"Code481", "SecondTable", 0, 3, CheckedByA | CheckedByB};

inline constexpr CodeRange CodeRanges[] = {Code509Range, Code475Range, Code476Range, Code471Range, Code481Range};

// The range of a code by its name within its entry ("Code471"); nullptr
// for a field that has none.
[[nodiscard]] constexpr const CodeRange* RangeOfCode(std::string_view field) {
    for (const CodeRange& range : CodeRanges) {
        if (range.Field == field) return &range;
    }
    return nullptr;
}

// Whether a code byte, read as a signed 8-bit value, lies in the range.
[[nodiscard]] constexpr bool CodeInRange(std::uint8_t code, const CodeRange& range) {
    const int value = layout::SignedByte(code);
    return value >= range.Low && value <= range.High;
}

}  // namespace records
