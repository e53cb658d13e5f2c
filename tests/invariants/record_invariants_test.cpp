/*
 * Sends generated source records through the two conversions held in memory and judges the results
 * twice: with the invariant checkers, which return a list of violations, and with the signature
 * matchers that the tools themselves use. Good records must give an empty list and a proven
 * signature. Copies of a good record, each damaged in one place, must give one violation and no
 * signature. The last two tests look at the edges: bytes that a layout leaves open, and source
 * codes at or past their limits, where acceptance must agree with what a conversion really does.
 */
#include "record_invariants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "memory_run.h"
#include "records/layout_signature.h"
#include "sample_images.h"
#include "test_host.h"

namespace {

using records::DiskRecordA;
using records::PlayerRecordB;
using records::SignatureMatch;
using records::SourcePlayerRecord;

using invariants_test::Image;
using invariants_test::SampleRecord;

class RecordInvariants : public ::testing::Test {
protected:
    testing_support::TestHost host;
    // Built from host, so it must stay declared after it: members are constructed in this order
    // and destroyed in reverse, which keeps host alive for as long as scoped refers to it.
    testing_support::ScopedHost scoped{host};
};

// Sample files run through both tools as a run does, one target record each
// for the whole file: every record is accepted and keeps its layout's invariants.
TEST_F(RecordInvariants, EveryRecordOfSampleFilesKeepsThem) {
    for (std::uint32_t seed : {1u, 2u, 77u}) {
        // Made once per seed, outside the record loop, so that what record n - 1 left in the
        // target is still there when record n is written. A new run per record would hide
        // leftovers.
        auto runA = std::make_unique<memory_run::RunA>();
        auto runB = std::make_unique<memory_run::RunB>();
        for (std::int16_t n = 0; n < 40; ++n) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", record " + std::to_string(n));
            const auto source = SampleRecord(seed, n);
            // Asserted before the writes, since Write throws ProgramExit for a record its tool
            // does not accept.
            ASSERT_TRUE(invariants::AcceptedByA(*source));
            ASSERT_TRUE(invariants::AcceptedByB(*source));
            const DiskRecordA& disk = runA->Write(*source, n);
            // Describe gives an empty string for no violations, so a failure prints the broken
            // invariants. The source is passed as well because SourceHead is checked against it;
            // layout B has no such copy.
            EXPECT_EQ(invariants::Describe(invariants::CheckDiskRecordA(disk, n, *source)), "");
            EXPECT_EQ(records::MatchLayoutA(Image(disk), n), SignatureMatch::Proven);
            const PlayerRecordB& written = runB->Write(*source, n);
            EXPECT_EQ(invariants::Describe(invariants::CheckRecordB(written, n)), "");
            EXPECT_EQ(records::MatchLayoutB(Image(written), n), SignatureMatch::Proven);
        }
    }
}

// A converted sample record with one invariant broken on purpose: the
// checker names exactly that one.
TEST_F(RecordInvariants, LayoutACheckerNamesEachBrokenInvariant) {
    // The expected text is only the start of the message. Each change must break a single
    // invariant, or the count below fails.
    struct Case {
        const char* expected;
        std::function<void(DiskRecordA&)> breakIt;
    };
    // Byte numbers in the messages count from 0, whatever index the table starts at: Bytes103[5]
    // is byte 4 and LastTable[25] is byte 25 - 6 = 19. Bytes 482..611 span two tables, so
    // Bytes589[23] is 589 + 22 - 482 = byte 129. Value515 is stored low byte first, so 0x100 sets
    // its byte 1.
    const Case cases[] = {
        {"RecordIndex = 4, not the record number 3", [](DiskRecordA& d) { d.Record.Top.RecordIndex.Set(4); }},
        {"Text6 length 13 over 12", [](DiskRecordA& d) { d.Record.Top.Text6.Length = 13; }},
        {"Text21 length 61 over 60", [](DiskRecordA& d) { d.Record.Top.Text21.Length = 61; }},
        {"Bytes103 byte 4", [](DiskRecordA& d) { d.Record.Top.Bytes103[5] = 1; }},
        {"FirstTable[2].Code509 = 14 outside 0..13", [](DiskRecordA& d) { d.Record.FirstTable[2].Head.Code509 = 14; }},
        {"FirstTable[3].Code509 = 9, a value", [](DiskRecordA& d) { d.Record.FirstTable[3].Head.Code509 = 9; }},
        {"FirstTable[4].Code509 = 11, a value", [](DiskRecordA& d) { d.Record.FirstTable[4].Head.Code509 = 11; }},
        {"FirstTable[5].Value515 byte 1", [](DiskRecordA& d) { d.Record.FirstTable[5].Value515.Set(0x100); }},
        {"FirstTable[1].Text2 length 61 over 60", [](DiskRecordA& d) { d.Record.FirstTable[1].Head.Text2.Length = 61; }},
        {"FirstTable[1].Text2 tail byte 0",
         [](DiskRecordA& d) {
             // Chars counts from 0, so with length 10 the first character past the text is
             // Chars[10], tail byte 0. It is set explicitly because a shorter sample text may have
             // a zero there.
             auto& text = d.Record.FirstTable[1].Head.Text2;
             text.Length = 10;
             text.Chars[10] = 'x';
         }},
        {"SecondTable[5].Texts0[5] tail byte 84",
         [](DiskRecordA& d) {
             // Emptied and cleared first, so that the last of the 85 characters is the only
             // nonzero byte in the tail.
             auto& text = d.Record.SecondTable[5].Texts0[5];
             text.Length = 0;
             std::memset(text.Chars, 0, sizeof text.Chars);
             text.Chars[84] = 1;
         }},
        {"SecondTable[1].Code471 = 4 outside 0..3", [](DiskRecordA& d) { d.Record.SecondTable[1].Code471 = 4; }},
        {"SecondTable[2].Code475 = 33 outside 0..32", [](DiskRecordA& d) { d.Record.SecondTable[2].Code475 = 33; }},
        {"SecondTable[3].Code476 = 22 outside 0..21", [](DiskRecordA& d) { d.Record.SecondTable[3].Code476 = 22; }},
        {"SecondTable[4].Code481 = 255 outside 0..3", [](DiskRecordA& d) { d.Record.SecondTable[4].Code481 = 255; }},
        {"SecondTable[5].bytes 482..611 byte 0", [](DiskRecordA& d) { d.Record.SecondTable[5].Bytes482[1] = 1; }},
        {"SecondTable[1].bytes 482..611 byte 129", [](DiskRecordA& d) { d.Record.SecondTable[1].Bytes589[23] = 1; }},
        {"UntouchedArea byte 12824", [](DiskRecordA& d) { d.Record.UntouchedArea[12824] = 1; }},
        {"LastTable[6..25] byte 0", [](DiskRecordA& d) { d.Record.LastTable[6] = 1; }},
        {"LastTable[6..25] byte 19", [](DiskRecordA& d) { d.Record.LastTable[25] = 1; }},
        {"SourceHead differs", [](DiskRecordA& d) { d.SourceHead[9] ^= 1; }},
        {"SourceHead differs", [](DiskRecordA& d) { d.SourceHead[2] ^= 1; }},
        {"SourceHead differs", [](DiskRecordA& d) { d.SourceHead[6] = 5; }},
    };
    // Record number 3 is the one the expected messages and the checks below use. In SourceHead,
    // bytes 2..5 copy Value2, byte 6 is Text6's length and bytes 7..9 are its first characters.
    // With a Text6 shorter than three characters, MatchLayoutA would not compare byte 9, and the
    // case that flips it would still match.
    const auto source = SampleRecord(5, 3);
    // A Text6 of 12 characters: the copy after the record holds its first three.
    source->Top.Text6.Length = 12;
    auto run = std::make_unique<memory_run::RunA>();
    const DiskRecordA& written = run->Write(*source, 3);
    // The undamaged record must pass, or a violation found below could not be put down to the
    // change.
    ASSERT_TRUE(invariants::CheckDiskRecordA(written, 3, *source).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh copy for each case, so that no damage carries over to the next.
        auto disk = std::make_unique<DiskRecordA>(written);
        c.breakIt(*disk);
        const invariants::Violations found = invariants::CheckDiskRecordA(*disk, 3, *source);
        // Stops the test on any other count, which also guards found[0] below.
        ASSERT_EQ(found.size(), 1u) << invariants::Describe(found);
        EXPECT_EQ(found[0].rfind(c.expected, 0), 0u) << found[0];
        // The tools' own check of layout A judges every one of them.
        EXPECT_EQ(records::MatchLayoutA(Image(*disk), 3), SignatureMatch::None);
    }
}

// Works as the layout A test does, but here Code475 and Code476 lie in the first table, and
// Code481 must also agree with Code509.
TEST_F(RecordInvariants, LayoutBCheckerNamesEachBrokenInvariant) {
    struct Case {
        const char* expected;
        std::function<void(PlayerRecordB&)> breakIt;
    };
    // The same counting from 0 applies: Bytes587[23] is 587 + 22 - 480 = byte 129, and
    // LastTable[24] is byte 18, as the zero area ends one entry earlier than in layout A.
    const Case cases[] = {
        {"RecordIndex = 0, not the record number 3", [](PlayerRecordB& r) { r.Top.RecordIndex.Set(0); }},
        {"Text6 length 255 over 12", [](PlayerRecordB& r) { r.Top.Text6.Length = 255; }},
        {"Text21 length 61 over 60", [](PlayerRecordB& r) { r.Top.Text21.Length = 61; }},
        {"Bytes103 byte 0", [](PlayerRecordB& r) { r.Top.Bytes103[1] = 0x80; }},
        {"FirstTable[1].Code509 = 14 outside 0..13", [](PlayerRecordB& r) { r.FirstTable[1].Head.Code509 = 14; }},
        {"FirstTable[2].Code475 = 33 outside 0..32", [](PlayerRecordB& r) { r.FirstTable[2].Code475 = 33; }},
        {"FirstTable[3].Code476 = 22 outside 0..21", [](PlayerRecordB& r) { r.FirstTable[3].Code476 = 22; }},
        {"FirstTable[4].Value517 byte 3", [](PlayerRecordB& r) { r.FirstTable[4].Value517.Set(0x01000000); }},
        {"FirstTable[5].Text2 tail byte 59",
         [](PlayerRecordB& r) {
             auto& text = r.FirstTable[5].Head.Text2;
             text.Length = 0;
             std::memset(text.Chars, 0, sizeof text.Chars);
             text.Chars[59] = 1;
         }},
        {"SecondTable[1].Texts0[3] length 86 over 85", [](PlayerRecordB& r) { r.SecondTable[1].Texts0[3].Length = 86; }},
        {"SecondTable[2].Texts0[1] tail byte 0",
         [](PlayerRecordB& r) {
             // Length 84 of 85 leaves a tail of one byte, so the last character is tail byte 0
             // here.
             auto& text = r.SecondTable[2].Texts0[1];
             text.Length = 84;
             text.Chars[84] = 'z';
         }},
        {"SecondTable[3].Code471 = 128 outside 0..3", [](PlayerRecordB& r) { r.SecondTable[3].Code471 = 128; }},
        {"SecondTable[4].Code481 = 4 outside 0..3", [](PlayerRecordB& r) { r.SecondTable[4].Code481 = 4; }},
        {"SecondTable[2].Code481 = 1, not 3 as the same entry's Code509 derives it",
         [](PlayerRecordB& r) {
             // Both codes are set, so the case does not depend on the sample. The 1 lies within
             // 0..3, which leaves the range rule intact and breaks only the derivation: 12 gives
             // 3.
             r.FirstTable[2].Head.Code509 = 12;
             r.SecondTable[2].Code481 = 1;
         }},
        {"SecondTable[3].Code481 = 2, not 0 as the same entry's Code509 derives it",
         [](PlayerRecordB& r) {
             // The opposite direction: 5 derives 0, so a nonzero code that is in range is still
             // wrong.
             r.FirstTable[3].Head.Code509 = 5;
             r.SecondTable[3].Code481 = 2;
         }},
        {"SecondTable[5].bytes +480..+609 byte 0", [](PlayerRecordB& r) { r.SecondTable[5].Bytes480[1] = 1; }},
        {"SecondTable[2].bytes +480..+609 byte 129", [](PlayerRecordB& r) { r.SecondTable[2].Bytes587[23] = 1; }},
        {"UntouchedArea byte 0", [](PlayerRecordB& r) { r.UntouchedArea[0] = 1; }},
        {"UntouchedArea byte 12825", [](PlayerRecordB& r) { r.UntouchedArea[12825] = 1; }},
        {"LastTable[6..24] byte 0", [](PlayerRecordB& r) { r.LastTable[6] = 1; }},
        {"LastTable[6..24] byte 18", [](PlayerRecordB& r) { r.LastTable[24] = 1; }},
    };
    const auto source = SampleRecord(5, 3);
    auto run = std::make_unique<memory_run::RunB>();
    const PlayerRecordB& written = run->Write(*source, 3);
    ASSERT_TRUE(invariants::CheckRecordB(written, 3).empty());
    ASSERT_EQ(records::MatchLayoutB(Image(written), 3), SignatureMatch::Proven);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto record = std::make_unique<PlayerRecordB>(written);
        c.breakIt(*record);
        const invariants::Violations found = invariants::CheckRecordB(*record, 3);
        ASSERT_EQ(found.size(), 1u) << invariants::Describe(found);
        EXPECT_EQ(found[0].rfind(c.expected, 0), 0u) << found[0];
        // The tools' own check of layout B (what a run, --check and
        // --finish-swap ask) judges every one of them.
        EXPECT_EQ(records::MatchLayoutB(Image(*record), 3), SignatureMatch::None);
    }
}

// The bytes the checkers leave alone: what a layout does not constrain.
TEST_F(RecordInvariants, CheckersAcceptWhatTheLayoutsLeaveOpen) {
    const auto source = SampleRecord(9, 0);
    auto runA = std::make_unique<memory_run::RunA>();
    auto runB = std::make_unique<memory_run::RunB>();
    auto disk = std::make_unique<DiskRecordA>(runA->Write(*source, 0));
    auto record = std::make_unique<PlayerRecordB>(runB->Write(*source, 0));
    // Top-level text characters past the length keep earlier records' bytes.
    disk->Record.Top.Text6.Length = 0;
    // With length 0 all these characters lie past the text. That is allowed for the top-level
    // texts only; in the checks above, a nonzero tail in Text2 or Texts0 is a violation.
    std::memset(disk->Record.Top.Text6.Chars, 'q', sizeof disk->Record.Top.Text6.Chars);
    record->Top.Text21.Length = 1;
    std::memset(record->Top.Text21.Chars, 'q', sizeof record->Top.Text21.Chars);
    // LastTable 1..5 and the codes at the top of their ranges.
    disk->Record.LastTable[5] = 0xFF;
    record->LastTable[5] = 0xFF;
    disk->Record.FirstTable[1].Head.Code509 = 13;
    disk->Record.SecondTable[1].Code475 = 32;
    // Code509 is left alone in this record, because CheckRecordB also wants Code481 to follow from
    // it.
    record->FirstTable[1].Code475 = 32;
    record->FirstTable[1].Code476 = 21;
    EXPECT_EQ(invariants::Describe(invariants::CheckDiskRecordA(*disk, 0, *source)), "");
    EXPECT_EQ(invariants::Describe(invariants::CheckRecordB(*record, 0)), "");
    // Only layout B's signature is asked for. MatchLayoutA also compares Text6 with SourceHead and
    // Code481 with Code509, and the edits above change one side of each pair in the layout A
    // record.
    EXPECT_EQ(records::MatchLayoutB(Image(*record), 0), SignatureMatch::Proven);
}

// One code of a sample record set to a value: which tools must accept it,
// and the conversions agree, stopping with run-time error 201 on the rest.
TEST_F(RecordInvariants, AcceptanceFollowsTheCodeRanges) {
    // The order must match the code array below, which is indexed by these values; the trace
    // prints them as numbers, so field 2 is Code475.
    enum Field { Code509, Code471, Code475, Code476, Code481 };
    struct Case {
        Field field;
        std::uint8_t value;
        bool byA, byB;
    };
    // Past 13, 32 and 21 for Code509, Code475 and Code476 only layout B's tool refuses; past 3 for
    // Code471 and Code481 both do.
    const Case cases[] = {
        {Code509, 13, true, true},  {Code509, 14, true, false}, {Code509, 255, true, false},
        {Code475, 32, true, true},  {Code475, 33, true, false}, {Code475, 128, true, false},
        {Code476, 21, true, true},  {Code476, 22, true, false}, {Code476, 255, true, false},
        {Code471, 3, true, true},   {Code471, 4, false, false}, {Code471, 255, false, false},
        {Code481, 0, true, true},   {Code481, 4, false, false}, {Code481, 128, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " = " + std::to_string(c.value));
        auto source = SampleRecord(11, 2);
        records::SourceEntry1& first = source->FirstTable[4];
        records::SourceEntry2& second = source->SecondTable[4];
        // Points into source itself, so the assignment below changes the record that both tools
        // then get.
        std::uint8_t* const code[] = {&first.Head.Code509, &second.Code471, &second.Code475, &second.Code476,
                                      &second.Code481};
        *code[c.field] = c.value;
        EXPECT_EQ(invariants::AcceptedByA(*source), c.byA);
        EXPECT_EQ(invariants::AcceptedByB(*source), c.byB);

        auto runA = std::make_unique<memory_run::RunA>();
        auto runB = std::make_unique<memory_run::RunB>();
        for (bool isA : {true, false}) {
            // Cleared before each tool, because the message is looked for at the very start of the
            // console and the first tool's message would otherwise still be there.
            host.Console.clear();
            bool stopped = false;
            try {
                if (isA) {
                    (void)runA->Write(*source, 2);
                } else {
                    (void)runB->Write(*source, 2);
                }
            } catch (const testing_support::ProgramExit& exit) {
                stopped = true;
                EXPECT_EQ(exit.Status, 201);
                EXPECT_EQ(host.Console.rfind("Runtime error 201 at record 2, ", 0), 0u) << host.Console;
            }
            // Also catches a Write that returns normally for a refused record. Code475 = 33, for
            // example, must not stop the first tool but must stop the second.
            EXPECT_EQ(stopped, !(isA ? c.byA : c.byB)) << (isA ? "PLYCONVA" : "PLYCONVB");
        }
    }
}

}  // namespace
