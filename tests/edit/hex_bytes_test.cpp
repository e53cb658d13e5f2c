// Hex bytes for a byte table or area, as plyedit reads a --set value: two
// digits a byte, with or without spaces between bytes; a lone digit is a
// usage error, never paired with a digit past a space.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/field_edit.h"
#include "manual/exit_status.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct HexCase {
    const char* Value;  // for Bytes98, a table of 5 bytes
    int Status;
    Bytes Stored;       // with status 0
    const char* Says;   // else, part of the reason
};

TEST(HexBytes, EachByteIsTwoDigitsAndALoneDigitIsAUsageError) {
    records::FieldTarget target;
    std::string problem;
    ASSERT_TRUE(records::ResolveField(records::Layout::Source, "Bytes98", target, problem)) << problem;
    ASSERT_EQ(target.Field.Size, 5U);
    const char* const lone = "each byte is two hex digits, with or without spaces between bytes (\"00 1f 20\" or \"001f20\")";
    const HexCase cases[] = {
        {"00 1f 20 7e ff", 0, {0x00, 0x1F, 0x20, 0x7E, 0xFF}, ""},
        {"001f207eff", 0, {0x00, 0x1F, 0x20, 0x7E, 0xFF}, ""},
        {"0A1b 20  7EfF", 0, {0x0A, 0x1B, 0x20, 0x7E, 0xFF}, ""},
        {" 01 02 03 04 05 ", 0, {1, 2, 3, 4, 5}, ""},
        // Ten digits, five of them lone: once read as the five bytes 12 34 56 78 9a.
        {"1 2 3 4 5 6 7 8 9 a", manual::UsageStatus, {}, "a lone hex digit in \"1\"; "},
        {"01 02 03 04 5", manual::UsageStatus, {}, "a lone hex digit in \"5\"; "},
        {"0102030405 6", manual::UsageStatus, {}, "a lone hex digit in \"6\"; "},
        {"010 2030405", manual::UsageStatus, {}, "a lone hex digit in \"010\"; "},
        {"010203040", manual::UsageStatus, {}, "a lone hex digit in \"010203040\"; "},
        // What is no hex digit, and whole bytes of another count, stay values the field cannot hold.
        {"01 02 03 04 0g", manual::BadValueStatus, {}, "Bytes98 takes hex bytes"},
        {"01,02,03,04,05", manual::BadValueStatus, {}, "Bytes98 takes hex bytes"},
        {"0x01 02 03 04", manual::BadValueStatus, {}, "Bytes98 takes hex bytes"},
        {"01 02 03 04", manual::BadValueStatus, {}, "4 bytes, and Bytes98 is 5 bytes"},
        {"", manual::BadValueStatus, {}, "0 bytes, and Bytes98 is 5 bytes"},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.Value);
        Bytes bytes;
        problem.clear();
        const int status = edit::EncodeValue(records::Layout::Source, target, c.Value, false, bytes, problem);
        EXPECT_EQ(status, c.Status) << problem;
        if (c.Status == 0) {
            EXPECT_EQ(bytes, c.Stored);
            continue;
        }
        EXPECT_EQ(problem.rfind(std::string("Bytes98 = ") + c.Value + ": ", 0), 0U) << problem;
        EXPECT_NE(problem.find(c.Says), std::string::npos) << problem;
        if (c.Status == manual::UsageStatus) {
            EXPECT_NE(problem.find(lone), std::string::npos) << problem;
        }
    }
}

}  // namespace
