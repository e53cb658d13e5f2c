/*
 * Pins the byte image of a layout B record by writing through its named fields. Each landmark
 * pairs a function that returns a reference to one byte with the offset where that byte must lie.
 * The test stores a marker through the reference in a fresh, zeroed record, then scans the whole
 * image for nonzero bytes. Exactly one offset may come back, so a misplaced field fails.
 */
#include "records/record_b.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>


namespace {

using records::PlayerRecordB;

// The record's bytes as they are written to the file.
const std::uint8_t* Image(const PlayerRecordB& record) { return reinterpret_cast<const std::uint8_t*>(&record); }

// Offsets of the nonzero bytes of an image.
std::vector<std::size_t> NonzeroOffsets(const std::uint8_t* image, std::size_t size) {
    // Offsets are collected in ascending order, and an image of zeros gives an empty list.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < size; ++i)
        if (image[i] != 0) offsets.push_back(i);
    return offsets;
}

struct Landmark {
    const char* What;
    // Must yield a reference into the record. The lambdas below spell out their return type for
    // this reason, since a deduced one would be a copy of the byte.
    std::function<std::uint8_t&(PlayerRecordB&)> Byte;
    std::size_t Offset;
};

// A byte reached through the named fields lands at its place in the image.
TEST(RecordBLayout, NamedBytesLandAtTheirOffsets) {
    // The sums follow the table strides. FirstTable[3] starts at 183 + 2 * 521 = 1225; its
    // Items128[60] lies 128 + 59 * 5 = 423 bytes in, and ItemByte4 four further, at 427. The areas
    // also have to meet: FirstTable ends at 2787 and SecondTable starts at 2788, UntouchedArea
    // ends at 18663 and LastTable starts at 18664. A number in a field's name need not be its
    // offset here: Code481 lies at 479.
    const Landmark landmarks[] = {
        {"RecordIndex low byte", [](PlayerRecordB& r) -> std::uint8_t& { return r.Top.RecordIndex.Bytes[0]; }, 0},
        {"Text6 last character", [](PlayerRecordB& r) -> std::uint8_t& { return r.Top.Text6.Chars[11]; }, 18},
        {"Byte97", [](PlayerRecordB& r) -> std::uint8_t& { return r.Top.Byte97; }, 97},
        {"Bytes103[5]", [](PlayerRecordB& r) -> std::uint8_t& { return r.Top.Bytes103[5]; }, 107},
        {"Blocks108[5] last byte", [](PlayerRecordB& r) -> std::uint8_t& { return r.Top.Blocks108[5].Bytes[14]; }, 182},
        {"FirstTable[1].Value0", [](PlayerRecordB& r) -> std::uint8_t& { return r.FirstTable[1].Head.Value0.Bytes[0]; },
         183},
        {"FirstTable[2].Code509", [](PlayerRecordB& r) -> std::uint8_t& { return r.FirstTable[2].Head.Code509; },
         183 + 521 + 509},
        {"FirstTable[3].Items128[60].ItemByte4",
         [](PlayerRecordB& r) -> std::uint8_t& { return r.FirstTable[3].Head.Items128[60].ItemByte4; },
         183 + 2 * 521 + 427},
        {"FirstTable[5].Value517 last byte",
         [](PlayerRecordB& r) -> std::uint8_t& { return r.FirstTable[5].Value517.Bytes[3]; }, 2787},
        {"SecondTable[1].Texts0[1].Length",
         [](PlayerRecordB& r) -> std::uint8_t& { return r.SecondTable[1].Texts0[1].Length; }, 2788},
        {"SecondTable[2].Bytes442[7]",
         [](PlayerRecordB& r) -> std::uint8_t& { return r.SecondTable[2].Bytes442[7]; }, 2788 + 610 + 442},
        {"SecondTable[2].Code481", [](PlayerRecordB& r) -> std::uint8_t& { return r.SecondTable[2].Code481; },
         2788 + 610 + 479},
        {"SecondTable[4].Byte586", [](PlayerRecordB& r) -> std::uint8_t& { return r.SecondTable[4].Byte586; },
         2788 + 3 * 610 + 586},
        {"SecondTable[5].Bytes587[23]",
         [](PlayerRecordB& r) -> std::uint8_t& { return r.SecondTable[5].Bytes587[23]; }, 5837},
        {"UntouchedArea first byte", [](PlayerRecordB& r) -> std::uint8_t& { return r.UntouchedArea[0]; }, 5838},
        {"UntouchedArea last byte", [](PlayerRecordB& r) -> std::uint8_t& { return r.UntouchedArea[12825]; },
         18663},
        {"LastTable[1]", [](PlayerRecordB& r) -> std::uint8_t& { return r.LastTable[1]; }, 18664},
        {"LastTable[24]", [](PlayerRecordB& r) -> std::uint8_t& { return r.LastTable[24]; }, 18687},
    };
    for (const Landmark& landmark : landmarks) {
        SCOPED_TRACE(landmark.What);
        // A new record for each landmark keeps the previous marker out of the scan.
        auto record = std::make_unique<PlayerRecordB>();
        landmark.Byte(*record) = 0xA5;
        // The braces make a list holding the one offset; parentheses would make a vector of that
        // many zeros. For offset 0 the expected list is {0}, which differs from the empty list of
        // a lost write.
        EXPECT_EQ(NonzeroOffsets(Image(*record), sizeof(PlayerRecordB)), std::vector<std::size_t>{landmark.Offset});
    }
}

}  // namespace
