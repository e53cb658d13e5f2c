/*
 * Checks written records against the rules of their layout and predicts which source records a
 * conversion accepts. Checker turns a failed test into a line of text in the caller's list and
 * lets the pass go on, so one call can report several broken fields. CheckDiskRecordA walks layout
 * A itself, while CheckRecordB hands the same kind of Checker to records::CheckLayoutB. The two
 * acceptance tests read only the source record and take no part in the checks of the output.
 */
#include "record_invariants.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "layout/le_int.h"
#include "layout/text.h"
#include "records/code_ranges.h"
#include "records/layout_b_check.h"

namespace invariants {

namespace {

// A checked field's full name: "Text6", "FirstTable[2].Code509",
// "SecondTable[1].Texts0[3]".
std::string NameOf(const records::CheckedField& field) {
    // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) that
    // is not there in "[" + std::string when optimising.
    std::string name;
    // An empty Table marks a field outside the entry tables, which is then named by Field alone.
    if (!field.Table.empty()) {
        name += field.Table;
        name += '[';
        name += std::to_string(field.Entry);
        name += "].";
    }
    name += field.Field;
    // Items count from 1, so 0 is free to mean that the field has no item index.
    if (field.Item != 0) {
        name += '[';
        name += std::to_string(field.Item);
        name += ']';
    }
    return name;
}

// Collects the broken invariants of one record under readable field names;
// each check returns whether its invariant holds.
class Checker {
public:
    // Keeps a reference, so the list must outlive the Checker.
    explicit Checker(Violations& out) : out_(out) {}

    bool Number(const layout::Le16& index, std::int32_t number) {
        // The number is reduced to its low 16 bits first, so -1 is compared as 65535, while the
        // message shows it as -1.
        if (index.Get() == static_cast<std::uint16_t>(number)) return true;
        Report("RecordIndex", "= " + std::to_string(index.Get()) + ", not the record number " + std::to_string(number));
        return false;
    }

    // A code byte must lie in its range.
    bool Code(std::uint8_t code, const records::CodeRange& range, const records::CheckedField& field) {
        if (records::CodeInRange(code, range)) return true;
        // The byte is printed unsigned: one that reads as -1 when signed appears as 255.
        Report(NameOf(field), "= " + std::to_string(code) + " outside " + std::to_string(range.Low) + ".." +
                                  std::to_string(range.High));
        return false;
    }

    // The caller works out the derived value; this only compares it with the stored one and
    // reports.
    bool Derived(std::uint8_t code481, std::uint8_t derived, const records::CheckedField& field) {
        if (code481 == derived) return true;
        Report(NameOf(field), "= " + std::to_string(code481) + ", not " + std::to_string(derived) +
                                  " as the same entry's Code509 derives it");
        return false;
    }

    // A run of bytes the tool always writes as zeros.
    bool Zero(const void* start, std::size_t size, const records::CheckedField& field) {
        return ZeroBytes(start, size, NameOf(field));
    }

    template <int N>
    bool Length(const layout::Text<N>& text, const records::CheckedField& field) {
        // A length equal to N is valid: the text fills its capacity and has no tail.
        if (text.Length <= N) return true;
        Report(NameOf(field), "length " + std::to_string(text.Length) + " over " + std::to_string(N));
        return false;
    }

    // An entry text: length within capacity and zeros after it.
    template <int N>
    bool EntryText(const layout::Text<N>& text, const records::CheckedField& field) {
        // The length has to pass first. With a capacity of 10 and a length of 12, the tail size
        // would be -2, which becomes a huge count as size_t and sends the scan far past the
        // record. A full text gives size 0, which passes.
        if (!Length(text, field)) return false;
        return ZeroBytes(text.Chars + text.Length, static_cast<std::size_t>(N - text.Length), NameOf(field) + " tail");
    }

private:
    bool ZeroBytes(const void* start, std::size_t size, const std::string& name) {
        const auto* bytes = static_cast<const std::uint8_t*>(start);
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] != 0) {
                // Only the first nonzero byte is reported, to keep one line per area. Its position
                // counts from start, so in a text's tail byte 0 is the first character after the
                // length.
                Report(name, "byte " + std::to_string(i) + " = " + std::to_string(bytes[i]) + ", not zero");
                return false;
            }
        }
        return true;
    }
    void Report(const std::string& name, const std::string& what) { out_.push_back(name + " " + what); }

    Violations& out_;
};

// Bytes from `from` to the end of an object, for a trailing area.
template <class Object>
std::size_t BytesAfter(const Object& object, const void* from) {
    // The byte at `from` is counted too: in an object of 612 bytes, a start at offset 482 gives
    // 130, which is bytes 482 to 611.
    return sizeof(Object) -
           static_cast<std::size_t>(static_cast<const std::uint8_t*>(from) - reinterpret_cast<const std::uint8_t*>(&object));
}

}  // namespace

Violations CheckDiskRecordA(const records::DiskRecordA& disk, std::int16_t number,
                            const records::SourcePlayerRecord& source) {
    Violations out;
    Checker check(out);
    const records::PlayerRecordA& record = disk.Record;

    using records::CheckedField;
    // The returned results can be dropped here, because a failed check has already added its line
    // to out.
    check.Number(record.Top.RecordIndex, number);
    check.Length(record.Top.Text6, {{}, 0, "Text6"});
    check.Length(record.Top.Text21, {{}, 0, "Text21"});
    check.Zero(&record.Top.Bytes103, sizeof record.Top.Bytes103, {{}, 0, "Bytes103"});
    for (int k = 1; k <= 5; ++k) {
        const records::EntryA1& entry = record.FirstTable[k];
        const CheckedField code509{"FirstTable", k, "Code509"};
        check.EntryText(entry.Head.Text2, {"FirstTable", k, "Text2"});
        check.Code(entry.Head.Code509, records::Code509Range, code509);
        // The re-numbering never produces 9 or 11.
        if (entry.Head.Code509 == 9 || entry.Head.Code509 == 11) {
            // Both values lie inside 0..13 and pass the range check above, so they need a test of
            // their own. For the same reason a code never gets both lines.
            out.push_back(NameOf(code509) + " = " + std::to_string(entry.Head.Code509) +
                          ", a value the re-numbering never produces");
        }
        check.Zero(&entry.Value515, sizeof entry.Value515, {"FirstTable", k, "Value515"});
    }
    for (int k = 1; k <= 5; ++k) {
        const records::EntryA2& entry = record.SecondTable[k];
        for (int t = 1; t <= 5; ++t) check.EntryText(entry.Texts0[t], {"SecondTable", k, "Texts0", t});
        check.Code(entry.Code471, records::Code471Range, {"SecondTable", k, "Code471"});
        check.Code(entry.Code475, records::Code475Range, {"SecondTable", k, "Code475"});
        check.Code(entry.Code476, records::Code476Range, {"SecondTable", k, "Code476"});
        check.Code(entry.Code481, records::Code481Range, {"SecondTable", k, "Code481"});
        // The address is that of one member, but the size runs to the end of the entry, so
        // whatever follows Bytes482 is covered as well.
        check.Zero(&entry.Bytes482, BytesAfter(entry, &entry.Bytes482), {"SecondTable", k, "bytes 482..611"});
    }
    check.Zero(record.UntouchedArea, sizeof record.UntouchedArea, {{}, 0, "UntouchedArea"});
    // The conversion copies elements 1 to 5 and leaves the later ones alone, so they are zero only
    // because the target started as zeros and is not written there.
    check.Zero(&record.LastTable[6], 20, {{}, 0, "LastTable[6..25]"});

    // Compares raw bytes, so the head must match the source exactly as it was before any code was
    // re-numbered.
    if (std::memcmp(disk.SourceHead, &source, sizeof disk.SourceHead) != 0) {
        out.emplace_back("SourceHead differs from the first 10 bytes of the source record");
    }
    return out;
}

Violations CheckRecordB(const records::PlayerRecordB& record, std::int16_t number) {
    Violations out;
    Checker check(out);
    records::CheckLayoutB(record, number, check);
    return out;
}

// Tests just the two codes that convert_a passes to CheckedCode. Its other codes cannot fail
// there: a value without a mapping leaves the target as it was. A new range check in that
// converter needs a matching test here.
bool AcceptedByA(const records::SourcePlayerRecord& source) {
    for (int k = 1; k <= 5; ++k) {
        const records::SourceEntry2& entry = source.SecondTable[k];
        if (!records::CodeInRange(entry.Code471, records::Code471Range) ||
            !records::CodeInRange(entry.Code481, records::Code481Range)) {
            return false;
        }
    }
    return true;
}

// Whatever this accepts, AcceptedByA accepts too. Code509 comes from the first table and the other
// codes from the second, both at the same index k.
bool AcceptedByB(const records::SourcePlayerRecord& source) {
    if (!AcceptedByA(source)) return false;
    for (int k = 1; k <= 5; ++k) {
        const records::SourceEntry2& entry = source.SecondTable[k];
        if (!records::CodeInRange(source.FirstTable[k].Head.Code509, records::Code509Range) ||
            !records::CodeInRange(entry.Code475, records::Code475Range) ||
            !records::CodeInRange(entry.Code476, records::Code476Range)) {
            return false;
        }
    }
    return true;
}

// Each line gets its own line end, the last one included; an empty list gives an empty string.
std::string Describe(const Violations& violations) {
    std::string text;
    for (const std::string& line : violations) text += line + "\n";
    return text;
}

}  // namespace invariants
