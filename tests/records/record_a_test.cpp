// Layout A's byte image: element offsets through table indexing and the
// end of the record.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "records/record_a.h"

namespace {

using records::PlayerRecordA;

// Byte offset of member within the object that starts at base.
std::ptrdiff_t OffsetIn(const void* base, const void* member) {
    return static_cast<const std::uint8_t*>(member) - static_cast<const std::uint8_t*>(base);
}

TEST(RecordA, TableElementsLieWhereTheLayoutPutsThem) {
    auto rec = std::make_unique<PlayerRecordA>();
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(OffsetIn(rec.get(), &rec->FirstTable[k]), 183 + (k - 1) * 517) << "FirstTable " << k;
        EXPECT_EQ(OffsetIn(rec.get(), &rec->SecondTable[k]), 2768 + (k - 1) * 612) << "SecondTable " << k;
    }
    const records::EntryA1& e1 = rec->FirstTable[5];
    EXPECT_EQ(OffsetIn(&e1, &e1.Head.Items128[60]), 128 + 59 * 5);
    EXPECT_EQ(OffsetIn(&e1, &e1.Value513), 511);
    const records::EntryA2& e2 = rec->SecondTable[5];
    EXPECT_EQ(OffsetIn(&e2, &e2.Bytes589[23]), 611);
    // The last table closes the record exactly.
    EXPECT_EQ(OffsetIn(rec.get(), &rec->LastTable[1]), 18653);
    EXPECT_EQ(OffsetIn(rec.get(), &rec->LastTable[25]), static_cast<std::ptrdiff_t>(sizeof(PlayerRecordA)) - 1);
    EXPECT_EQ(OffsetIn(rec.get(), &rec->SecondTable[5]) + 612, 5828);
}

}  // namespace
