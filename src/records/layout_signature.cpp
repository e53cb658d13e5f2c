/*
 * Matches one stored record of 18688 bytes against each converted layout and folds the answers
 * over a file. MatchLayoutA tests the fields itself and stops at the first broken one;
 * MatchLayoutB hands a LayoutBHolds to CheckLayoutB, then lets UnreadSourceBytesZero choose
 * between Carried and Proven. Both matchers lay a record type straight over the caller's bytes, so
 * a full record must be there. LayoutEvidence keeps one Fit per layout, whose flags flip only one
 * way, so the order of the Note calls does not affect the verdict.
 */
#include "records/layout_signature.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "records/code_ranges.h"
#include "records/layout_b_check.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "records/source_copies.h"
#include "records/source_record.h"

namespace records {

namespace {

bool AllZero(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    return std::all_of(p, p + count, [](unsigned char b) { return b == 0; });
}

// Bytes from `from` to the end of the object that holds them.
template <class Object>
std::size_t BytesFrom(const Object& object, const void* from) {
    return sizeof(Object) - static_cast<std::size_t>(static_cast<const unsigned char*>(from) -
                                                     reinterpret_cast<const unsigned char*>(&object));
}

template <int N>
bool LengthFits(const layout::Text<N>& text) {
    return text.Length <= N;
}

// An entry text as both tools write it: the entry starts from zeros, so the
// bytes after the length are zero.
template <int N>
bool EntryTextKept(const layout::Text<N>& text) {
    // The length test must come first: for a Text<85> with length 200, N - Length would be -115
    // and turn into a huge count. A text at full capacity leaves no bytes to test and passes.
    return LengthFits(text) && AllZero(text.Chars + text.Length, static_cast<std::size_t>(N - text.Length));
}

// Compared at 32 bits, so a 16-bit index never matches number 65536 or above.
bool NumberedAs(const layout::Le16& index, std::int32_t number) { return index.Get() == number; }

// Whether every byte of a stored source record that neither tool reads is
// zero: Bytes103, the unread bytes of every entry, UntouchedArea and
// LastTable 6..15. Read by offset: only the stored bytes are there.
bool UnreadSourceBytesZero(const unsigned char* record) {
    using S = SourcePlayerRecord;
    if (!AllZero(record + offsetof(RecordTop, Bytes103), sizeof(RecordTop::Bytes103))) return false;
    for (std::size_t k = 0; k < 5; ++k) {
        const unsigned char* first = record + offsetof(S, FirstTable) + k * sizeof(SourceEntry1);
        if (!AllZero(first + offsetof(SourceEntry1, Unread511), sizeof(SourceEntry1::Unread511))) return false;
        if (!AllZero(first + offsetof(SourceEntry1, Unread517), sizeof(SourceEntry1::Unread517))) return false;
        const unsigned char* second = record + offsetof(S, SecondTable) + k * sizeof(SourceEntry2);
        if (!AllZero(second + offsetof(SourceEntry2, Unread482), sizeof(SourceEntry2::Unread482))) return false;
    }
    if (!AllZero(record + offsetof(S, UntouchedArea), sizeof(S::UntouchedArea))) return false;
    // The source's LastTable starts at 18673 and elements 1..5 are read, so the last ten stored
    // bytes, 18678..18687, are tested.
    constexpr std::size_t LastTableRead = 5;
    constexpr std::size_t UnreadLast = offsetof(S, LastTable) + LastTableRead;
    return AllZero(record + UnreadLast, SourceStoredSize - UnreadLast);
}

// Layout B's invariants as one yes or no, nothing allocated.
struct LayoutBHolds {
    bool All = true;

    // Returns this one result, not the running All, because CheckLayoutB uses Code's answer to
    // decide whether to ask Derived; an earlier broken field must not change that. Once All is
    // false it stays false.
    bool Keep(bool holds) {
        All = All && holds;
        return holds;
    }
    bool Number(const layout::Le16& index, std::int32_t number) { return Keep(NumberedAs(index, number)); }
    template <int N>
    bool Length(const layout::Text<N>& text, CheckedField) {
        return Keep(LengthFits(text));
    }
    template <int N>
    bool EntryText(const layout::Text<N>& text, CheckedField) {
        return Keep(EntryTextKept(text));
    }
    bool Code(std::uint8_t code, const CodeRange& range, CheckedField) { return Keep(CodeInRange(code, range)); }
    bool Derived(std::uint8_t code481, std::uint8_t derived, CheckedField) { return Keep(code481 == derived); }
    bool Zero(const void* from, std::size_t count, CheckedField) { return Keep(AllZero(from, count)); }
};

}  // namespace

SignatureMatch MatchLayoutA(const unsigned char* bytes, std::int32_t number) {
    const auto& disk = *reinterpret_cast<const DiskRecordA*>(bytes);
    const PlayerRecordA& record = disk.Record;
    if (!NumberedAs(record.Top.RecordIndex, number) || !LengthFits(record.Top.Text6) || !LengthFits(record.Top.Text21)) {
        return SignatureMatch::None;
    }
    if (!AllZero(&record.Top.Bytes103, sizeof record.Top.Bytes103)) return SignatureMatch::None;
    for (int k = 1; k <= 5; ++k) {
        const EntryA1& first = record.FirstTable[k];
        // The re-numbering never gives 9 or 11.
        if (!EntryTextKept(first.Head.Text2) || first.Head.Code509 > Code509Range.High || first.Head.Code509 == 9 ||
            first.Head.Code509 == 11 || first.Value515.Get() != 0) {
            return SignatureMatch::None;
        }
        const EntryA2& second = record.SecondTable[k];
        for (int t = 1; t <= 5; ++t) {
            if (!EntryTextKept(second.Texts0[t])) return SignatureMatch::None;
        }
        // Compared unsigned, so a byte such as 255, which CodeInRange reads as -1, is refused by
        // the upper bound alone.
        if (second.Code471 > Code471Range.High || second.Code475 > Code475Range.High ||
            second.Code476 > Code476Range.High || second.Code481 > Code481Range.High) {
            return SignatureMatch::None;
        }
        // Code475 18 comes only with a source Code476 of 22, which leaves Code476 0.
        if (second.Code475 == 18 && second.Code476 != 0) return SignatureMatch::None;
        // The stored pair must be a fixed point: deriving from the same entry's Code509 and
        // Code481 has to give that Code481 back.
        if (DerivedCode481(first.Head.Code509, second.Code481) != second.Code481) return SignatureMatch::None;
        if (!AllZero(&second.Bytes482, BytesFrom(second, &second.Bytes482))) return SignatureMatch::None;
    }
    if (!AllZero(record.UntouchedArea, sizeof record.UntouchedArea) || !AllZero(&record.LastTable[6], 20)) {
        return SignatureMatch::None;
    }
    // After the record, the source's first ten bytes: Value2 as it is, and
    // Text6 before the length was cut to 12, its first characters copied.
    const unsigned char* head = disk.SourceHead;
    if (std::memcmp(&record.Top.Value2, head + offsetof(RecordTop, Value2), sizeof record.Top.Value2) != 0) {
        return SignatureMatch::None;
    }
    const unsigned char* headText6 = head + offsetof(RecordTop, Text6);
    // The copy holds the uncut length: a source length of 40 demands 12 here, a length of 7
    // demands 7.
    if (record.Top.Text6.Length != std::min<int>(headText6[0], 12)) return SignatureMatch::None;
    // Of the ten copied bytes, six lie before Text6 and one is its length, which leaves 3
    // characters; a 12-character text is compared on its first 3, and an empty one compares
    // nothing and passes.
    constexpr std::size_t HeadText6Chars = sizeof disk.SourceHead - offsetof(RecordTop, Text6) - 1;
    const std::size_t copied = std::min<std::size_t>(record.Top.Text6.Length, HeadText6Chars);
    if (std::memcmp(record.Top.Text6.Chars, headText6 + 1, copied) != 0) return SignatureMatch::None;
    // Both were matched to the copy above, so either being nonzero means a nonzero byte in
    // 18678..18687, where the source layout has LastTable 6..15.
    return record.Top.Value2.Get() != 0 || record.Top.Text6.Length != 0 ? SignatureMatch::Proven : SignatureMatch::Carried;
}

SignatureMatch MatchLayoutB(const unsigned char* bytes, std::int32_t number) {
    const auto& record = *reinterpret_cast<const PlayerRecordB*>(bytes);
    LayoutBHolds holds;
    CheckLayoutB(record, number, holds);
    if (!holds.All) return SignatureMatch::None;
    return UnreadSourceBytesZero(bytes) ? SignatureMatch::Carried : SignatureMatch::Proven;
}

// The number is rebuilt low byte first: bytes 44 and 1 give 300.
bool CarriesLayoutA(const unsigned char* record) {
    return MatchLayoutA(record, record[0] | record[1] << 8) != SignatureMatch::None;
}

bool CarriesLayoutB(const unsigned char* record) {
    return MatchLayoutB(record, record[0] | record[1] << 8) != SignatureMatch::None;
}

// Proven followed by None leaves Proven true but Fits false, and Holds then refuses the layout.
void LayoutEvidence::Fit::Note(SignatureMatch match) {
    if (match == SignatureMatch::None) Fits = false;
    if (match == SignatureMatch::Proven) Proven = true;
}

void LayoutEvidence::Note(const unsigned char* record, std::int32_t number) {
    if (a_.Fits) a_.Note(MatchLayoutA(record, number));
    if (b_.Fits) b_.Note(MatchLayoutB(record, number));
}

// With no record noted, or with records that are all merely Carried, neither Fit holds and the
// result is the zero character, not '0'.
char LayoutEvidence::Layout() const {
    if (a_.Holds()) return 'A';
    if (b_.Holds()) return 'B';
    return 0;
}

}  // namespace records
