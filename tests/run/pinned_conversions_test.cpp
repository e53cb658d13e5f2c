// What the real programs write, held against expectations that do not come
// from the conversions: a small player file built by hand, byte offset by
// byte offset, whose converted bytes are written out here from the record
// tables (every byte of every converted record), and the pinned digests of
// what both tools make of it and of the sample files.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pinned_conversions.h"
#include "scratch_dir.h"
#include "sha256.h"
#include "tool_runs.h"

namespace {

using namespace tool_runs;
using testing_support::ChildResult;
using testing_support::ScratchDir;
using testing_support::Sha256Hex;

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string Text;
        const char* Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.size());
        EXPECT_EQ(Sha256Hex(Bytes(c.Text.begin(), c.Text.end())), c.Digest);
    }
}

// The hand-built player file: three records, every byte a pattern of its
// offset and record, and the texts' lengths and the codes set to values
// chosen to reach every code map entry, the derived code's every range,
// clipped texts and texts that leave a longer one's characters behind.
constexpr int FixtureRecords = 3;
constexpr int Entries = 5;

constexpr int Text6Length[FixtureRecords] = {10, 3, 200};
constexpr int Text21Length[FixtureRecords] = {60, 0, 5};
constexpr int Code509[FixtureRecords][Entries] = {{2, 8, 11, 12, 9}, {0, 1, 3, 4, 5}, {6, 7, 10, 13, 2}};
constexpr int Code471[FixtureRecords][Entries] = {{1, 2, 3, 0, 1}, {2, 3, 0, 1, 2}, {3, 0, 1, 2, 3}};
constexpr int Code475[FixtureRecords][Entries] = {{0, 17, 18, 31, 32}, {5, 1, 20, 25, 3}, {10, 2, 30, 4, 6}};
// Code476 of the last entry of the last record: 22 in plyconva's file, a
// value plyconvb refuses; 11 in plyconvb's.
constexpr int Code476[FixtureRecords][Entries] = {{21, 0, 3, 9, 14}, {1, 2, 3, 4, 5}, {6, 7, 8, 20, 0}};
constexpr int LastCode476[2] = {22, 11};
constexpr int Code481[FixtureRecords][Entries] = {{1, 2, 3, 0, 1}, {3, 2, 1, 0, 3}, {2, 0, 1, 3, 1}};

// Offsets of the source layout.
constexpr std::size_t SourceFirst = 183, SourceFirstSize = 521;
constexpr std::size_t SourceSecond = 2788, SourceSecondSize = 612;
constexpr std::size_t SourceLast = 18673;

std::size_t Text2Length(int r, int k) { return r == 2 && k == 3 ? 200 : static_cast<std::size_t>(10 * k + r); }
std::size_t Texts0Length(int r, int k, int t) {
    return r == 1 && k == 2 && t == 4 ? 200 : static_cast<std::size_t>((17 * t + k + r) % 86);
}

unsigned char U8(int value) { return static_cast<unsigned char>(value); }

Bytes FixtureRecord(Tool tool, int r) {
    Bytes b(RecordSize);
    for (std::size_t o = 0; o < RecordSize; ++o) b[o] = U8(static_cast<int>(o * 7 + 31 * static_cast<std::size_t>(r) + 1));
    b[6] = U8(Text6Length[r]);
    b[21] = U8(Text21Length[r]);
    for (int k = 1; k <= Entries; ++k) {
        const std::size_t first = SourceFirst + static_cast<std::size_t>(k - 1) * SourceFirstSize;
        const std::size_t second = SourceSecond + static_cast<std::size_t>(k - 1) * SourceSecondSize;
        b[first + 2] = U8(static_cast<int>(Text2Length(r, k)));
        b[first + 509] = U8(Code509[r][k - 1]);
        for (int t = 1; t <= 5; ++t) b[second + static_cast<std::size_t>(t - 1) * 86] = U8(static_cast<int>(Texts0Length(r, k, t)));
        b[second + 471] = U8(Code471[r][k - 1]);
        b[second + 475] = U8(Code475[r][k - 1]);
        b[second + 476] = U8(r == 2 && k == 5 ? LastCode476[tool == Tool::A ? 0 : 1] : Code476[r][k - 1]);
        b[second + 481] = U8(Code481[r][k - 1]);
    }
    return b;
}

Bytes Fixture(Tool tool) {
    Bytes file;
    for (int r = 0; r < FixtureRecords; ++r) {
        const Bytes record = FixtureRecord(tool, r);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// The codes each tool must write, worked out by hand from the code maps and
// the derivation table for the codes above.
constexpr int A509[FixtureRecords][Entries] = {{3, 10, 2, 1, 12}, {0, 1, 4, 5, 6}, {7, 8, 13, 1, 3}};
constexpr int A475[FixtureRecords][Entries] = {{0, 17, 19, 32, 0}, {5, 1, 21, 26, 3}, {10, 2, 31, 4, 18}};
constexpr int A476[FixtureRecords][Entries] = {{21, 0, 3, 9, 14}, {1, 2, 3, 4, 5}, {6, 7, 8, 20, 0}};
constexpr int A481[FixtureRecords][Entries] = {{0, 2, 3, 0, 3}, {3, 2, 0, 0, 1}, {1, 2, 3, 3, 0}};
constexpr int B476[FixtureRecords][Entries] = {{21, 0, 3, 9, 14}, {1, 2, 3, 4, 5}, {6, 7, 8, 20, 11}};
constexpr int B481[FixtureRecords][Entries] = {{1, 2, 2, 3, 2}, {3, 2, 0, 0, 0}, {1, 1, 2, 3, 1}};

// The converted file, byte by byte from the layouts' tables: starts as
// zeros (what no step writes stays zero: the target starts zero), then each
// range that a step writes.
Bytes ExpectedFixture(Tool tool) {
    const bool a = tool == Tool::A;
    Bytes out(FixtureRecords * RecordSize, 0);
    Bytes previousTop(183, 0);  // the top of the target as the record before left it
    for (int r = 0; r < FixtureRecords; ++r) {
        const Bytes s = FixtureRecord(tool, r);
        unsigned char* t = out.data() + static_cast<std::size_t>(r) * RecordSize;
        auto copy = [&](std::size_t to, std::size_t from, std::size_t length) {
            for (std::size_t i = 0; i < length; ++i) t[to + i] = s[from + i];
        };
        auto text = [&](std::size_t to, std::size_t from, std::size_t capacity) {
            const std::size_t length = std::min<std::size_t>(s[from], capacity);
            t[to] = U8(static_cast<int>(length));
            copy(to + 1, from + 1, length);
        };
        // The top, 0..182: the texts' characters past their new length keep
        // the record before's; RecordIndex is the record number; Bytes103 zero.
        for (std::size_t o = 0; o < 183; ++o) t[o] = previousTop[o];
        copy(2, 2, 4);
        text(6, 6, 12);
        copy(19, 19, 2);
        text(21, 21, 60);
        copy(82, 82, 21);  // Value82, Byte84..Byte97, Bytes98
        for (std::size_t o = 103; o < 108; ++o) t[o] = 0;
        copy(108, 108, 75);
        t[0] = U8(r);
        t[1] = 0;
        for (std::size_t o = 0; o < 183; ++o) previousTop[o] = t[o];

        const std::size_t firstSize = a ? 517 : 521;
        const std::size_t secondAt = a ? 2768 : 2788, secondSize = a ? 612 : 610;
        for (int k = 1; k <= Entries; ++k) {
            const int e = k - 1;
            const std::size_t sf = SourceFirst + static_cast<std::size_t>(e) * SourceFirstSize;
            const std::size_t ss = SourceSecond + static_cast<std::size_t>(e) * SourceSecondSize;
            const std::size_t tf = 183 + static_cast<std::size_t>(e) * firstSize;
            const std::size_t ts = secondAt + static_cast<std::size_t>(e) * secondSize;
            // First-table entry: Value0, Text2 (zeros past its length),
            // Byte63..Byte508 as they are, Code509, Byte510, Value513 two
            // bytes forward; A ends with Value515 = 0, B with Code475 and
            // Code476 of the second-table entry and Value517 = 0.
            copy(tf, sf, 2);
            text(tf + 2, sf + 2, 60);
            copy(tf + 63, sf + 63, 446);
            t[tf + 509] = U8(a ? A509[r][e] : Code509[r][e]);
            copy(tf + 510, sf + 510, 1);
            copy(tf + 511, sf + 513, 4);
            if (!a) {
                t[tf + 515] = U8(Code475[r][e]);
                t[tf + 516] = U8(B476[r][e]);
            }
            // Second-table entry: five texts (zeros past their lengths),
            // Value430..Byte474 as they are; A keeps Code475, Code476,
            // Value477, Value479 and Code481 in place, B moves Value477,
            // Value479 and Code481 two bytes down; zeros after.
            for (std::size_t x = 0; x < 5; ++x) text(ts + x * 86, ss + x * 86, 85);
            copy(ts + 430, ss + 430, 41);
            t[ts + 471] = U8(Code471[r][e]);
            copy(ts + 472, ss + 472, 3);
            if (a) {
                t[ts + 475] = U8(A475[r][e]);
                t[ts + 476] = U8(A476[r][e]);
                copy(ts + 477, ss + 477, 4);
                t[ts + 481] = U8(A481[r][e]);
            } else {
                copy(ts + 475, ss + 477, 4);
                t[ts + 479] = U8(B481[r][e]);
            }
        }
        // LastTable elements 1..5; A appends the source record's first 10 bytes.
        copy(a ? 18653 : 18664, SourceLast, 5);
        if (a) copy(18678, 0, 10);
    }
    return out;
}

class ConvertedAsPinned : public ::testing::TestWithParam<Tool> {};

TEST_P(ConvertedAsPinned, TheHandBuiltFileIsConvertedAsTheTablesSay) {
    const Tool tool = GetParam();
    ScratchDir dir;
    const Bytes input = Fixture(tool);
    dir.WriteFile("PLAYERS.QZT", input);
    const ChildResult r = RunTool(tool, dir.Path());
    EXPECT_EQ(r.Output, Swapped);
    EXPECT_EQ(r.Status, 0);
    const Bytes written = dir.ReadFile("PLAYERS.QZT");
    const Bytes expected = ExpectedFixture(tool);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t o = 0; o < expected.size(); ++o) {
        if (written[o] != expected[o]) {
            ADD_FAILURE() << "record " << o / RecordSize << ", offset " << o % RecordSize << ": written "
                          << int{written[o]} << ", expected " << int{expected[o]};
            break;
        }
    }
    // The same bytes as pinned.
    const pins::PinnedConversion* pin = pins::FindPin(Sha256Hex(input));
    ASSERT_NE(pin, nullptr) << Sha256Hex(input);
    EXPECT_EQ(Sha256Hex(written), tool == Tool::A ? pin->OutputA : pin->OutputB);
}

TEST_P(ConvertedAsPinned, TheSampleFilesAreConvertedAsPinned) {
    // Sample files of several sizes from two seeds, as the tests hand them
    // to the tools: what the tool writes must be the pinned bytes.
    const Tool tool = GetParam();
    struct Case {
        int Records;
        std::uint32_t Seed;
    } cases[] = {{1, 7}, {7, 7}, {3, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Records) + " records, seed " + std::to_string(c.Seed));
        ScratchDir dir;
        const Bytes input = StoredBytes(SampleRecords(c.Records, c.Seed));
        dir.WriteFile("PLAYERS.QZT", input);
        const ChildResult r = RunTool(tool, dir.Path());
        EXPECT_EQ(r.Status, 0);
        const pins::PinnedConversion* pin = pins::FindPin(Sha256Hex(input));
        ASSERT_NE(pin, nullptr) << Sha256Hex(input);
        EXPECT_EQ(Sha256Hex(dir.ReadFile("PLAYERS.QZT")), tool == Tool::A ? pin->OutputA : pin->OutputB);
    }
}

TEST(PinnedConversions, EverySampleRowIsTheSampleFileItNames) {
    // A sample row's input is the sample file of its records and seed, as
    // the tests build it: a row cannot pin a file other than it says.
    int samples = 0;
    for (const pins::PinnedConversion& pin : pins::PinnedConversions()) {
        if (pin.SampleRecords == 0) continue;
        SCOPED_TRACE(pin.Input);
        ++samples;
        EXPECT_EQ(Sha256Hex(StoredBytes(SampleRecords(pin.SampleRecords, pin.SampleSeed))), pin.InputSha256);
    }
    EXPECT_NE(samples, 0);
}

INSTANTIATE_TEST_SUITE_P(BothTools, ConvertedAsPinned, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
