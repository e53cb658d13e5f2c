// The converted layouts' signatures against what a player file in the
// source layout may hold: random sample records and random bytes carry
// neither; the worst case, a source record with zeros in every byte the
// tools never read, may carry one by chance but never proves it; what the
// tools write carries its own layout's signature, proven, and not the
// other's; and a file counts as converted only as a whole.
#include "records/layout_signature.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "memory_run.h"
#include "sample_images.h"
#include "test_host.h"

namespace {

using records::DiskRecordA;
using records::LayoutEvidence;
using records::PlayerRecordB;
using records::SignatureMatch;
using records::SourcePlayerRecord;

using invariants_test::Image;
using invariants_test::SampleRecord;

// Zeros in every byte of a source record that neither tool reads, and after
// the length of every text: what a tidy application may leave there.
void Tidy(SourcePlayerRecord& r) {
    std::memset(&r.Top.Bytes103, 0, sizeof r.Top.Bytes103);
    const auto clearTail = [](auto& text) {
        const std::size_t used = std::min<std::size_t>(text.Length, sizeof text.Chars);
        std::memset(text.Chars + used, 0, sizeof text.Chars - used);
    };
    clearTail(r.Top.Text6);
    clearTail(r.Top.Text21);
    for (int k = 1; k <= 5; ++k) {
        std::memset(r.FirstTable[k].Unread511, 0, sizeof r.FirstTable[k].Unread511);
        std::memset(r.FirstTable[k].Unread517, 0, sizeof r.FirstTable[k].Unread517);
        std::memset(r.SecondTable[k].Unread482, 0, sizeof r.SecondTable[k].Unread482);
        clearTail(r.FirstTable[k].Head.Text2);
        for (int t = 1; t <= 5; ++t) clearTail(r.SecondTable[k].Texts0[t]);
    }
    std::memset(r.UntouchedArea, 0, sizeof r.UntouchedArea);
    for (int i = 6; i <= 25; ++i) r.LastTable[i] = 0;
}

// Zeros in a layout B record wherever the source layout has bytes the tools
// never read, but for what layout B always writes as zeros there anyway:
// Value513's low half, the first text of second-table entries 2..5, and
// LastTable 1..5.
void ClearWhereTheSourceKeepsUnreadBytes(PlayerRecordB& r) {
    for (int k = 1; k <= 5; ++k) r.FirstTable[k].Value513.Set(r.FirstTable[k].Value513.Get() & 0xFFFF0000U);
    for (int k = 2; k <= 5; ++k) r.SecondTable[k].Texts0[1] = {};
    for (int i = 1; i <= 5; ++i) r.LastTable[i] = 0;
}

class LayoutSignature : public ::testing::Test {
protected:
    testing_support::TestHost host;
    testing_support::ScopedHost scoped{host};
};

// Sample records (every byte varied, every code in range) and random bytes.
TEST_F(LayoutSignature, RandomSourceRecordsCarryNeither) {
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        for (std::int32_t n = 0; n < 100; ++n) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", record " + std::to_string(n));
            const auto source = SampleRecord(seed, n);
            ASSERT_EQ(records::JudgeLayoutA(Image(*source), n).Match, SignatureMatch::None) << "not even mended";
            ASSERT_EQ(records::JudgeLayoutB(Image(*source), n).Match, SignatureMatch::None) << "not even mended";
        }
    }
    std::uint64_t state = 88172645463325252ULL;
    auto random = std::make_unique<SourcePlayerRecord>();
    auto* bytes = reinterpret_cast<unsigned char*>(random.get());
    for (std::int32_t n = 0; n < 500; ++n) {
        for (std::size_t i = 0; i < records::StoredRecordSize; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            bytes[i] = static_cast<unsigned char>(state >> 32);
        }
        random->Top.RecordIndex.Set(static_cast<std::uint16_t>(n));
        ASSERT_EQ(records::JudgeLayoutA(bytes, n).Match, SignatureMatch::None) << "random record " << n;
        ASSERT_EQ(records::JudgeLayoutB(bytes, n).Match, SignatureMatch::None) << "random record " << n;
    }
}

// The worst case of source data, record by record: what each signature makes
// of it. Zeros where the tools never read may give a signature by chance;
// nothing in such a record proves one.
TEST_F(LayoutSignature, ASourceRecordThatKeepsZerosWhereTheToolsNeverReadProvesNeither) {
    struct Case {
        const char* What;
        std::function<void(SourcePlayerRecord&)> Make;  // from all zeros, numbered 7
        SignatureMatch A, B;
    };
    const auto blank = [](SourcePlayerRecord&) {};
    const Case cases[] = {
        {"a blank record", blank, SignatureMatch::Carried, SignatureMatch::Carried},
        {"a blank record with a name and values",
         [](SourcePlayerRecord& r) {
             r.Top.Text6.Length = 4;
             std::memcpy(r.Top.Text6.Chars, "ANNA", 4);
             r.Top.Value2.Set(123456);
             r.Top.Value19.Set(9);
             r.FirstTable[1].Value513.Set(1);
             r.FirstTable[1].Head.Code509 = 1;
         },
         SignatureMatch::None, SignatureMatch::Carried},
        {"every byte 0xFF", [](SourcePlayerRecord& r) { std::memset(&r, 0xFF, records::StoredRecordSize); },
         SignatureMatch::None, SignatureMatch::None},
        {"every byte a space", [](SourcePlayerRecord& r) { std::memset(&r, ' ', records::StoredRecordSize); },
         SignatureMatch::None, SignatureMatch::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto source = std::make_unique<SourcePlayerRecord>();
        c.Make(*source);
        source->Top.RecordIndex.Set(7);
        EXPECT_EQ(records::MatchLayoutA(Image(*source), 7), c.A);
        EXPECT_EQ(records::MatchLayoutB(Image(*source), 7), c.B);
    }
    // Tidy sample records, their read fields varied: never a proof.
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        for (std::int32_t n = 0; n < 40; ++n) {
            SCOPED_TRACE("tidy sample, seed " + std::to_string(seed) + ", record " + std::to_string(n));
            auto source = SampleRecord(seed, n);
            Tidy(*source);
            // The second table empty from entry 2 on and LastTable 1..5 zero, as
            // layout B writes where these bytes lie: the closest a source record comes to it.
            for (int k = 2; k <= 5; ++k) std::memset(&source->SecondTable[k], 0, sizeof source->SecondTable[k]);
            source->SecondTable[1].Code481 = 0;
            source->SecondTable[1].Value479.Set(0);
            for (int i = 1; i <= 5; ++i) source->LastTable[i] = 0;
            ASSERT_NE(records::JudgeLayoutA(Image(*source), n).Match, SignatureMatch::Proven);
            ASSERT_NE(records::JudgeLayoutB(Image(*source), n).Match, SignatureMatch::Proven);
        }
    }
}

// What each tool writes for sample files: its own signature, proven, and
// never the other layout's.
TEST_F(LayoutSignature, WhatEachToolWritesCarriesItsOwnSignatureOnly) {
    for (std::uint32_t seed : {3u, 4u, 500u}) {
        auto runA = std::make_unique<memory_run::RunA>();
        auto runB = std::make_unique<memory_run::RunB>();
        for (std::int16_t n = 0; n < 60; ++n) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", record " + std::to_string(n));
            const auto source = SampleRecord(seed, n);
            const DiskRecordA& a = runA->Write(*source, n);
            ASSERT_EQ(records::MatchLayoutA(Image(a), n), SignatureMatch::Proven);
            ASSERT_EQ(records::MatchLayoutB(Image(a), n), SignatureMatch::None);
            ASSERT_EQ(records::MatchLayoutA(Image(a), n + 1), SignatureMatch::None) << "numbered as written";
            const PlayerRecordB& b = runB->Write(*source, n);
            ASSERT_EQ(records::MatchLayoutB(Image(b), n), SignatureMatch::Proven);
            ASSERT_EQ(records::MatchLayoutA(Image(b), n), SignatureMatch::None);
            ASSERT_EQ(records::MatchLayoutB(Image(b), n + 1), SignatureMatch::None) << "numbered as written";
        }
    }
}

// The parts of a signature beyond the invariant checkers': the codes each
// tool derives, and layout A's copy of the source's first ten bytes.
TEST_F(LayoutSignature, WhatTheToolsDeriveIsPartOfTheSignature) {
    const auto source = SampleRecord(21, 2);
    source->Top.Text6.Length = 12;
    auto runA = std::make_unique<memory_run::RunA>();
    auto runB = std::make_unique<memory_run::RunB>();
    const DiskRecordA writtenA = runA->Write(*source, 2);
    const PlayerRecordB writtenB = runB->Write(*source, 2);
    struct CaseA {
        const char* What;
        std::function<void(DiskRecordA&)> Change;
        SignatureMatch Expected;
    };
    const CaseA casesA[] = {
        {"as written", [](DiskRecordA&) {}, SignatureMatch::Proven},
        {"Code481 not derived from Code509 6",
         [](DiskRecordA& d) {
             d.Record.FirstTable[3].Head.Code509 = 6;
             d.Record.SecondTable[3].Code481 = 0;
         },
         SignatureMatch::None},
        {"Code481 derived from Code509 13",
         [](DiskRecordA& d) {
             d.Record.FirstTable[3].Head.Code509 = 13;
             d.Record.SecondTable[3].Code481 = 3;
         },
         SignatureMatch::Proven},
        {"Code481 kept beside Code509 2",
         [](DiskRecordA& d) {
             d.Record.FirstTable[3].Head.Code509 = 2;
             d.Record.SecondTable[3].Code481 = 1;
         },
         SignatureMatch::Proven},
        {"Code475 18 beside a Code476 other than 0",
         [](DiskRecordA& d) {
             d.Record.SecondTable[2].Code475 = 18;
             d.Record.SecondTable[2].Code476 = 5;
         },
         SignatureMatch::None},
        {"Code475 18 beside Code476 0",
         [](DiskRecordA& d) {
             d.Record.SecondTable[2].Code475 = 18;
             d.Record.SecondTable[2].Code476 = 0;
         },
         SignatureMatch::Proven},
        {"Value2 unlike its copy", [](DiskRecordA& d) { d.Record.Top.Value2.Set(d.Record.Top.Value2.Get() ^ 0x100); },
         SignatureMatch::None},
        // Each of the copy's four bytes counts, the first and the last too.
        {"Value2's first byte unlike its copy", [](DiskRecordA& d) { d.SourceHead[2] ^= 0x01; }, SignatureMatch::None},
        {"Value2's third byte unlike its copy", [](DiskRecordA& d) { d.SourceHead[4] ^= 0x10; }, SignatureMatch::None},
        {"Value2's last byte unlike its copy", [](DiskRecordA& d) { d.SourceHead[5] ^= 0x80; }, SignatureMatch::None},
        {"Text6 longer than its copy says", [](DiskRecordA& d) { d.SourceHead[6] = 11; }, SignatureMatch::None},
        {"Text6 cut to 12 from a copy of 200", [](DiskRecordA& d) { d.SourceHead[6] = 200; }, SignatureMatch::Proven},
        {"Text6's third character unlike its copy", [](DiskRecordA& d) { d.SourceHead[9] ^= 1; }, SignatureMatch::None},
        {"Text6 of two characters: the third copied character is not compared",
         [](DiskRecordA& d) {
             d.Record.Top.Text6.Length = 2;
             d.SourceHead[6] = 2;
             d.SourceHead[9] ^= 1;
         },
         SignatureMatch::Proven},
        {"Value2 zero and Text6 empty: the rest of the record proves it",
         [](DiskRecordA& d) {
             d.Record.Top.Value2.Set(0);
             std::memset(d.SourceHead + 2, 0, 4);
             d.Record.Top.Text6.Length = 0;
             d.SourceHead[6] = 0;
         },
         SignatureMatch::Proven},
        {"the source's record number in the copy is not compared", [](DiskRecordA& d) { d.SourceHead[0] ^= 0x55; },
         SignatureMatch::Proven},
    };
    for (const CaseA& c : casesA) {
        SCOPED_TRACE(std::string("layout A: ") + c.What);
        auto disk = std::make_unique<DiskRecordA>(writtenA);
        c.Change(*disk);
        EXPECT_EQ(records::MatchLayoutA(Image(*disk), 2), c.Expected);
    }
    struct CaseB {
        const char* What;
        std::function<void(PlayerRecordB&)> Change;
        SignatureMatch Expected;
    };
    const CaseB casesB[] = {
        {"as written", [](PlayerRecordB&) {}, SignatureMatch::Proven},
        {"Code481 not derived from Code509 8",
         [](PlayerRecordB& r) {
             r.FirstTable[5].Head.Code509 = 8;
             r.SecondTable[5].Code481 = 3;
         },
         SignatureMatch::None},
        {"Code481 derived from Code509 8",
         [](PlayerRecordB& r) {
             r.FirstTable[5].Head.Code509 = 8;
             r.SecondTable[5].Code481 = 2;
         },
         SignatureMatch::Proven},
        // What lies where a source record keeps bytes the tools never read.
        {"nothing where the source layout keeps unread bytes",
         [](PlayerRecordB& r) {
             ClearWhereTheSourceKeepsUnreadBytes(r);
             r.FirstTable[2].Value513.Set(0x12340000);
         },
         SignatureMatch::Carried},
        {"only Value513's low half in entry 4",
         [](PlayerRecordB& r) {
             ClearWhereTheSourceKeepsUnreadBytes(r);
             r.FirstTable[4].Value513.Set(1);
         },
         SignatureMatch::Proven},
        {"only the first text of second-table entry 3",
         [](PlayerRecordB& r) {
             ClearWhereTheSourceKeepsUnreadBytes(r);
             r.SecondTable[3].Texts0[1].Length = 1;
             r.SecondTable[3].Texts0[1].Chars[0] = 'X';
         },
         SignatureMatch::Proven},
        {"only LastTable[3]",
         [](PlayerRecordB& r) {
             ClearWhereTheSourceKeepsUnreadBytes(r);
             r.LastTable[3] = 9;
         },
         SignatureMatch::Proven},
        {"the first text of second-table entry 1, which lies where the source's does",
         [](PlayerRecordB& r) {
             ClearWhereTheSourceKeepsUnreadBytes(r);
             r.SecondTable[1].Texts0[1] = {};
             r.SecondTable[1].Texts0[1].Length = 1;
             r.SecondTable[1].Texts0[1].Chars[0] = 'X';
         },
         SignatureMatch::Carried},
    };
    for (const CaseB& c : casesB) {
        SCOPED_TRACE(std::string("layout B: ") + c.What);
        auto record = std::make_unique<PlayerRecordB>(writtenB);
        c.Change(*record);
        EXPECT_EQ(records::MatchLayoutB(Image(*record), 2), c.Expected);
    }
}

// A whole file: every record must carry the signature and one must prove it.
TEST_F(LayoutSignature, AFileIsConvertedOnlyAsAWhole) {
    constexpr int Count = 8;
    std::vector<std::vector<unsigned char>> fileA, fileB, source, blank;
    auto runA = std::make_unique<memory_run::RunA>();
    auto runB = std::make_unique<memory_run::RunB>();
    for (std::int16_t n = 0; n < Count; ++n) {
        const auto record = SampleRecord(31, n);
        const unsigned char* a = Image(runA->Write(*record, n));
        const unsigned char* b = Image(runB->Write(*record, n));
        fileA.emplace_back(a, a + records::StoredRecordSize);
        fileB.emplace_back(b, b + records::StoredRecordSize);
        source.emplace_back(Image(*record), Image(*record) + records::StoredRecordSize);
        std::vector<unsigned char> zero(records::StoredRecordSize, 0);
        zero[0] = static_cast<unsigned char>(n);
        blank.push_back(zero);
    }
    // A blank file converted by PLYCONVA with one record of data among them.
    auto mostlyBlankA = blank;
    {
        auto run = std::make_unique<memory_run::RunA>();
        for (std::int16_t n = 0; n < Count; ++n) {
            auto record = std::make_unique<SourcePlayerRecord>();
            std::memcpy(record.get(), blank[static_cast<std::size_t>(n)].data(), records::StoredRecordSize);
            if (n == 5) record->Top.Value2.Set(77);
            const unsigned char* a = Image(run->Write(*record, n));
            mostlyBlankA[static_cast<std::size_t>(n)].assign(a, a + records::StoredRecordSize);
        }
    }
    auto mixed = fileA;
    mixed[6] = source[6];
    struct Case {
        const char* What;
        const std::vector<std::vector<unsigned char>>* File;
        char Layout;
        int ReadUntilClosed;  // records read before no layout fits any more; Count when all are
    };
    const Case cases[] = {
        {"layout A", &fileA, 'A', Count},
        {"layout B", &fileB, 'B', Count},
        {"source layout", &source, 0, 1},
        {"blank records", &blank, 0, Count},
        {"blank records converted to layout A, one with data", &mostlyBlankA, 'A', Count},
        {"layout A with one source record", &mixed, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        LayoutEvidence evidence;
        int read = 0;
        for (std::int32_t n = 0; n < Count && evidence.Open(); ++n) {
            evidence.Note((*c.File)[static_cast<std::size_t>(n)].data(), n);
            ++read;
        }
        EXPECT_EQ(evidence.Layout(), c.Layout);
        EXPECT_EQ(read, c.ReadUntilClosed);
    }
    EXPECT_EQ(LayoutEvidence().Layout(), 0) << "no record, no layout";
}

}  // namespace
