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
#include "record_invariants.h"
#include "dos/runtime.h"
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
    std::memset(Raw(*source), 0xFF, records::StoredRecordSize);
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
    for (std::size_t i = 0; i < records::StoredRecordSize; ++i) Raw(*source)[i] = RandomByte(rng);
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

// Bytes put at an offset of an image.
struct Put {
    std::size_t Offset;
    ByteImage Bytes;
};

ByteImage Chars(const char* text) { return ByteImage(text, text + std::strlen(text)); }
ByteImage Repeated(const char* text, int times) {
    ByteImage out;
    for (int i = 0; i < times; ++i) {
        const ByteImage once = Chars(text);
        out.insert(out.end(), once.begin(), once.end());
    }
    return out;
}
ByteImage Then(ByteImage first, const ByteImage& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

void Apply(std::uint8_t* image, const std::vector<Put>& puts) {
    for (const Put& put : puts) std::copy(put.Bytes.begin(), put.Bytes.end(), image + put.Offset);
}

ByteImage ImageWith(std::uint8_t fill, const std::vector<Put>& puts) {
    ByteImage image(TargetSize, fill);
    Apply(image.data(), puts);
    return image;
}

// The differing bytes of two images, at most the first ten, for a failure message.
std::string Differences(const ByteImage& actual, const ByteImage& expected) {
    std::string out;
    int shown = 0;
    for (std::size_t i = 0; i < expected.size() && shown < 10; ++i) {
        if (actual[i] == expected[i]) continue;
        out += "at " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
               std::to_string(expected[i]) + "\n";
        ++shown;
    }
    return out;
}

// A source record built by hand: marks in the fields of every kind, texts
// short, overlong and with characters past their lengths, codes that the
// Code481 replacement keeps and replaces, and 0xEE in the bytes the
// conversion never reads. Offsets are the source layout's.
const int Fixture509[] = {2, 3, 7, 8, 13};
const int Fixture471[] = {0, 1, 2, 3, 3};
const int Fixture475[] = {32, 0, 17, 18, 31};
const int Fixture476[] = {21, 0, 5, 20, 1};
const int Fixture481[] = {3, 2, 0, 1, 0};

std::vector<Put> FixtureSource() {
    std::vector<Put> puts = {
        {0, {0x34, 0x12}},
        {2, {0x11, 0x12, 0x13, 0x14}},
        {6, Then({3}, Chars("abcXY"))},                // Text6 "abc", "XY" past its length
        {19, {0x21, 0x22}},
        {21, Then({200}, Repeated("0123456789", 6))},  // Text21 longer than its 60
        {82, {0x31, 0x32}},
        {84, {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97}},
        {98, {1, 2, 3, 4, 5}},
        {103, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},         // Bytes103, never read
        {108, {0xB1}},
        {182, {0xB5}},
        {5848, {0xEE}},                                // UntouchedArea
        {18672, {0xEE}},
        {18673, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},       // LastTable 1..5
        {18678, ByteImage(10, 0xEE)},                  // LastTable 6..15
    };
    for (int k = 1; k <= 5; ++k) {
        const auto u = static_cast<std::uint8_t>(k);
        const std::size_t i = static_cast<std::size_t>(k - 1);
        const std::vector<Put> first = {
            {S1(k, 0), {u, 0}},
            {S1(k, 2), Then({2}, Chars("hiZ"))},  // Text2 "hi", "Z" past its length
            {S1(k, 427), {static_cast<std::uint8_t>(0x40 + k)}},  // Items128[60].ItemByte4
            {S1(k, 508), {static_cast<std::uint8_t>(0x50 + k)}},
            {S1(k, 509), {static_cast<std::uint8_t>(Fixture509[i])}},
            {S1(k, 511), {0xEE, 0xEE}},
            {S1(k, 517), {0xEE, 0xEE, 0xEE, 0xEE}},
        };
        puts.insert(puts.end(), first.begin(), first.end());
        // Entry 1 keeps zeros where the initialiser has its defaults.
        if (k != 1) {
            puts.push_back({S1(k, 63), {static_cast<std::uint8_t>(0x60 + k)}});
            puts.push_back({S1(k, 510), {0x51}});
            puts.push_back({S1(k, 513), {0x71, 0x72, 0x73, u}});
        }
        const std::vector<Put> second = {
            {S2(k, 0), Then({1}, Chars("qW"))},  // Texts0[1] "q", "W" past its length
            {S2(k, 430), {0x30, u}},
            {S2(k, 442), {0x42}},  // Bytes442[7]
            {S2(k, 470), {0x57}},  // Bytes457[13]
            {S2(k, 471), {static_cast<std::uint8_t>(Fixture471[i]), 0x72, 0x73, 0x74}},
            {S2(k, 475), {static_cast<std::uint8_t>(Fixture475[i]), static_cast<std::uint8_t>(Fixture476[i])}},
            {S2(k, 477), {0x77, u, 0x79, u, static_cast<std::uint8_t>(Fixture481[i])}},
            {S2(k, 482), {0xEE}},
            {S2(k, 611), {0xEE}},
        };
        puts.insert(puts.end(), second.begin(), second.end());
    }
    puts.push_back({S2(5, 344), Then({86}, Repeated("abcdefghijklmnopq", 5))});  // Texts0[5] longer than its 85
    return puts;
}

// What layout B holds after the fixture, as its tables place each field,
// in a target that held zeros (or fill) before; Code481 replaced by the
// same entry's Code509 (2 keeps 3; 3 gives 0, 7 gives 1, 8 gives 2, 13
// gives 3). Offsets are layout B's.
std::vector<Put> FixtureTarget() {
    std::vector<Put> puts = {
        {0, {0x34, 0x12}},
        {2, {0x11, 0x12, 0x13, 0x14}},
        {6, Then({3}, Chars("abc"))},
        {19, {0x21, 0x22}},
        {21, Then({60}, Repeated("0123456789", 6))},
        {82, {0x31, 0x32}},
        {84, {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97}},
        {98, {1, 2, 3, 4, 5}},
        {103, {0, 0, 0, 0, 0}},
        {108, {0xB1}},
        {182, {0xB5}},
        {18664, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},
    };
    const int code481[] = {3, 0, 1, 2, 3};
    for (int k = 1; k <= 5; ++k) {
        const auto u = static_cast<std::uint8_t>(k);
        const std::size_t i = static_cast<std::size_t>(k - 1);
        const std::vector<Put> first = {
            {T1(k, 0), {u, 0}},
            {T1(k, 2), Then({2}, Chars("hi"))},
            {T1(k, 63), {static_cast<std::uint8_t>(k == 1 ? 0 : 0x60 + k)}},
            {T1(k, 427), {static_cast<std::uint8_t>(0x40 + k)}},
            {T1(k, 508), {static_cast<std::uint8_t>(0x50 + k), static_cast<std::uint8_t>(Fixture509[i])}},
            {T1(k, 510), {static_cast<std::uint8_t>(k == 1 ? 0 : 0x51)}},
            {T1(k, 511), k == 1 ? ByteImage{0, 0, 0, 0} : ByteImage{0x71, 0x72, 0x73, u}},
            {T1(k, 515), {static_cast<std::uint8_t>(Fixture475[i]), static_cast<std::uint8_t>(Fixture476[i])}},
            {T2(k, 0), Then({1}, Chars("q"))},
            {T2(k, 430), {0x30, u}},
            {T2(k, 442), {0x42}},
            {T2(k, 470), {0x57}},
            {T2(k, 471), {static_cast<std::uint8_t>(Fixture471[i]), 0x72, 0x73, 0x74}},
            {T2(k, 475), {0x77, u, 0x79, u, static_cast<std::uint8_t>(code481[i])}},
        };
        puts.insert(puts.end(), first.begin(), first.end());
    }
    puts.push_back({T2(5, 344), Then({85}, Repeated("abcdefghijklmnopq", 5))});
    return puts;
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

// The hand-built fixture as the first record of a run, then an all-zero
// record with short top-level texts into the same target: the bytes the
// layout's tables give, the previous record's characters left past the new
// lengths of Text6 and Text21 only.
TEST_F(ConvertB, TheFixtureGivesTheBytesTheTablesPlace) {
    auto source = std::make_unique<SourcePlayerRecord>();
    Apply(Raw(*source), FixtureSource());
    ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
    const ByteImage first = ImageWith(0, FixtureTarget());
    EXPECT_EQ(ImageOf(*target), first) << Differences(ImageOf(*target), first);

    auto next = std::make_unique<SourcePlayerRecord>();
    Apply(Raw(*next), {{6, Then({1}, Chars("z"))}, {21, Then({2}, Chars("yy"))}});
    ASSERT_EQ(Convert(*next, *target), 0) << host.Console;
    const ByteImage second = ImageWith(0, {
        {6, Then({1}, Chars("zbc"))},
        {21, Then(Then({2}, Chars("yy23456789")), Repeated("0123456789", 5))},
    });
    EXPECT_EQ(ImageOf(*target), second) << Differences(ImageOf(*target), second);
}

// Bytes the conversion does not write keep what the target held: the
// fixture into a target of 0x5A bytes.
TEST_F(ConvertB, LeavesTheTargetUncleared) {
    std::memset(Raw(*target), 0x5A, TargetSize);
    auto source = std::make_unique<SourcePlayerRecord>();
    Apply(Raw(*source), FixtureSource());
    ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
    // Written: the top but Text6's characters past its new length 3, every
    // entry (from its initialiser on) and LastTable 1..5.
    ByteImage expected = ImageWith(0x5A, {});
    std::fill(expected.begin(), expected.begin() + 10, std::uint8_t{0});
    std::fill(expected.begin() + 19, expected.begin() + 5838, std::uint8_t{0});
    std::fill(expected.begin() + 18664, expected.begin() + 18669, std::uint8_t{0});
    Apply(expected.data(), FixtureTarget());
    EXPECT_EQ(ImageOf(*target), expected) << Differences(ImageOf(*target), expected);
    EXPECT_EQ(target->UntouchedArea[0], 0x5A);
    EXPECT_EQ(target->UntouchedArea[12825], 0x5A);
    EXPECT_EQ(target->LastTable[6], 0x5A);
    EXPECT_EQ(target->LastTable[24], 0x5A);
    EXPECT_EQ(target->Top.Text6.Chars[11], 0x5A);
}

// A source whose every byte differs from its neighbours', texts at full
// length and codes that pass through unchanged: each field lands where
// layout B's tables put it.
TEST_F(ConvertB, CopiesEveryFieldToItsPlace) {
    auto source = std::make_unique<SourcePlayerRecord>();
    for (std::size_t i = 0; i < records::StoredRecordSize; ++i) Raw(*source)[i] = static_cast<std::uint8_t>((i * 31 + 7) % 251);
    Raw(*source)[6] = 12;   // Text6
    Raw(*source)[21] = 60;  // Text21
    for (int k = 1; k <= 5; ++k) {
        Raw(*source)[S1(k, 2)] = 60;  // Text2
        Raw(*source)[S1(k, 509)] = 1;
        for (std::size_t t = 0; t < 5; ++t) Raw(*source)[S2(k, 86 * t)] = 85;  // Texts0
        Raw(*source)[S2(k, 471)] = 1;
        Raw(*source)[S2(k, 475)] = 3;
        Raw(*source)[S2(k, 476)] = 4;
        Raw(*source)[S2(k, 481)] = 2;
    }
    std::memset(Raw(*target), 0xEE, TargetSize);
    ASSERT_EQ(Convert(*source, *target), 0) << host.Console;

    const std::uint8_t* out = Raw(*target);
    const std::uint8_t* in = Raw(*source);
    const auto same = [&](std::size_t to, std::size_t from, std::size_t count) {
        return ByteImage(out + to, out + to + count) == ByteImage(in + from, in + from + count);
    };
    const auto zero = [&](std::size_t to, std::size_t count) { return ByteImage(out + to, out + to + count) == ByteImage(count, 0); };
    EXPECT_TRUE(same(0, 0, 103));
    EXPECT_TRUE(zero(103, 5));
    EXPECT_TRUE(same(108, 108, 75));
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        EXPECT_TRUE(same(T1(k, 0), S1(k, 0), 511));
        EXPECT_TRUE(same(T1(k, 511), S1(k, 513), 4));  // Value513
        EXPECT_EQ(out[T1(k, 515)], 3);                 // Code475
        EXPECT_EQ(out[T1(k, 516)], 4);                 // Code476
        EXPECT_TRUE(zero(T1(k, 517), 4));              // Value517
        EXPECT_TRUE(same(T2(k, 0), S2(k, 0), 475));
        EXPECT_TRUE(same(T2(k, 475), S2(k, 477), 4));  // Value477, Value479
        EXPECT_EQ(out[T2(k, 479)], 2);                 // Code481, Code509 1 keeps it
        EXPECT_TRUE(zero(T2(k, 480), 130));
    }
    EXPECT_TRUE(same(18664, 18673, 5));
    EXPECT_EQ(ByteImage(out + 5838, out + 18664), ByteImage(18664 - 5838, 0xEE));
    EXPECT_EQ(ByteImage(out + 18669, out + 18688), ByteImage(19, 0xEE));
}

// A run of varied records into one target: each is accepted and keeps
// layout B's invariants.
TEST_F(ConvertB, VariedRecordsKeepTheInvariants) {
    std::vector<std::pair<const char*, std::unique_ptr<SourcePlayerRecord>>> sources;
    sources.emplace_back("garbage in every byte", GarbageSource(rng));
    sources.emplace_back("every byte 0xFF, codes at their maxima", SaturatedSource());
    sources.emplace_back("short texts", ShortTextSource(rng));
    sources.emplace_back("second garbage record", GarbageSource(rng));
    sources.emplace_back("all zero", std::make_unique<SourcePlayerRecord>());
    for (const auto& [what, source] : sources) {
        SCOPED_TRACE(what);
        ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
        // The conversion keeps the source's RecordIndex; the run stamps the number.
        const auto number = static_cast<std::int16_t>(target->Top.RecordIndex.Get());
        EXPECT_EQ(invariants::Describe(invariants::CheckRecordB(*target, number)), "");
    }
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

// Code481 of a second-table entry follows the Code509 of the first-table
// entry with the same index; for Code509 0..2 the source's value stays.
// Each row: a Code509, then the target Code481 for source Code481 0, 1, 2, 3.
TEST_F(ConvertB, Code481IsReplacedFromTheSameIndexCode509) {
    const struct {
        int Code509;
        int Code481[4];
    } rows[] = {
        {0, {0, 1, 2, 3}},  {1, {0, 1, 2, 3}},  {2, {0, 1, 2, 3}},  {3, {0, 0, 0, 0}},  {4, {0, 0, 0, 0}},
        {5, {0, 0, 0, 0}},  {6, {1, 1, 1, 1}},  {7, {1, 1, 1, 1}},  {8, {2, 2, 2, 2}},  {9, {2, 2, 2, 2}},
        {10, {2, 2, 2, 2}}, {11, {2, 2, 2, 2}}, {12, {3, 3, 3, 3}}, {13, {3, 3, 3, 3}},
    };
    auto source = std::make_unique<SourcePlayerRecord>();
    for (int k = 1; k <= 5; ++k) {
        for (const auto& row : rows) {
            for (int code481 = 0; code481 <= 3; ++code481) {
                for (int j = 1; j <= 5; ++j) {
                    source->FirstTable[j].Head.Code509 = 0;
                    source->SecondTable[j].Code481 = 1;
                }
                source->FirstTable[k].Head.Code509 = static_cast<std::uint8_t>(row.Code509);
                source->SecondTable[k].Code481 = static_cast<std::uint8_t>(code481);
                const int expected = row.Code481[code481];

                ASSERT_EQ(Convert(*source, *target), 0) << host.Console;
                for (int j = 1; j <= 5; ++j)
                    ASSERT_EQ(Raw(*target)[T2(j, 479)], j == k ? expected : 1)
                        << "entry " << k << ", Code509 " << row.Code509 << ", Code481 " << code481 << ", at entry " << j;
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
