// Conversion to layout A: entry defaults, the code maps, the Code481
// derivation, the range-checked codes, text assignment and the bytes that the
// conversion leaves alone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert_a/convert_a.h"
#include "dos/runtime.h"
#include "records/record_a.h"
#include "records/source_copies.h"
#include "records/source_record.h"
#include "test_host.h"

namespace {

using records::EntryA1;
using records::EntryA2;
using records::PlayerRecordA;
using records::SourcePlayerRecord;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::TestHost;

const std::uint8_t* BytesOf(const void* object) { return static_cast<const std::uint8_t*>(object); }

// count bytes of the object at base, from offset from on.
std::vector<std::uint8_t> Slice(const void* base, std::size_t from, std::size_t count) {
    // Offsets count bytes from the start of the object. Nothing checks the range, so the caller
    // keeps from + count within it.
    const std::uint8_t* p = BytesOf(base) + from;
    return {p, p + count};
}

std::vector<std::uint8_t> Filled(std::size_t count, std::uint8_t value) { return std::vector<std::uint8_t>(count, value); }

// Both records start as zeros and live on the heap. The target is kept from one Convert to the
// next within a test, so a test that must tell written bytes from untouched ones fills it with
// 0xEE first.
class ConvertA : public ::testing::Test {
protected:
    void Convert() { convert_a::ConvertPlayerRecord(*source, *target); }

    TestHost host;
    ScopedHost scoped{host};
    std::unique_ptr<SourcePlayerRecord> source = std::make_unique<SourcePlayerRecord>();
    std::unique_ptr<PlayerRecordA> target = std::make_unique<PlayerRecordA>();
};

TEST(CodeMaps, UnlistedValuesWriteNothing) {
    for (std::uint8_t value : {std::uint8_t{32}, std::uint8_t{127}, std::uint8_t{128}, std::uint8_t{255}}) {
        // 0x77 is a marker: if it is still there after both maps, neither wrote. The values lie
        // just past the last listed code and on both sides of the sign bit.
        std::uint8_t code = 0x77;
        convert_a::MapCode509(value, code);
        convert_a::MapCode475(value, code);
        EXPECT_EQ(code, 0x77) << int{value};
        EntryA2 entry{};
        // MapCode476 takes the whole entry because it can change Code475 as well, so each field
        // gets its own marker.
        entry.Code475 = 0x66;
        entry.Code476 = 0x77;
        convert_a::MapCode476(value, entry);
        EXPECT_EQ(entry.Code475, 0x66) << int{value};
        EXPECT_EQ(entry.Code476, 0x77) << int{value};
    }
    for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{14}, std::uint8_t{255}}) {
        // The second argument is what comes back when the code falls in no range: 0 and 2 lie
        // below the first range, 14 above the last.
        EXPECT_EQ(records::DerivedCode481(value, 0x77), 0x77) << int{value};
    }
}

// The derivation's ranges at every edge: 3..5 give 0, 6..7 give 1, 8..11
// give 2, 12..13 give 3.
TEST(CodeMaps, Code481DerivationRangesAtTheirEdges) {
    const struct {
        std::uint8_t Code509;
        std::uint8_t Code481;
    } cases[] = {{3, 0}, {5, 0}, {6, 1}, {7, 1}, {8, 2}, {9, 2}, {11, 2}, {12, 3}, {13, 3}};
    for (const auto& c : cases) {
        // The fallback 0x77 lies outside 0..3, so a code that missed its range could not pass for
        // a derived one.
        EXPECT_EQ(records::DerivedCode481(c.Code509, 0x77), c.Code481) << int{c.Code509};
    }
}

// A source whose every byte differs from its neighbours', with texts at full
// length and codes that pass through unchanged, copies to the right places.
TEST_F(ConvertA, CopiesEveryFieldToItsPlace) {
    auto* raw = reinterpret_cast<std::uint8_t*>(source.get());
    // Gives 7, 38, 69 and so on. As 251 is prime, the pattern repeats only after 251 bytes, and a
    // field copied from a place a few bytes off shows.
    for (std::size_t i = 0; i < records::StoredRecordSize; ++i) raw[i] = static_cast<std::uint8_t>((i * 31 + 7) % 251);
    // The pattern's own bytes would be lengths and codes that the conversion changes or stops on.
    // Full lengths let every character be copied. Code509 = 0 stays 0 and lies in no range, so
    // Code481 keeps its 2, and the other codes set here map to themselves.
    source->Top.Text6.Length = 12;
    source->Top.Text21.Length = 60;
    for (int i = 1; i <= 5; ++i) {
        records::SourceEntry1& e1 = source->FirstTable[i];
        e1.Head.Text2.Length = 60;
        e1.Head.Code509 = 0;
        records::SourceEntry2& e2 = source->SecondTable[i];
        for (int k = 1; k <= 5; ++k) e2.Texts0[k].Length = 85;
        e2.Code471 = 1;
        e2.Code475 = 3;
        e2.Code476 = 4;
        e2.Code481 = 2;
    }
    // Any 0xEE found after the conversion marks a byte that it did not write.
    std::memset(target.get(), 0xEE, sizeof(PlayerRecordA));

    Convert();

    EXPECT_EQ(Slice(target.get(), 0, 103), Slice(source.get(), 0, 103));
    EXPECT_EQ(Slice(target.get(), 103, 5), Filled(5, 0));  // Bytes103
    EXPECT_EQ(Slice(target.get(), 108, 75), Slice(source.get(), 108, 75));
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const void* t1 = &target->FirstTable[i];
        const void* s1 = &source->FirstTable[i];
        // The entries agree up to byte 511. The source's two bytes at 511 and 512 are dropped, so
        // its four bytes from 513 land at 511, and the target's last two are set to zero.
        EXPECT_EQ(Slice(t1, 0, 511), Slice(s1, 0, 511));
        EXPECT_EQ(Slice(t1, 511, 4), Slice(s1, 513, 4));  // Value513
        EXPECT_EQ(Slice(t1, 515, 2), Filled(2, 0));       // Value515
        const void* t2 = &target->SecondTable[i];
        const void* s2 = &source->SecondTable[i];
        EXPECT_EQ(Slice(t2, 0, 482), Slice(s2, 0, 482));
        EXPECT_EQ(Slice(t2, 482, 130), Filled(130, 0));
    }
    // Never written: what the target held stays.
    EXPECT_EQ(Slice(target.get(), 5828, 12825), Filled(12825, 0xEE));
    // The table starts 20 bytes earlier in the target, at 5828 + 12825 = 18653, right behind the
    // untouched area. Five elements are copied; the rest keep the marker.
    EXPECT_EQ(Slice(target.get(), 18653, 5), Slice(source.get(), 18673, 5));  // LastTable 1..5
    EXPECT_EQ(Slice(target.get(), 18658, 20), Filled(20, 0xEE));              // LastTable 6..25
}

TEST_F(ConvertA, Code509IsRenumberedAndUnlistedValuesKeepTheDefault) {
    struct Case {
        std::uint8_t Source;
        std::uint8_t Target;
    };
    // Codes from 12 on are not listed and end as the default 1, the same result that source 1
    // gives by the map. The target has numbers that no source code reaches, such as 9 and 11, so
    // later codes move up.
    const Case cases[] = {
        {0, 0},  {1, 1},  {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},
        {8, 10}, {9, 12}, {10, 13}, {11, 2},  {12, 1},  {127, 1}, {128, 1}, {255, 1},
    };
    for (const Case& c : cases) {
        // Filling the target again shows that the default is written by each conversion and is not
        // left from the case before.
        std::memset(target.get(), 0xEE, sizeof(PlayerRecordA));
        for (int i = 1; i <= 5; ++i) source->FirstTable[i].Head.Code509 = c.Source;
        Convert();
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(target->FirstTable[i].Head.Code509, c.Target) << "source " << int{c.Source} << ", entry " << i;
    }
}

TEST_F(ConvertA, Code475IsRenumberedAndUnlistedValuesKeepZero) {
    struct Case {
        std::uint8_t Source;
        std::uint8_t Target;
    };
    // Up to 17 the tested codes keep their number; 18 becomes 19 and 31 becomes 32. That leaves 18
    // free in the target, where a source Code476 of 22 puts it.
    const Case cases[] = {{0, 0}, {5, 5}, {17, 17}, {18, 19}, {31, 32}, {32, 0}, {127, 0}, {255, 0}};
    for (const Case& c : cases) {
        std::memset(target.get(), 0xEE, sizeof(PlayerRecordA));
        for (int i = 1; i <= 5; ++i) source->SecondTable[i].Code475 = c.Source;
        Convert();
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(target->SecondTable[i].Code475, c.Target) << "source " << int{c.Source} << ", entry " << i;
    }
}

// Source Code476 = 22 is stored as Code475 = 18 with Code476 = 0, whatever Code475 was. With 31/22
// the map for Code475 alone would give 32, so the override has to come after it.
TEST_F(ConvertA, Code476IsRenumberedAnd22OverridesCode475) {
    struct Case {
        std::uint8_t Source475;
        std::uint8_t Source476;
        std::uint8_t Target475;
        std::uint8_t Target476;
    };
    const Case cases[] = {
        {5, 0, 5, 0},    {5, 21, 5, 21},  {18, 21, 19, 21}, {5, 22, 18, 0},
        {31, 22, 18, 0}, {255, 22, 18, 0}, {5, 23, 5, 0},   {5, 255, 5, 0},
    };
    for (const Case& c : cases) {
        std::memset(target.get(), 0xEE, sizeof(PlayerRecordA));
        for (int i = 1; i <= 5; ++i) {
            source->SecondTable[i].Code475 = c.Source475;
            source->SecondTable[i].Code476 = c.Source476;
        }
        Convert();
        for (int i = 1; i <= 5; ++i) {
            const std::string where = "source " + std::to_string(c.Source475) + "/" + std::to_string(c.Source476) +
                                      ", entry " + std::to_string(i);
            EXPECT_EQ(target->SecondTable[i].Code475, c.Target475) << where;
            EXPECT_EQ(target->SecondTable[i].Code476, c.Target476) << where;
        }
    }
}

// Source 2 becomes 3, which lies in 3..5 and gives 0, although the source's Code481 is 2. Source
// 11 becomes 2, which lies in no range, so Code481 keeps its 1; derived from the raw 11 it would
// have been 2.
TEST_F(ConvertA, Code481IsDerivedFromTheRenumberedCode509) {
    struct Case {
        std::uint8_t Source509;  // re-numbered value in the comment
        std::uint8_t Source481;
        std::uint8_t Target481;
    };
    const Case cases[] = {
        {0, 3, 3},  // 0
        {1, 1, 1},  // 1
        {11, 1, 1}, // 2
        {2, 2, 0},  // 3
        {4, 2, 0},  // 5
        {5, 0, 1},  // 6
        {6, 0, 1},  // 7
        {7, 0, 2},  // 8
        {8, 0, 2},  // 10
        {9, 1, 3},  // 12
        {10, 0, 3}, // 13
        {12, 2, 2}, // unlisted: default 1
        {255, 0, 0},
    };
    // In each row where a range applies, the source's Code481 differs from the derived value, so a
    // plain copy would fail.
    for (const Case& c : cases) {
        for (int i = 1; i <= 5; ++i) {
            source->FirstTable[i].Head.Code509 = c.Source509;
            source->SecondTable[i].Code481 = c.Source481;
        }
        Convert();
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(target->SecondTable[i].Code481, c.Target481)
                << "source Code509 " << int{c.Source509} << ", entry " << i;
    }
}

TEST_F(ConvertA, Code481DerivationUsesTheFirstTableEntryWithTheSameIndex) {
    for (int i = 1; i <= 5; ++i) source->SecondTable[i].Code481 = 1;
    // 9 becomes 12 and gives 3, while 3 becomes 4 and gives 0. Entries 1, 3 and 5 have Code509 = 0
    // and keep their 1, so an index off by one shows in the expected row.
    source->FirstTable[2].Head.Code509 = 9;  // becomes 12
    source->FirstTable[4].Head.Code509 = 3;  // becomes 4
    Convert();
    const std::uint8_t expected[] = {1, 3, 1, 0, 1};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(target->SecondTable[i].Code481, expected[i - 1]) << "entry " << i;
}

// The two codes run in opposite directions, 0 with 3, 1 with 2 and so on, so fields that were
// exchanged would show. Code509 stays 0, which keeps the derivation from touching Code481.
TEST_F(ConvertA, RangeCheckedCodesPassZeroToThree) {
    for (std::uint8_t value = 0; value <= 3; ++value) {
        for (int i = 1; i <= 5; ++i) {
            source->SecondTable[i].Code471 = value;
            source->SecondTable[i].Code481 = static_cast<std::uint8_t>(3 - value);
        }
        Convert();
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(target->SecondTable[i].Code471, value) << "entry " << i;
            EXPECT_EQ(target->SecondTable[i].Code481, 3 - value) << "entry " << i;
        }
    }
    EXPECT_EQ(host.Console, "");
}

TEST_F(ConvertA, RangeCheckedCodesOutsideZeroToThreeStopWithError201) {
    struct Case {
        bool Is471;
        int Entry;
        std::uint8_t Value;
        const char* Line;
    };
    // The message shows the byte as a signed number: 127 stays 127, 128 becomes -128 and 255
    // becomes -1.
    const Case cases[] = {
        {true, 2, 4, "Runtime error 201 at record 3, SecondTable[2].Code471 = 4 outside 0..3.\r\n"},
        {true, 5, 127, "Runtime error 201 at record 3, SecondTable[5].Code471 = 127 outside 0..3.\r\n"},
        {true, 1, 255, "Runtime error 201 at record 3, SecondTable[1].Code471 = -1 outside 0..3.\r\n"},
        {false, 2, 4, "Runtime error 201 at record 3, SecondTable[2].Code481 = 4 outside 0..3.\r\n"},
        {false, 4, 127, "Runtime error 201 at record 3, SecondTable[4].Code481 = 127 outside 0..3.\r\n"},
        {false, 3, 255, "Runtime error 201 at record 3, SecondTable[3].Code481 = -1 outside 0..3.\r\n"},
        {false, 1, 128, "Runtime error 201 at record 3, SecondTable[1].Code481 = -128 outside 0..3.\r\n"},
    };
    for (const Case& c : cases) {
        // Clears the bad value of the case before, which could otherwise stop the conversion first
        // and be named in the message.
        for (int i = 1; i <= 5; ++i) {
            source->SecondTable[i].Code471 = 0;
            source->SecondTable[i].Code481 = 0;
        }
        if (c.Is471) source->SecondTable[c.Entry].Code471 = c.Value;
        else source->SecondTable[c.Entry].Code481 = c.Value;
        host.Console.clear();
        // This text is what stands between "at" and the field's name in the expected line.
        platform::SetErrorContext("record 3");
        // Under the test host, the end of the program arrives as a ProgramExit exception. If
        // Convert returns instead, the next line records the failure.
        try {
            Convert();
            ADD_FAILURE() << "accepted: " << c.Line;
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.Status, 201) << c.Line;
        }
        EXPECT_EQ(host.Console, c.Line);
    }
}

TEST_F(ConvertA, TextLengthsAreClippedToCapacity) {
    // Writes letters over the full capacity and sets no length, so the clipped text has known
    // characters up to its last place.
    auto fill = [](std::uint8_t* chars, std::size_t count, char first) {
        for (std::size_t k = 0; k < count; ++k) chars[k] = static_cast<std::uint8_t>(first + static_cast<char>(k % 26));
    };
    fill(source->Top.Text6.Chars, 12, 'a');
    source->Top.Text6.Length = 200;
    fill(source->Top.Text21.Chars, 60, 'A');
    source->Top.Text21.Length = 200;
    fill(source->FirstTable[3].Head.Text2.Chars, 60, 'b');
    source->FirstTable[3].Head.Text2.Length = 255;
    fill(source->SecondTable[5].Texts0[5].Chars, 85, 'c');
    // One more than the capacity of 85, the smallest length that has to be clipped; the others lie
    // far beyond theirs.
    source->SecondTable[5].Texts0[5].Length = 86;

    Convert();

    EXPECT_EQ(target->Top.Text6.Length, 12);
    // The source still holds length 200, so the two are equal only because View() also stops at
    // the capacity.
    EXPECT_EQ(target->Top.Text6.View(), source->Top.Text6.View());
    EXPECT_EQ(target->Top.Text21.Length, 60);
    EXPECT_EQ(target->Top.Text21.View(), source->Top.Text21.View());
    EXPECT_EQ(target->FirstTable[3].Head.Text2.Length, 60);
    EXPECT_EQ(target->FirstTable[3].Head.Text2.View(), source->FirstTable[3].Head.Text2.View());
    EXPECT_EQ(target->SecondTable[5].Texts0[5].Length, 85);
    EXPECT_EQ(target->SecondTable[5].Texts0[5].View(), source->SecondTable[5].Texts0[5].View());
    // The byte after Text6's characters is Value19, copied from the source, not text.
    EXPECT_EQ(target->Top.Value19.Get(), source->Top.Value19.Get());
}

TEST_F(ConvertA, TopLevelTextsKeepEarlierCharactersAndEntryTextsGetZeros) {
    // Writes the length and that many characters; what follows them in the text stays as it was.
    auto set = [](auto& text, const std::string& s) {
        text.Length = static_cast<std::uint8_t>(s.size());
        std::memcpy(text.Chars, s.data(), s.size());
    };
    set(source->Top.Text6, "ABCDEFGHIJKL");
    set(source->Top.Text21, "The quick brown fox");
    set(source->FirstTable[1].Head.Text2, "long entry text");
    set(source->SecondTable[2].Texts0[4], "another long text");
    // Leaves the long texts in the target, which is kept while the source is replaced by an empty
    // record.
    Convert();

    // The next record: short texts, nothing left over in the source's own bytes.
    source = std::make_unique<SourcePlayerRecord>();
    set(source->Top.Text6, "xy");
    set(source->Top.Text21, "abc");
    set(source->FirstTable[1].Head.Text2, "e");
    set(source->SecondTable[2].Texts0[4], "t");
    Convert();

    EXPECT_EQ(target->Top.Text6.View(), "xy");
    // Starts behind the length byte. "xy" replaces A and B, and CDEFGHIJKL stays from the record
    // before, so a top-level text is written just as far as its length.
    EXPECT_EQ(Slice(&target->Top.Text6, 1, 12), Slice("xyCDEFGHIJKL", 0, 12));  // target bytes 7..18
    EXPECT_EQ(target->Top.Text21.View(), "abc");
    // Offset 4 is the length byte plus the three characters of "abc", which took the place of
    // "The".
    EXPECT_EQ(Slice(&target->Top.Text21, 4, 16), Slice(" quick brown fox", 0, 16));
    EXPECT_EQ(target->FirstTable[1].Head.Text2.View(), "e");
    // An entry's text has no remains: behind the length byte and the one character, all 59 others
    // are zero, although the record before had a longer text there.
    EXPECT_EQ(Slice(&target->FirstTable[1].Head.Text2, 2, 59), Filled(59, 0));
    EXPECT_EQ(target->SecondTable[2].Texts0[4].View(), "t");
    EXPECT_EQ(Slice(&target->SecondTable[2].Texts0[4], 2, 84), Filled(84, 0));
}

TEST_F(ConvertA, AreasThatAreNotCarriedOverHoldZerosWhateverTheSourceHolds) {
    // Every byte of the type, LastTable 16..25 past the stored record included.
    std::memset(source.get(), 0xA5, sizeof(SourcePlayerRecord));
    // 0xA5 lies outside 0..3 and would stop the conversion with error 201. The other codes may
    // keep it: they are unlisted and fall back to their defaults, and text lengths are clipped.
    for (int i = 1; i <= 5; ++i) {
        source->SecondTable[i].Code471 = 2;
        source->SecondTable[i].Code481 = 2;
    }
    Convert();

    EXPECT_EQ(Slice(target.get(), offsetof(records::RecordTop, Bytes103), 5), Filled(5, 0));
    // The conversion does not write this area, so these zeros are the ones the target started
    // with; the same holds for LastTable 6..25 below. Bytes103, Value515 and the entries' last 130
    // bytes are set to zero by the conversion itself.
    EXPECT_EQ(Slice(target.get(), offsetof(PlayerRecordA, UntouchedArea), 12825), Filled(12825, 0));
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(Slice(&target->SecondTable[i], 482, 130), Filled(130, 0)) << "entry " << i;
        EXPECT_EQ(target->FirstTable[i].Value515.Get(), 0) << "entry " << i;
    }
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(target->LastTable[k], 0xA5) << "LastTable " << k;
    for (int k = 6; k <= 25; ++k) EXPECT_EQ(target->LastTable[k], 0) << "LastTable " << k;
}

}  // namespace
