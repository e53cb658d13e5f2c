// The language of the byte layouts: range-checked tables and stored texts.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "layout/le_int.h"
#include "layout/table.h"
#include "layout/text.h"

namespace {

using namespace layout;

TEST(Integers, AreStoredLittleEndianWhateverTheHost) {
    Le32 value{};
    value.Set(0x12345678U);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(value.Get(), 0x12345678U);
    EXPECT_EQ(SignedByte(255), -1);
    static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1 && sizeof(Le32) == 4 && alignof(Le32) == 1);
}

// The declared bounds are the first and the last element; one past either
// end stops (tests/records, with every layout's tables).
TEST(Tables, TheBoundsAreTheFirstAndLastElements) {
    Table<int, 7, 21> table{};
    table[7] = 1;
    table[21] = 2;
    EXPECT_EQ(table.Items[0], 1);
    EXPECT_EQ(table.Items[14], 2);
}

TEST(Texts, AssignmentClipsToCapacityAndKeepsLaterCharacters) {
    Text<12> target{};
    Text<12> source{};
    source.Length = 5;
    std::memcpy(source.Chars, "ABCDEFGHIJKL", 12);
    AssignText(target, source);
    EXPECT_EQ(target.View(), "ABCDE");
    source.Length = 2;
    std::memcpy(source.Chars, "xy", 2);
    AssignText(target, source);
    EXPECT_EQ(target.Length, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.Chars), 5), "xyCDE");
    source.Length = 200;
    AssignText(target, source);
    EXPECT_EQ(target.Length, 12);
}

}  // namespace
