// A converted file stays recognised when records are mended: every field of
// a record a tool wrote, set to anything, leaves the record carrying its
// layout mended in that field, and the file in its layout as long as it
// still holds a proof; random edits of random files, the same. And the other
// side: source records that differ from a signature in one field never
// prove it, so a source file that keeps zeros where the tools never read is
// never taken for converted, mended or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "memory_run.h"
#include "records/layout_signature.h"
#include "records/record_fields.h"
#include "sample_images.h"
#include "test_host.h"

namespace {

using records::Layout;
using records::NamedField;
using records::RecordSignature;
using records::SignatureMatch;
using records::SourcePlayerRecord;
using invariants_test::Image;
using invariants_test::SampleRecord;

using Record = std::vector<unsigned char>;
using File = std::vector<Record>;

constexpr std::size_t Size = records::StoredRecordSize;

struct Random {
    std::uint64_t State;
    std::uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<std::uint32_t>(State >> 32);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

char Letter(Layout layout) { return layout == Layout::A ? 'A' : 'B'; }

// A sample file of count records as the layout's tool writes it.
File Converted(Layout layout, std::uint32_t seed, int count) {
    auto runA = std::make_unique<memory_run::RunA>();
    auto runB = std::make_unique<memory_run::RunB>();
    File file;
    for (std::int16_t n = 0; n < count; ++n) {
        const auto source = SampleRecord(seed, n);
        const unsigned char* bytes = layout == Layout::A ? Image(runA->Write(*source, n)) : Image(runB->Write(*source, n));
        file.emplace_back(bytes, bytes + Size);
    }
    return file;
}

RecordSignature Judge(Layout layout, const Record& record, std::int32_t number) {
    return layout == Layout::A ? records::JudgeLayoutA(record.data(), number) : records::JudgeLayoutB(record.data(), number);
}

// What the file shows, read as the tools read it: record by record while a
// layout still fits.
records::LayoutEvidence Evidence(const File& file) {
    records::LayoutEvidence evidence;
    for (std::size_t n = 0; n < file.size() && evidence.Open(); ++n) {
        evidence.Note(file[n].data(), static_cast<std::int32_t>(n));
    }
    return evidence;
}

char FileLayout(const File& file) { return Evidence(file).Layout(); }

bool HoldsProof(const File& file) {
    for (const Record& record : file) {
        if (records::NonzeroWhereSourceIsUnread(record.data())) return true;
    }
    return false;
}

// Sets the field's bytes as a --set of it may leave them: all zeros, all
// ones, each byte one more, or random bytes.
void Set(Record& record, const NamedField& field, int how, Random& random) {
    unsigned char* at = record.data() + field.Offset;
    for (std::size_t i = 0; i < field.Size; ++i) {
        switch (how) {
            case 0: at[i] = 0; break;
            case 1: at[i] = 0xFF; break;
            case 2: at[i] = static_cast<unsigned char>(at[i] + 1); break;
            default: at[i] = static_cast<unsigned char>(random.Next()); break;
        }
    }
}

// The record is still in its layout, and where a part broke, it names the field set.
void ExpectMendedIn(const RecordSignature& signature, const NamedField& field) {
    ASSERT_NE(signature.Match, SignatureMatch::None);
    if (signature.Whole()) return;
    const auto offset = static_cast<std::int32_t>(field.Offset);
    EXPECT_TRUE(signature.Field == offset || signature.OrField == offset)
        << "mended in the field at " << signature.Field << " or " << signature.OrField;
}

class MendedLayout : public ::testing::Test {
protected:
    testing_support::TestHost host;
    testing_support::ScopedHost scoped{host};
};

// Every field of every record of files of one and two records, in both
// layouts, set four ways: the record keeps its layout, mended in that field,
// and the file its layout unless the edit cleared its last proof.
TEST_F(MendedLayout, AnyFieldSetAnyWayKeepsTheLayout) {
    Random random{0x9E3779B97F4A7C15ULL};
    int mended = 0;
    int unproven = 0;
    for (const Layout layout : {Layout::A, Layout::B}) {
        for (const int count : {1, 2}) {
            const File file = Converted(layout, 3, count);
            ASSERT_EQ(FileLayout(file), Letter(layout));
            for (int n = 0; n < count; ++n) {
                for (const NamedField& field : records::LayoutFields(layout)) {
                    for (int how = 0; how < 4; ++how) {
                        SCOPED_TRACE(std::string("layout ") + Letter(layout) + ", " + std::to_string(count) +
                                     " records, record " + std::to_string(n) + ", " + field.Name + ", way " +
                                     std::to_string(how));
                        File edited = file;
                        Set(edited[static_cast<std::size_t>(n)], field, how, random);
                        const RecordSignature signature = Judge(layout, edited[static_cast<std::size_t>(n)], n);
                        ExpectMendedIn(signature, field);
                        if (signature.Mended()) ++mended;
                        const bool proof = HoldsProof(edited);
                        if (!proof) ++unproven;
                        ASSERT_EQ(FileLayout(edited), proof ? Letter(layout) : 0);
                    }
                }
            }
        }
    }
    EXPECT_GT(mended, 1000) << "the edits break signatures";
    EXPECT_EQ(unproven, 0) << "a sample record holds proof in more than one field";
}

// The file whose one proof lies in one field: edited there, it is byte for
// byte a source file that keeps zeros where the tools never read, and is
// no longer taken for converted; edited anywhere else, it still is.
TEST_F(MendedLayout, AFileWhoseOnlyProofIsOneFieldKeepsItElsewhere) {
    auto source = std::make_unique<SourcePlayerRecord>();
    source->Top.Value2.Set(7);  // record 0 of a new player: Value2 alone
    auto run = std::make_unique<memory_run::RunA>();
    const unsigned char* bytes = Image(run->Write(*source, 0));
    const File file{Record(bytes, bytes + Size)};
    ASSERT_EQ(FileLayout(file), 'A');
    const NamedField* head = records::FindField(Layout::A, "SourceHead");
    const NamedField* value2 = records::FindField(Layout::A, "Value2");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(value2, nullptr);
    File edited = file;
    std::memset(edited[0].data() + head->Offset, 0, head->Size);
    EXPECT_EQ(std::memcmp(edited[0].data(), source.get(), Size), 0) << "it is the source record";
    EXPECT_EQ(FileLayout(edited), 0);
    edited = file;
    edited[0][value2->Offset] = 5;
    EXPECT_EQ(FileLayout(edited), 'A') << "Value2 changed, its copy still proves it";
    EXPECT_TRUE(Judge(Layout::A, edited[0], 0).Mended());
}

// Random files, random records mended in random fields (one field in each
// record at most), seeded: the file keeps its layout while it holds a proof.
TEST_F(MendedLayout, RandomEditsOfRandomFilesKeepTheLayout) {
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        Random random{seed * 0x2545F4914F6CDD1DULL};
        const Layout layout = random.Below(2) == 0 ? Layout::A : Layout::B;
        const int count = 1 + static_cast<int>(random.Below(3));
        File file = Converted(layout, random.Next(), count);
        // Sparse records too: what a tool writes for a near-blank source record.
        const bool sparse = random.Below(4) == 0;
        if (sparse) {
            auto run = std::make_unique<memory_run::RunA>();
            auto runB = std::make_unique<memory_run::RunB>();
            for (std::int16_t n = 0; n < count; ++n) {
                auto source = std::make_unique<SourcePlayerRecord>();
                source->Top.RecordIndex.Set(static_cast<std::uint16_t>(n));
                source->Top.Value2.Set(random.Below(3));
                source->FirstTable[1].Value513.Set(random.Below(2));
                const unsigned char* b = layout == Layout::A ? Image(run->Write(*source, n)) : Image(runB->Write(*source, n));
                file[static_cast<std::size_t>(n)].assign(b, b + Size);
            }
        }
        const bool before = Evidence(file).Holds(Letter(layout));
        const std::span<const NamedField> fields = records::LayoutFields(layout);
        for (int n = 0; n < count; ++n) {
            if (random.Below(3) == 0) continue;
            const NamedField& field = fields[random.Below(static_cast<std::uint32_t>(fields.size()))];
            Set(file[static_cast<std::size_t>(n)], field, static_cast<int>(random.Below(4)), random);
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Every record still carries the layout: the file is in it while a proof stands.
        EXPECT_EQ(Evidence(file).Holds(Letter(layout)), HoldsProof(file)) << (before ? "recognised before" : "");
        // Sample records hold data that only their own layout carries.
        if (!sparse && before) {
            EXPECT_EQ(FileLayout(file), Letter(layout));
        }
    }
}

// Source records as a tidy application leaves them (zeros where the tools
// never read) that differ from a signature in one field, or in any field
// the tools read, set to anything: never a proof, so never converted.
TEST_F(MendedLayout, SourceRecordsThatMissASignatureByOneFieldProveNothing) {
    struct Case {
        const char* What;
        void (*Make)(SourcePlayerRecord&);
        SignatureMatch A, B;
        bool MendedA;
    };
    const Case cases[] = {
        {"Value2 without its copy", [](SourcePlayerRecord& r) { r.Top.Value2.Set(5); }, SignatureMatch::Carried,
         SignatureMatch::Carried, true},
        {"a name without its copy",
         [](SourcePlayerRecord& r) {
             r.Top.Text6.Length = 4;
             std::memcpy(r.Top.Text6.Chars, "ANNA", 4);
         },
         SignatureMatch::Carried, SignatureMatch::Carried, true},
        {"a code 9, which layout A never writes", [](SourcePlayerRecord& r) { r.FirstTable[1].Head.Code509 = 9; },
         SignatureMatch::Carried, SignatureMatch::Carried, true},
        {"Code481 unlike what Code509 derives", [](SourcePlayerRecord& r) { r.FirstTable[1].Head.Code509 = 6; },
         SignatureMatch::Carried, SignatureMatch::Carried, true},
        {"two fields off the signature",
         [](SourcePlayerRecord& r) {
             r.Top.Value2.Set(5);
             r.Top.Text6.Length = 1;
             r.Top.Text6.Chars[0] = 'X';
             r.FirstTable[1].Head.Code509 = 9;
         },
         SignatureMatch::None, SignatureMatch::Carried, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto source = std::make_unique<SourcePlayerRecord>();
        source->Top.RecordIndex.Set(1);
        c.Make(*source);
        const Record record(Image(*source), Image(*source) + Size);
        const RecordSignature a = Judge(Layout::A, record, 1);
        EXPECT_EQ(a.Match, c.A);
        EXPECT_EQ(a.Mended(), c.MendedA);
        EXPECT_EQ(Judge(Layout::B, record, 1).Match, c.B);
        EXPECT_EQ(FileLayout({Record(record.size()), record}), 0);
    }
    // Tidy sample records, each field the tools read set to anything.
    Random random{77};
    const auto unread = [](const NamedField& field) {
        return field.Name.find("Unread") != std::string::npos || field.Name == "UntouchedArea" ||
               field.Name == "Bytes103" || field.Name == "LastTable";
    };
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        auto source = SampleRecord(seed, 0);
        Record tidy(Image(*source), Image(*source) + Size);
        for (const NamedField& field : records::LayoutFields(Layout::Source)) {
            if (unread(field)) std::memset(tidy.data() + field.Offset, 0, field.Size);
        }
        ASSERT_FALSE(records::NonzeroWhereSourceIsUnread(tidy.data()));
        for (const NamedField& field : records::LayoutFields(Layout::Source)) {
            if (unread(field)) continue;
            for (int how = 0; how < 4; ++how) {
                Record edited = tidy;
                Set(edited, field, how, random);
                ASSERT_NE(Judge(Layout::A, edited, 0).Match, SignatureMatch::Proven) << field.Name;
                ASSERT_NE(Judge(Layout::B, edited, 0).Match, SignatureMatch::Proven) << field.Name;
                ASSERT_EQ(FileLayout({edited}), 0) << field.Name;
            }
        }
    }
}

// What the rule may take for converted, as the manual says: a source record
// that matches a layout's signature in every field but one (the tables
// empty past their first entry) and holds data where the tools never read.
// Data in two such places, or table data, and it is not.
TEST_F(MendedLayout, WhatTheRuleMayTakeForConvertedIsANearlyEmptyRecordWithUnreadData) {
    auto source = std::make_unique<SourcePlayerRecord>();
    source->Top.Value2.Set(5);
    source->UntouchedArea[100] = 1;
    const Record record(Image(*source), Image(*source) + Size);
    EXPECT_EQ(Judge(Layout::A, record, 0).Match, SignatureMatch::None) << "Value2's copy and the area: two fields";
    source->Top.Value2.Set(0);
    const Record oneField(Image(*source), Image(*source) + Size);
    EXPECT_EQ(Judge(Layout::A, oneField, 0).Match, SignatureMatch::Proven);
    EXPECT_NE(FileLayout({oneField}), 0) << "taken for converted (layout B carries it too)";
    const auto sample = SampleRecord(5, 0);
    sample->UntouchedArea[100] = 1;
    const Record full(Image(*sample), Image(*sample) + Size);
    EXPECT_EQ(FileLayout({full}), 0) << "a record with table data";
}

}  // namespace

namespace {

// Broken parts in two fields are no one edit's work, also where both lie in
// one stretch that the layout writes as zeros.
TEST_F(MendedLayout, PartsBrokenInTwoFieldsAreNoEdit) {
    struct Case {
        const char* What;
        Layout Of;
        std::vector<std::pair<const char*, std::size_t>> Fields;  // a byte of each field (by its place in it) set
        bool Carried;
    };
    const Case cases[] = {
        {"one byte table of layout A's zeros", Layout::A, {{"SecondTable[1].Bytes493", 0}}, true},
        {"two byte tables in one stretch of zeros", Layout::A, {{"SecondTable[1].Bytes482", 0}, {"SecondTable[1].Bytes589", 22}}, false},
        {"the area and LastTable", Layout::A, {{"UntouchedArea", 9}, {"LastTable", 5}}, false},
        {"one of layout B's zeros", Layout::B, {{"SecondTable[3].Bytes516", 3}}, true},
        {"two tables of layout B's zeros", Layout::B, {{"SecondTable[3].Bytes480", 0}, {"SecondTable[3].Bytes587", 1}}, false},
        {"a value and a code", Layout::B, {{"FirstTable[1].Value517", 0}, {"FirstTable[2].Code475", 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Record record = Converted(c.Of, 9, 2)[1];
        for (const auto& [name, at] : c.Fields) {
            const NamedField* field = records::FindField(c.Of, name);
            ASSERT_NE(field, nullptr) << name;
            record[field->Offset + at] = field->Form == records::FieldForm::Code ? 0x7F : 1;
        }
        EXPECT_EQ(Judge(c.Of, record, 1).Match != SignatureMatch::None, c.Carried);
    }
}

}  // namespace

namespace {

// The rule names a broken part by the field that holds its bytes: each
// converted layout's fields lie in order and cover the stored record, each
// byte in one field.
TEST(MendedLayoutFields, EachByteOfAConvertedRecordLiesInOneField) {
    for (const Layout layout : {Layout::A, Layout::B}) {
        SCOPED_TRACE(Letter(layout));
        std::size_t next = 0;
        for (const NamedField& field : records::LayoutFields(layout)) {
            ASSERT_EQ(field.Offset, next) << field.Name;
            next += field.Size;
        }
        EXPECT_EQ(next, records::StoredRecordSize);
    }
}

}  // namespace
