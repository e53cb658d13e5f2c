#include "convert_b/convert_b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "layout/le_int.h"
#include "platform/runtime.h"
#include "test_host.h"

namespace {

using records::PlayerRecordB;
using records::SourcePlayerRecord;
using ByteImage = std::vector<std::uint8_t>;

constexpr std::size_t TargetSize = sizeof(PlayerRecordB);

// Offsets in the source image: entry k of the first and of the second table.
constexpr std::size_t S1(int k, std::size_t at) { return 183 + static_cast<std::size_t>(k - 1) * 521 + at; }
constexpr std::size_t S2(int k, std::size_t at) { return 2788 + static_cast<std::size_t>(k - 1) * 612 + at; }
// Offsets in the target image.
constexpr std::size_t T1(int k, std::size_t at) { return 183 + static_cast<std::size_t>(k - 1) * 521 + at; }
constexpr std::size_t T2(int k, std::size_t at) { return 2788 + static_cast<std::size_t>(k - 1) * 610 + at; }

std::uint8_t* Raw(SourcePlayerRecord& record) { return reinterpret_cast<std::uint8_t*>(&record); }
const std::uint8_t* Raw(const PlayerRecordB& record) { return reinterpret_cast<const std::uint8_t*>(&record); }
std::uint8_t* Raw(PlayerRecordB& record) { return reinterpret_cast<std::uint8_t*>(&record); }
ByteImage ImageOf(const PlayerRecordB& record) { return {Raw(record), Raw(record) + TargetSize}; }

std::uint8_t RandomByte(std::mt19937& rng) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
}

// Puts codes inside their ranges into every entry of the source.
void SetValidCodes(SourcePlayerRecord& source, std::mt19937& rng) {
    auto pick = [&rng](int hi) { return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, hi)(rng)); };
    for (int k = 1; k <= 5; ++k) {
        source.FirstTable[k].Head.Code509 = pick(13);
        source.SecondTable[k].Code475 = pick(32);
        source.SecondTable[k].Code476 = pick(21);
        source.SecondTable[k].Code471 = pick(3);
        source.SecondTable[k].Code481 = pick(3);
    }
}

// Random bytes in every byte of the type, unread areas and text tails
// included, text lengths up to 255; only the codes are valid.
std::unique_ptr<SourcePlayerRecord> GarbageSource(std::mt19937& rng) {
    auto source = std::make_unique<SourcePlayerRecord>();
    for (std::size_t i = 0; i < sizeof(SourcePlayerRecord); ++i) Raw(*source)[i] = RandomByte(rng);
    SetValidCodes(*source, rng);
    return source;
}

// Every byte 0xFF except the codes, which sit at the top of their ranges.
std::unique_ptr<SourcePlayerRecord> SaturatedSource() {
    auto source = std::make_unique<SourcePlayerRecord>();
    std::memset(Raw(*source), 0xFF, records::SourceStoredSize);
    for (int k = 1; k <= 5; ++k) {
        source->FirstTable[k].Head.Code509 = 13;
        source->SecondTable[k].Code475 = 32;
        source->SecondTable[k].Code476 = 21;
        source->SecondTable[k].Code471 = 3;
        source->SecondTable[k].Code481 = 3;
    }
    return source;
}

// Random stored bytes with short texts (0..5 characters).
std::unique_ptr<SourcePlayerRecord> ShortTextSource(std::mt19937& rng) {
    auto source = std::make_unique<SourcePlayerRecord>();
    for (std::size_t i = 0; i < records::SourceStoredSize; ++i) Raw(*source)[i] = RandomByte(rng);
    SetValidCodes(*source, rng);
    auto shortLength = [&rng] { return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 5)(rng)); };
    source->Top.Text6.Length = shortLength();
    source->Top.Text21.Length = shortLength();
    for (int k = 1; k <= 5; ++k) {
        source->FirstTable[k].Head.Text2.Length = shortLength();
        for (int t = 1; t <= 5; ++t) source->SecondTable[k].Texts0[t].Length = shortLength();
    }
    return source;
}

// The record conversion B must produce, worked out by byte offsets from the
// source image and the target image before the call.
ByteImage ExpectedImage(const SourcePlayerRecord& record, ByteImage out) {
    const auto* src = reinterpret_cast<const std::uint8_t*>(&record);
    auto copy = [&](std::size_t to, std::size_t from, std::size_t count) {
        std::copy(src + from, src + from + count, out.begin() + static_cast<std::ptrdiff_t>(to));
    };
    auto zero = [&](std::size_t to, std::size_t count) {
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(to), count, std::uint8_t{0});
    };
    auto text = [&](std::size_t to, std::size_t from, std::size_t capacity, bool zeroTail) {
        const std::size_t length = std::min<std::size_t>(src[from], capacity);
        out[to] = static_cast<std::uint8_t>(length);
        copy(to + 1, from + 1, length);
        if (zeroTail) zero(to + 1 + length, capacity - length);
    };

    copy(0, 0, 6);
    text(6, 6, 12, false);
    copy(19, 19, 2);
    text(21, 21, 60, false);
    copy(82, 82, 21);
    zero(103, 5);
    copy(108, 108, 75);
    copy(18664, 18673, 5);
    for (int k = 1; k <= 5; ++k) {
        copy(T1(k, 0), S1(k, 0), 2);
        text(T1(k, 2), S1(k, 2), 60, true);
        copy(T1(k, 63), S1(k, 63), 511 - 63);
        copy(T1(k, 511), S1(k, 513), 4);
        out[T1(k, 515)] = src[S2(k, 475)];
        out[T1(k, 516)] = src[S2(k, 476)];
        zero(T1(k, 517), 4);
    }
    for (int k = 1; k <= 5; ++k) {
        for (std::size_t t = 0; t < 5; ++t) text(T2(k, 86 * t), S2(k, 86 * t), 85, true);
        copy(T2(k, 430), S2(k, 430), 475 - 430);
        copy(T2(k, 475), S2(k, 477), 4);
        const std::uint8_t v = out[T1(k, 509)];
        std::uint8_t code481 = src[S2(k, 481)];
        if (v >= 3 && v <= 5) code481 = 0;
        if (v >= 6 && v <= 7) code481 = 1;
        if (v >= 8 && v <= 11) code481 = 2;
        if (v >= 12 && v <= 13) code481 = 3;
        out[T2(k, 479)] = code481;
        zero(T2(k, 480), 130);
    }
    return out;
}

template <int N>
void ExpectZeroTail(const layout::Text<N>& text, const std::string& what) {
    ASSERT_LE(text.Length, N) << what;
    for (int i = text.Length; i < N; ++i) EXPECT_EQ(text.Chars[i], 0) << what << " character " << i + 1;
}

void ExpectInRange(std::uint8_t code, int hi, const std::string& what) {
    const int value = layout::SignedByte(code);
    EXPECT_GE(value, 0) << what;
    EXPECT_LE(value, hi) << what;
}

// What every record written by conversion B satisfies.
void ExpectInvariants(const PlayerRecordB& r) {
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.Top.Bytes103[i], 0) << "Bytes103[" << i << "]";
    for (std::size_t i = 0; i < sizeof r.UntouchedArea; ++i) ASSERT_EQ(r.UntouchedArea[i], 0) << "UntouchedArea +" << i;
    for (int i = 6; i <= 24; ++i) EXPECT_EQ(r.LastTable[i], 0) << "LastTable[" << i << "]";
    for (int k = 1; k <= 5; ++k) {
        const std::string first = "FirstTable[" + std::to_string(k) + "]";
        const std::string second = "SecondTable[" + std::to_string(k) + "]";
        ExpectInRange(r.FirstTable[k].Head.Code509, 13, first + ".Code509");
        ExpectInRange(r.FirstTable[k].Code475, 32, first + ".Code475");
        ExpectInRange(r.FirstTable[k].Code476, 21, first + ".Code476");
        ExpectInRange(r.SecondTable[k].Code471, 3, second + ".Code471");
        ExpectInRange(r.SecondTable[k].Code481, 3, second + ".Code481");
        EXPECT_EQ(r.FirstTable[k].Value517.Get(), 0u) << first;
        const auto* entry = reinterpret_cast<const std::uint8_t*>(&r.SecondTable[k]);
        for (std::size_t i = 480; i < 610; ++i) EXPECT_EQ(entry[i], 0) << second << " +" << i;
        ExpectZeroTail(r.FirstTable[k].Head.Text2, first + ".Text2");
        for (int t = 1; t <= 5; ++t) ExpectZeroTail(r.SecondTable[k].Texts0[t], second + ".Texts0");
    }
}

class ConvertB : public ::testing::Test {
protected:
    // Converts; a stop comes back as its exit status, 0 when the call returned.
    int Convert(const SourcePlayerRecord& source, PlayerRecordB& into) {
        try {
            convert_b::ConvertPlayerRecord(source, into);
        } catch (const testing_support::ProgramExit& exit) {
            return exit.Status;
        }
        return 0;
    }

    testing_support::TestHost host;
    testing_support::ScopedHost scoped{host};
    std::mt19937 rng{20240611u};
    std::unique_ptr<PlayerRecordB> target = std::make_unique<PlayerRecordB>();
};

// A run of varied records into one target: each result is the expected image
// given what the target held before, and keeps the invariants.
TEST_F(ConvertB, VariedRecordsGiveTheExpectedImages) {
    std::vector<std::pair<const char*, std::unique_ptr<SourcePlayerRecord>>> sources;
    sources.emplace_back("garbage in every byte", GarbageSource(rng));
    sources.emplace_back("every byte 0xFF, codes at their maxima", SaturatedSource());
    sources.emplace_back("short texts", ShortTextSource(rng));
    sources.emplace_back("second garbage record", GarbageSource(rng));
    sources.emplace_back("all zero", std::make_unique<SourcePlayerRecord>());
    for (const auto& [what, source] : sources) {
        SCOPED_TRACE(what);
        const ByteImage expected = ExpectedImage(*source, ImageOf(*target));
        ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
        const ByteImage actual = ImageOf(*target);
        for (std::size_t i = 0; i < TargetSize; ++i) ASSERT_EQ(actual[i], expected[i]) << "at " << i;
        ExpectInvariants(*target);
    }
}

// Bytes the conversion does not write keep what the target held.
TEST_F(ConvertB, LeavesTheTargetUncleared) {
    std::memset(Raw(*target), 0x5A, TargetSize);
    auto source = ShortTextSource(rng);
    const ByteImage expected = ExpectedImage(*source, ImageOf(*target));
    ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
    EXPECT_EQ(ImageOf(*target), expected);
    EXPECT_EQ(target->UntouchedArea[0], 0x5A);
    EXPECT_EQ(target->UntouchedArea[12825], 0x5A);
    EXPECT_EQ(target->LastTable[6], 0x5A);
    EXPECT_EQ(target->LastTable[24], 0x5A);
    EXPECT_EQ(target->Top.Text6.Chars[11], 0x5A);
}

// Two sources that differ only in bytes the conversion never reads give the
// same record.
TEST_F(ConvertB, UnreadSourceBytesHaveNoEffect) {
    auto tidy = ShortTextSource(rng);
    auto noisy = std::make_unique<SourcePlayerRecord>(*tidy);
    auto scramble = [this](std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ (RandomByte(rng) | 1));
    };
    for (int i = 1; i <= 5; ++i) noisy->Top.Bytes103[i] = static_cast<std::uint8_t>(tidy->Top.Bytes103[i] ^ 0xFF);
    scramble(noisy->UntouchedArea, sizeof noisy->UntouchedArea);
    for (int i = 6; i <= 25; ++i) noisy->LastTable[i] = static_cast<std::uint8_t>(tidy->LastTable[i] ^ 0xFF);
    scramble(noisy->Top.Text6.Chars + noisy->Top.Text6.Length, 12 - noisy->Top.Text6.Length);
    scramble(noisy->Top.Text21.Chars + noisy->Top.Text21.Length, 60 - noisy->Top.Text21.Length);
    for (int k = 1; k <= 5; ++k) {
        auto& first = noisy->FirstTable[k];
        scramble(first.Unread511, sizeof first.Unread511);
        scramble(first.Unread517, sizeof first.Unread517);
        scramble(first.Head.Text2.Chars + first.Head.Text2.Length, 60 - first.Head.Text2.Length);
        auto& second = noisy->SecondTable[k];
        scramble(second.Unread482, sizeof second.Unread482);
        for (int t = 1; t <= 5; ++t)
            scramble(second.Texts0[t].Chars + second.Texts0[t].Length, 85 - second.Texts0[t].Length);
    }
    ASSERT_NE(std::memcmp(tidy.get(), noisy.get(), sizeof(SourcePlayerRecord)), 0);

    auto other = std::make_unique<PlayerRecordB>();
    ASSERT_EQ(Convert(*tidy, *target), 0) << host.Console;
    ASSERT_EQ(Convert(*noisy, *other), 0) << host.Console;
    EXPECT_EQ(ImageOf(*target), ImageOf(*other));
}

// An all-zero first record: every byte zero but RecordIndex, which keeps the
// source's value until the run stamps the record number.
TEST_F(ConvertB, AllZeroFirstRecordIsZeroButRecordIndex) {
    auto source = std::make_unique<SourcePlayerRecord>();
    source->Top.RecordIndex.Set(0x1234);
    ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
    const std::uint8_t* image = Raw(*target);
    EXPECT_EQ(image[0], 0x34);
    EXPECT_EQ(image[1], 0x12);
    for (std::size_t i = 2; i < TargetSize; ++i) ASSERT_EQ(image[i], 0) << "at " << i;
}

// The top-level texts keep the previous record's characters past the new
// length; the entry texts are cleared by the initialisers.
TEST_F(ConvertB, StaleCharactersStayOnlyInTopLevelTexts) {
    auto setText = [](auto& text, const char* chars) {
        text.Length = static_cast<std::uint8_t>(std::strlen(chars));
        std::memcpy(text.Chars, chars, std::strlen(chars));
    };
    auto first = std::make_unique<SourcePlayerRecord>();
    setText(first->Top.Text6, "ABCDEFGHIJ");
    setText(first->Top.Text21, "abcdefghijklmnopqrst");
    setText(first->FirstTable[2].Head.Text2, "ABCDEFGHIJ");
    setText(first->SecondTable[4].Texts0[3], "ABCDEFGHIJ");
    auto second = std::make_unique<SourcePlayerRecord>();
    setText(second->Top.Text6, "xyz");
    setText(second->Top.Text21, "XY");
    setText(second->FirstTable[2].Head.Text2, "xyz");
    setText(second->SecondTable[4].Texts0[3], "xyz");

    ASSERT_EQ(Convert(*first, *target), 0) << host.Console;
    ASSERT_EQ(Convert(*second, *target), 0) << host.Console;

    EXPECT_EQ(target->Top.Text6.Length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->Top.Text6.Chars), 12), std::string("xyzDEFGHIJ\0\0", 12));
    EXPECT_EQ(target->Top.Text21.Length, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->Top.Text21.Chars), 20), "XYcdefghijklmnopqrst");
    EXPECT_EQ(target->FirstTable[2].Head.Text2.Length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->FirstTable[2].Head.Text2.Chars), 10),
              std::string("xyz\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->SecondTable[4].Texts0[3].Chars), 10),
              std::string("xyz\0\0\0\0\0\0\0", 10));
}

struct ClipCase {
    const char* What;
    std::size_t SourceOffset;
    std::size_t TargetOffset;
    std::size_t Capacity;
};

// A length byte above the capacity becomes the capacity; the first
// capacity characters are copied.
TEST_F(ConvertB, OverlongTextsAreClippedToCapacity) {
    const ClipCase cases[] = {
        {"Text6", 6, 6, 12},
        {"Text21", 21, 21, 60},
        {"FirstTable[2].Text2", S1(2, 2), T1(2, 2), 60},
        {"SecondTable[4].Texts0[5]", S2(4, 4 * 86), T2(4, 4 * 86), 85},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto source = GarbageSource(rng);
        Raw(*source)[c.SourceOffset] = 200;
        ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
        const std::uint8_t* out = Raw(*target);
        EXPECT_EQ(out[c.TargetOffset], c.Capacity);
        for (std::size_t i = 1; i <= c.Capacity; ++i)
            ASSERT_EQ(out[c.TargetOffset + i], Raw(*source)[c.SourceOffset + i]) << "character " << i;
    }
}

struct Replacement {
    int Low, High, Code481;
};

// Code481 of a second-table entry follows the Code509 of the first-table
// entry with the same index; for Code509 0..2 the source's value stays.
TEST_F(ConvertB, Code481IsReplacedFromTheSameIndexCode509) {
    const Replacement replacements[] = {{3, 5, 0}, {6, 7, 1}, {8, 11, 2}, {12, 13, 3}};
    auto source = std::make_unique<SourcePlayerRecord>();
    for (int k = 1; k <= 5; ++k) {
        for (int code509 = 0; code509 <= 13; ++code509) {
            for (int code481 = 0; code481 <= 3; ++code481) {
                for (int j = 1; j <= 5; ++j) {
                    source->FirstTable[j].Head.Code509 = 0;
                    source->SecondTable[j].Code481 = 1;
                }
                source->FirstTable[k].Head.Code509 = static_cast<std::uint8_t>(code509);
                source->SecondTable[k].Code481 = static_cast<std::uint8_t>(code481);
                int expected = code481;
                for (const Replacement& r : replacements)
                    if (code509 >= r.Low && code509 <= r.High) expected = r.Code481;

                ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
                for (int j = 1; j <= 5; ++j)
                    ASSERT_EQ(Raw(*target)[T2(j, 479)], j == k ? expected : 1)
                        << "entry " << k << ", Code509 " << code509 << ", Code481 " << code481 << ", at entry " << j;
            }
        }
    }
}

struct AcceptCase {
    const char* What;
    std::size_t SourceOffset;
    std::uint8_t Value;
    std::size_t TargetOffset;
};

// The top of each range is accepted and lands in its place.
TEST_F(ConvertB, CodesAtTheTopOfTheirRangesAreAccepted) {
    const AcceptCase cases[] = {
        {"Code475 32", S2(2, 475), 32, T1(2, 515)},
        {"Code476 21", S2(2, 476), 21, T1(2, 516)},
        {"Code475 32 in entry 5", S2(5, 475), 32, T1(5, 515)},
        {"Code476 21 in entry 5", S2(5, 476), 21, T1(5, 516)},
        {"Code509 13", S1(3, 509), 13, T1(3, 509)},
        {"Code471 3", S2(4, 471), 3, T2(4, 471)},
        {"Code481 3", S2(1, 481), 3, T2(1, 479)},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto source = std::make_unique<SourcePlayerRecord>();
        Raw(*source)[c.SourceOffset] = c.Value;
        ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
        EXPECT_EQ(Raw(*target)[c.TargetOffset], c.Value);
        EXPECT_EQ(host.Console, "");
    }
}

struct StopCase {
    const char* What;
    std::vector<std::pair<std::size_t, std::uint8_t>> Bytes;  // source offset, value
    const char* Line;
};

// A code outside its range stops with run-time error 201 naming the first
// failing field in the order the entries are filled.
TEST_F(ConvertB, CodesOutsideTheirRangesStop) {
    const StopCase cases[] = {
        {"Code475 33", {{S2(2, 475), 33}}, "SecondTable[2].Code475 = 33 outside 0..32"},
        {"Code475 255", {{S2(2, 475), 255}}, "SecondTable[2].Code475 = -1 outside 0..32"},
        {"Code476 22", {{S2(2, 476), 22}}, "SecondTable[2].Code476 = 22 outside 0..21"},
        {"Code476 128", {{S2(5, 476), 128}}, "SecondTable[5].Code476 = -128 outside 0..21"},
        {"Code509 14", {{S1(2, 509), 14}}, "FirstTable[2].Code509 = 14 outside 0..13"},
        {"Code509 255", {{S1(2, 509), 255}}, "FirstTable[2].Code509 = -1 outside 0..13"},
        {"Code471 4", {{S2(3, 471), 4}}, "SecondTable[3].Code471 = 4 outside 0..3"},
        {"Code471 255", {{S2(1, 471), 255}}, "SecondTable[1].Code471 = -1 outside 0..3"},
        {"Code481 4", {{S2(4, 481), 4}}, "SecondTable[4].Code481 = 4 outside 0..3"},
        {"Code481 255", {{S2(4, 481), 255}}, "SecondTable[4].Code481 = -1 outside 0..3"},
        {"Code481 4 checked before its replacement", {{S1(2, 509), 3}, {S2(2, 481), 4}},
         "SecondTable[2].Code481 = 4 outside 0..3"},
        {"Code509 before Code475 of the same entry", {{S1(3, 509), 14}, {S2(3, 475), 33}},
         "FirstTable[3].Code509 = 14 outside 0..13"},
        {"Code475 before Code476 of the same entry", {{S2(4, 476), 22}, {S2(4, 475), 33}},
         "SecondTable[4].Code475 = 33 outside 0..32"},
        {"entry 1 before entry 2", {{S2(1, 476), 22}, {S1(2, 509), 14}}, "SecondTable[1].Code476 = 22 outside 0..21"},
        {"first table before second table", {{S2(1, 471), 4}, {S1(5, 509), 14}},
         "FirstTable[5].Code509 = 14 outside 0..13"},
        {"Code471 before Code481 of the same entry", {{S2(2, 481), 4}, {S2(2, 471), 4}},
         "SecondTable[2].Code471 = 4 outside 0..3"},
        {"second-table entry 1 before entry 2", {{S2(1, 481), 4}, {S2(2, 471), 4}},
         "SecondTable[1].Code481 = 4 outside 0..3"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.What);
        host.Console.clear();
        platform::SetErrorContext("record 3");
        auto source = std::make_unique<SourcePlayerRecord>();
        for (const auto& [offset, value] : c.Bytes) Raw(*source)[offset] = value;
        EXPECT_EQ(Convert(*source, *target), 201);
        EXPECT_EQ(host.Console, std::string("Runtime error 201 at record 3, ") + c.Line + ".\r\n");
    }
}

}  // namespace
