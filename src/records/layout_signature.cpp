#include "records/layout_signature.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>

#include "records/code_ranges.h"
#include "records/layout_b_check.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "records/record_fields.h"
#include "records/source_copies.h"
#include "records/source_record.h"

namespace records {

namespace {

// Zeros to compare with: memcmp is the fastest scan the C library has.
constexpr std::size_t LongestZeros = sizeof PlayerRecordB::UntouchedArea;
constexpr unsigned char Zeros[LongestZeros] = {};

bool AllZero(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (; count > LongestZeros; count -= LongestZeros, p += LongestZeros) {
        if (std::memcmp(p, Zeros, LongestZeros) != 0) return false;
    }
    return std::memcmp(p, Zeros, count) == 0;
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
    constexpr std::size_t LastTableRead = 5;
    constexpr std::size_t UnreadLast = offsetof(S, LastTable) + LastTableRead;
    return AllZero(record + UnreadLast, StoredRecordSize - UnreadLast);
}

// The field of the layout that holds byte `offset` of a record: the offset
// of its first byte. The layout's fields lie in order and cover the record.
std::int32_t FieldStart(Layout layout, std::size_t offset) {
    const std::span<const NamedField> fields = LayoutFields(layout);
    const auto after = std::upper_bound(fields.begin(), fields.end(), offset,
                                        [](std::size_t at, const NamedField& field) { return at < field.Offset; });
    if (after == fields.begin()) return RecordSignature::NoField;
    return static_cast<std::int32_t>(std::prev(after)->Offset);
}

// The parts of one record's signature that are broken, and the fields that
// can hold every one of them: the one field an edit changed, or two while a
// part that spans two fields leaves it open which. Nothing allocated.
class Parts {
public:
    Parts(const unsigned char* record, Layout layout) : record_(record), layout_(layout) {}

    // Whether no one field holds every broken part.
    [[nodiscard]] bool Broken() const { return broken_; }

    // A part broken within the field at `field`, or within one of two fields.
    void Fail(const void* field) { Fail(At(field), RecordSignature::NoField); }
    void Fail(const void* field, const void* other) { Fail(At(field), At(other)); }

    // A part that holds when count bytes from `from` are zero; broken, it
    // lies within the field that holds every nonzero byte of them.
    bool Zero(const void* from, std::size_t count) {
        if (broken_) return false;
        if (AllZero(from, count)) return true;
        const auto* begin = static_cast<const unsigned char*>(from);
        const unsigned char* end = begin + count;
        const unsigned char* first = std::find_if(begin, end, [](unsigned char b) { return b != 0; });
        if (first == end) return true;
        const unsigned char* last = end - 1;
        while (*last == 0) --last;
        const std::int32_t field = At(first);
        if (At(last) != field) {
            broken_ = true;
        } else {
            Fail(field, RecordSignature::NoField);
        }
        return false;
    }

    [[nodiscard]] RecordSignature Result(bool proven) const {
        if (broken_) return {};
        return {proven ? SignatureMatch::Proven : SignatureMatch::Carried, field_, or_};
    }

private:
    std::int32_t At(const void* byte) const {
        return FieldStart(layout_, static_cast<std::size_t>(static_cast<const unsigned char*>(byte) - record_));
    }

    void Fail(std::int32_t field, std::int32_t other) {
        if (broken_) return;
        if (field_ == RecordSignature::NoField) {
            field_ = field;
            or_ = other;
            return;
        }
        const auto names = [field, other](std::int32_t candidate) {
            return candidate != RecordSignature::NoField && (candidate == field || candidate == other);
        };
        const bool keepField = names(field_);
        const bool keepOr = names(or_);
        if (keepField && keepOr) return;
        if (keepOr) field_ = or_;
        or_ = RecordSignature::NoField;
        broken_ = !keepField && !keepOr;
    }

    const unsigned char* record_;
    Layout layout_;
    bool broken_ = false;
    std::int32_t field_ = RecordSignature::NoField;
    std::int32_t or_ = RecordSignature::NoField;
};

// Layout B's invariants, each broken one given to the parts with its field.
struct LayoutBParts {
    Parts& Judged;
    const PlayerRecordB& Record;

    bool Keep(bool holds, const void* field) {
        if (!holds) Judged.Fail(field);
        return holds;
    }
    bool Number(const layout::Le16& index, std::int32_t number) { return Keep(NumberedAs(index, number), &index); }
    template <int N>
    bool Length(const layout::Text<N>& text, CheckedField) {
        return Keep(LengthFits(text), &text);
    }
    template <int N>
    bool EntryText(const layout::Text<N>& text, CheckedField) {
        return Keep(EntryTextKept(text), &text);
    }
    bool Code(const std::uint8_t& code, const CodeRange& range, CheckedField) {
        return Keep(CodeInRange(code, range), &code);
    }
    bool Derived(const std::uint8_t& code481, std::uint8_t derived, CheckedField where) {
        if (code481 == derived) return true;
        Judged.Fail(&code481, &Record.FirstTable[where.Entry].Head.Code509);
        return false;
    }
    bool Zero(const void* from, std::size_t count, CheckedField) { return Judged.Zero(from, count); }
};

}  // namespace

RecordSignature JudgeLayoutA(const unsigned char* bytes, std::int32_t number) {
    const auto& disk = *reinterpret_cast<const DiskRecordA*>(bytes);
    const PlayerRecordA& record = disk.Record;
    Parts parts(bytes, Layout::A);
    const auto keep = [&parts](bool holds, const void* field) {
        if (!holds) parts.Fail(field);
        return !parts.Broken();
    };
    if (!keep(NumberedAs(record.Top.RecordIndex, number), &record.Top.RecordIndex)) return {};
    if (!keep(LengthFits(record.Top.Text6), &record.Top.Text6)) return {};
    if (!keep(LengthFits(record.Top.Text21), &record.Top.Text21)) return {};
    parts.Zero(&record.Top.Bytes103, sizeof record.Top.Bytes103);
    for (int k = 1; k <= 5 && !parts.Broken(); ++k) {
        const EntryA1& first = record.FirstTable[k];
        const std::uint8_t code509 = first.Head.Code509;
        if (!keep(EntryTextKept(first.Head.Text2), &first.Head.Text2)) return {};
        // The re-numbering never gives 9 or 11.
        if (!keep(code509 <= Code509Range.High && code509 != 9 && code509 != 11, &first.Head.Code509)) return {};
        if (!keep(first.Value515.Get() == 0, &first.Value515)) return {};
        const EntryA2& second = record.SecondTable[k];
        for (int t = 1; t <= 5; ++t) {
            if (!keep(EntryTextKept(second.Texts0[t]), &second.Texts0[t])) return {};
        }
        if (!keep(second.Code471 <= Code471Range.High, &second.Code471)) return {};
        if (!keep(second.Code475 <= Code475Range.High, &second.Code475)) return {};
        if (!keep(second.Code476 <= Code476Range.High, &second.Code476)) return {};
        if (!keep(second.Code481 <= Code481Range.High, &second.Code481)) return {};
        // Code475 18 comes only with a source Code476 of 22, which leaves Code476 0.
        if (second.Code475 == 18 && second.Code476 != 0) parts.Fail(&second.Code475, &second.Code476);
        if (second.Code481 <= Code481Range.High && DerivedCode481(code509, second.Code481) != second.Code481) {
            parts.Fail(&second.Code481, &first.Head.Code509);
        }
        parts.Zero(&second.Bytes482, BytesFrom(second, &second.Bytes482));
    }
    parts.Zero(record.UntouchedArea, sizeof record.UntouchedArea);
    parts.Zero(&record.LastTable[6], 20);
    // After the record, the source's first ten bytes: Value2 as it is, and
    // Text6 before the length was cut to 12, its first characters copied.
    const unsigned char* head = disk.SourceHead;
    if (std::memcmp(&record.Top.Value2, head + offsetof(RecordTop, Value2), sizeof record.Top.Value2) != 0) {
        parts.Fail(&record.Top.Value2, head);
    }
    const unsigned char* headText6 = head + offsetof(RecordTop, Text6);
    constexpr std::size_t HeadText6Chars = sizeof disk.SourceHead - offsetof(RecordTop, Text6) - 1;
    const std::size_t copied = std::min<std::size_t>(record.Top.Text6.Length, HeadText6Chars);
    if (record.Top.Text6.Length != std::min<int>(headText6[0], 12) ||
        std::memcmp(record.Top.Text6.Chars, headText6 + 1, copied) != 0) {
        parts.Fail(&record.Top.Text6, head);
    }
    if (parts.Broken()) return {};
    return parts.Result(NonzeroWhereSourceIsUnread(bytes));
}

RecordSignature JudgeLayoutB(const unsigned char* bytes, std::int32_t number) {
    const auto& record = *reinterpret_cast<const PlayerRecordB*>(bytes);
    Parts parts(bytes, Layout::B);
    LayoutBParts check{parts, record};
    CheckLayoutB(record, number, check);
    if (parts.Broken()) return {};
    return parts.Result(NonzeroWhereSourceIsUnread(bytes));
}

SignatureMatch MatchLayoutA(const unsigned char* record, std::int32_t number) {
    const RecordSignature signature = JudgeLayoutA(record, number);
    return signature.Whole() ? signature.Match : SignatureMatch::None;
}

SignatureMatch MatchLayoutB(const unsigned char* record, std::int32_t number) {
    const RecordSignature signature = JudgeLayoutB(record, number);
    return signature.Whole() ? signature.Match : SignatureMatch::None;
}

// The number is rebuilt low byte first: bytes 44 and 1 give 300.
bool CarriesLayoutA(const unsigned char* record) {
    return MatchLayoutA(record, record[0] | record[1] << 8) != SignatureMatch::None;
}

bool CarriesLayoutB(const unsigned char* record) {
    return MatchLayoutB(record, record[0] | record[1] << 8) != SignatureMatch::None;
}

bool NonzeroWhereSourceIsUnread(const unsigned char* record) { return !UnreadSourceBytesZero(record); }

void LayoutEvidence::Fit::Note(const RecordSignature& signature, std::int32_t number) {
    if (signature.Match == SignatureMatch::None) Fits = false;
    if (signature.Match == SignatureMatch::Proven) Proven = true;
    if (signature.Mended()) {
        if (Mended == 0) FirstMended = number;
        ++Mended;
    }
}

void LayoutEvidence::Note(const unsigned char* record, std::int32_t number) {
    if (a_.Fits) {
        a_.Note(JudgeLayoutA(record, number), number);
        const unsigned char* head = reinterpret_cast<const DiskRecordA*>(record)->SourceHead;
        a_.Copy = a_.Copy || !AllZero(head, sizeof DiskRecordA::SourceHead);
    }
    if (b_.Fits) b_.Note(JudgeLayoutB(record, number), number);
}

const LayoutEvidence::Fit* LayoutEvidence::Found() const {
    if (a_.Holds() && b_.Holds()) {
        if (a_.Mended != b_.Mended) return a_.Mended < b_.Mended ? &a_ : &b_;
        return a_.Copy ? &a_ : &b_;
    }
    if (a_.Holds()) return &a_;
    if (b_.Holds()) return &b_;
    return nullptr;
}

char LayoutEvidence::Layout() const {
    const Fit* found = Found();
    if (found == nullptr) return 0;
    return found == &a_ ? 'A' : 'B';
}

std::int64_t LayoutEvidence::MendedRecords() const { return Found() != nullptr ? Found()->Mended : 0; }

std::int32_t LayoutEvidence::FirstMended() const { return Found() != nullptr ? Found()->FirstMended : -1; }

}  // namespace records
