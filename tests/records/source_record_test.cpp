// The source record's byte image: element offsets through table indexing
// and little-endian reads from raw file bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "records/source_record.h"

namespace {

using records::SourcePlayerRecord;

// Byte offset of member within the object that starts at base.
std::ptrdiff_t OffsetIn(const void* base, const void* member) {
    // Both pointers become byte pointers first, so the difference counts bytes, not elements. They
    // must point into the same object.
    return static_cast<const std::uint8_t*>(member) - static_cast<const std::uint8_t*>(base);
}

TEST(SourceRecord, TableElementsLieWhereTheLayoutPutsThem) {
    auto rec = std::make_unique<SourcePlayerRecord>();
    for (int k = 1; k <= 5; ++k) {
        // Indices start at 1, so entry 3 lies at 183 + 2 * 521 = 1225. Five entries end at 183 + 5
        // * 521 = 2788, exactly where SecondTable begins.
        EXPECT_EQ(OffsetIn(rec.get(), &rec->FirstTable[k]), 183 + (k - 1) * 521) << "FirstTable " << k;
        EXPECT_EQ(OffsetIn(rec.get(), &rec->SecondTable[k]), 2788 + (k - 1) * 612) << "SecondTable " << k;
        EXPECT_EQ(OffsetIn(rec.get(), &rec->Top.Blocks108[k]), 108 + (k - 1) * 15) << "Blocks108 " << k;
        EXPECT_EQ(OffsetIn(rec.get(), &rec->Top.Bytes98[k]), 97 + k) << "Bytes98 " << k;
    }
    // Offsets below are taken from the entry's own start, so which entry is picked does not change
    // them.
    const records::SourceEntry1& e1 = rec->FirstTable[3];
    EXPECT_EQ(OffsetIn(&e1, &e1.Head.Items128[1]), 128);
    EXPECT_EQ(OffsetIn(&e1, &e1.Head.Items128[60]), 128 + 59 * 5);
    EXPECT_EQ(OffsetIn(&e1, &e1.Head.Bytes89[0]), 89);
    EXPECT_EQ(OffsetIn(&e1, &e1.Head.Bytes89[2]), 91);
    const records::SourceEntry2& e2 = rec->SecondTable[4];
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(OffsetIn(&e2, &e2.Texts0[k]), (k - 1) * 86) << "Texts0 " << k;
    // Bytes442 is indexed from 7, not 0 or 1: index 21 lies 14 bytes on, at 456, and Bytes457
    // follows directly.
    EXPECT_EQ(OffsetIn(&e2, &e2.Bytes442[7]), 442);
    EXPECT_EQ(OffsetIn(&e2, &e2.Bytes442[21]), 456);
    EXPECT_EQ(OffsetIn(&e2, &e2.Bytes457[0]), 457);
    EXPECT_EQ(OffsetIn(&e2, &e2.Bytes457[13]), 470);
}

TEST(SourceRecord, FieldsReadLittleEndianFromTheFileBytes) {
    // A stored record as it comes from the file, filled by offset.
    auto raw = std::make_unique<std::uint8_t[]>(sizeof(SourcePlayerRecord));
    std::memset(raw.get(), 0, sizeof(SourcePlayerRecord));
    const std::uint8_t index[] = {0x34, 0x12};
    const std::uint8_t value2[] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(raw.get() + 0, index, 2);
    std::memcpy(raw.get() + 2, value2, 4);
    // A text is a length byte followed by its characters; View() must stop after these 3.
    raw[6] = 3;  // Text6 length
    std::memcpy(raw.get() + 7, "abc", 3);
    raw[97] = 0x97;
    const std::size_t entry2 = 183 + 521;  // FirstTable[2]
    raw[entry2 + 509] = 0xFF;
    // Four different bytes, so a swapped order would show: the lowest comes first, giving
    // 0x04030201.
    const std::uint8_t value513[] = {0x01, 0x02, 0x03, 0x04};
    std::memcpy(raw.get() + entry2 + 513, value513, 4);
    // Entry 5 starts at 2788 + 4 * 612 = 5236, and its third text at 5236 + 2 * 86 = 5408.
    const std::size_t second5 = 2788 + 4 * 612;  // SecondTable[5]
    raw[second5 + 2 * 86] = 2;                   // Texts0[3] length
    std::memcpy(raw.get() + second5 + 2 * 86 + 1, "xy", 2);
    raw[second5 + 481] = 0x03;
    raw[18673] = 0xA1;

    auto rec = std::make_unique<SourcePlayerRecord>();
    // The stored bytes are laid straight over the struct with no parsing, so every check below
    // depends on its fields having no padding between them.
    std::memcpy(rec.get(), raw.get(), records::StoredRecordSize);
    EXPECT_EQ(rec->Top.RecordIndex.Get(), 0x1234);
    EXPECT_EQ(rec->Top.Value2.Get(), 0x12345678u);
    EXPECT_EQ(rec->Top.Text6.View(), "abc");
    EXPECT_EQ(rec->Top.Byte97, 0x97);
    // The stored byte is 0xFF; only its reading as a signed byte gives -1.
    EXPECT_EQ(layout::SignedByte(rec->FirstTable[2].Head.Code509), -1);
    EXPECT_EQ(rec->FirstTable[2].Value513.Get(), 0x04030201u);
    EXPECT_EQ(rec->SecondTable[5].Texts0[3].View(), "xy");
    EXPECT_EQ(rec->SecondTable[5].Code481, 3);
    EXPECT_EQ(rec->LastTable[1], 0xA1);
}

}  // namespace
