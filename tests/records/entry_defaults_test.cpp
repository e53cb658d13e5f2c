// The entry initialisers of both target layouts: each writes every byte of
// its entry, to the entry's defaults, and nothing outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "convert_a/convert_a.h"
#include "records/record_a.h"
#include "records/record_b.h"

namespace {

using Image = std::vector<std::uint8_t>;

// The image of a record of 0xEE bytes after init has run on it.
template <class Record>
Image AfterInit(const std::function<void(Record&)>& init) {
    auto record = std::make_unique<Record>();
    std::memset(record.get(), 0xEE, sizeof(Record));
    init(*record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.get());
    return Image(bytes, bytes + sizeof(Record));
}

struct DefaultsCase {
    const char* What;
    // A record of 0xEE bytes after the initialiser has run on its entry 3.
    Image Actual;
    std::size_t EntryOffset;  // of entry 3 in the record
    std::size_t EntrySize;
    // The entry's nonzero defaults: offset within the entry, byte.
    std::vector<std::pair<std::size_t, std::uint8_t>> Defaults;
};

// The defaults of a first-table entry, in both layouts: Byte63 = 2,
// Code509 = 1, Byte510 = 1 and Value513 = 1 (little-endian, at +511).
const std::vector<std::pair<std::size_t, std::uint8_t>> FirstEntryDefaults = {{63, 2}, {509, 1}, {510, 1}, {511, 1}};

TEST(EntryDefaults, EachInitialiserWritesItsWholeEntryAndNothingElse) {
    const DefaultsCase cases[] = {
        {"InitEntryA1",
         AfterInit<records::PlayerRecordA>([](records::PlayerRecordA& r) { convert_a::InitEntryA1(r.FirstTable[3]); }),
         183 + 2 * 517, 517, FirstEntryDefaults},
        {"InitEntryA2",
         AfterInit<records::PlayerRecordA>([](records::PlayerRecordA& r) { convert_a::InitEntryA2(r.SecondTable[3]); }),
         2768 + 2 * 612, 612, {}},
        {"InitEntryB1",
         AfterInit<records::PlayerRecordB>([](records::PlayerRecordB& r) { records::InitEntryB1(r.FirstTable[3]); }),
         183 + 2 * 521, 521, FirstEntryDefaults},
        {"InitEntryB2",
         AfterInit<records::PlayerRecordB>([](records::PlayerRecordB& r) { records::InitEntryB2(r.SecondTable[3]); }),
         2788 + 2 * 610, 610, {}},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.What);
        Image expected(c.Actual.size(), 0xEE);
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(c.EntryOffset), c.EntrySize, std::uint8_t{0});
        for (const auto& [at, value] : c.Defaults) expected[c.EntryOffset + at] = value;
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(c.Actual[i], expected[i]) << "at " << i;
    }
}

// Value513's default reads back as the 32-bit value 1.
TEST(EntryDefaults, Value513DefaultsToOne) {
    auto a = std::make_unique<records::EntryA1>();
    auto b = std::make_unique<records::EntryB1>();
    std::memset(a.get(), 0xEE, sizeof *a);
    std::memset(b.get(), 0xEE, sizeof *b);
    convert_a::InitEntryA1(*a);
    records::InitEntryB1(*b);
    EXPECT_EQ(a->Value513.Get(), 1u);
    EXPECT_EQ(b->Value513.Get(), 1u);
}

}  // namespace
