/*
 * Builds each sample record from the seed and index alone, so records can be made in any order.
 * Random bytes go in first, then the fields with limits are overwritten from the same generator.
 * The order of draws is part of the result: an added draw changes what follows it in that record.
 */
#include "sample_players.h"

#include <cstddef>

namespace sample {

namespace {

// A small xorshift generator: deterministic and independent of the library.
class Generator {
public:
    Generator(std::uint32_t seed, std::int32_t index)
        : state_(seed * 2654435761u ^ static_cast<std::uint32_t>(index) * 40503u ^ 0x9E3779B9u) {
        // Shifts and xors turn zero into zero, so a zero state would repeat forever.
        if (state_ == 0) state_ = 1;
    }
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A value in 0..limit - 1.
    std::uint8_t Below(std::uint32_t limit) { return static_cast<std::uint8_t>(Next() % limit); }

private:
    std::uint32_t state_;
};

template <int N>
void FillText(Generator& random, layout::Text<N>& text) {
    // The limit is N + 1 because Below excludes it: lengths run from 0 to a full N.
    text.Length = random.Below(N + 1);
    for (std::size_t i = 0; i < text.Length; ++i) text.Chars[i] = static_cast<std::uint8_t>('A' + random.Below(26));
}

}  // namespace

void FillSampleRecord(std::uint32_t seed, std::int32_t index, records::SourcePlayerRecord& record) {
    Generator random(seed, index);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    for (std::size_t i = 0; i < records::StoredRecordSize; ++i) bytes[i] = static_cast<std::uint8_t>(random.Next());

    // Has to follow the byte fill, which would otherwise overwrite the index.
    record.Top.RecordIndex.Set(static_cast<std::uint16_t>(index));
    FillText(random, record.Top.Text6);
    FillText(random, record.Top.Text21);
    for (int k = 1; k <= 5; ++k) {
        records::SourceEntry1& first = record.FirstTable[k];
        FillText(random, first.Head.Text2);
        first.Head.Code509 = random.Below(14);

        records::SourceEntry2& second = record.SecondTable[k];
        for (int t = 1; t <= 5; ++t) FillText(random, second.Texts0[t]);
        second.Code471 = random.Below(4);
        second.Code475 = random.Below(33);
        second.Code476 = random.Below(22);
        second.Code481 = random.Below(4);
    }
}

}  // namespace sample
