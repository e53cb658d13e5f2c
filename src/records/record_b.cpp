#include "records/record_b.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace records {

void InitEntryB1(EntryB1& entry) {
    std::memset(&entry, 0, sizeof entry);
    entry.Byte63 = 2;
    entry.Code509 = 1;
    entry.Byte510 = 1;
    entry.Value513.Set(1);
}

void InitEntryB2(EntryB2& entry) { std::memset(&entry, 0, sizeof entry); }

namespace {

bool AllZero(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

// The bytes after a text's length are zero (a length past capacity leaves none).
template <int N>
bool TailIsZero(const layout::Text<N>& text) {
    const std::size_t used = std::min<std::size_t>(text.Length, static_cast<std::size_t>(N));
    return AllZero(text.Chars + used, static_cast<std::size_t>(N) - used);
}

}  // namespace

bool HoldsLayoutBInvariants(const PlayerRecordB& record) {
    if (!AllZero(&record.Bytes103, sizeof record.Bytes103)) return false;
    if (!AllZero(record.UntouchedArea, sizeof record.UntouchedArea)) return false;
    for (int i = 6; i <= 24; ++i) {
        if (record.LastTable[i] != 0) return false;
    }
    for (int k = 1; k <= 5; ++k) {
        const EntryB1& first = record.FirstTable[k];
        if (first.Code509 > 13 || first.Code475 > 32 || first.Code476 > 21) return false;
        if (first.Value517.Get() != 0 || !TailIsZero(first.Text2)) return false;
        const EntryB2& second = record.SecondTable[k];
        if (second.Code471 > 3 || second.Code481 > 3) return false;
        constexpr std::size_t DroppedFrom = offsetof(EntryB2, Bytes480);
        if (!AllZero(reinterpret_cast<const unsigned char*>(&second) + DroppedFrom, sizeof second - DroppedFrom)) {
            return false;
        }
        for (int t = 1; t <= 5; ++t) {
            if (!TailIsZero(second.Texts0[t])) return false;
        }
    }
    return true;
}

}  // namespace records
