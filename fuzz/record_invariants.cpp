#include "record_invariants.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "layout/le_int.h"
#include "layout/text.h"

namespace invariants {

namespace {

// Collects the broken invariants of one record under readable field names.
class Checker {
public:
    explicit Checker(Violations& out) : out_(out) {}

    void RecordIndex(const layout::Le16& index, std::int16_t number) {
        if (index.Get() != static_cast<std::uint16_t>(number)) {
            Report("RecordIndex", "= " + std::to_string(index.Get()) + ", not the record number " +
                                      std::to_string(number));
        }
    }

    // A code byte must lie in 0..hi.
    void Code(std::uint8_t code, int hi, const std::string& name) {
        if (code > hi) Report(name, "= " + std::to_string(code) + " outside 0.." + std::to_string(hi));
    }

    // A run of bytes the tool always writes as zeros.
    void Zero(const void* start, std::size_t size, const std::string& name) {
        const auto* bytes = static_cast<const std::uint8_t*>(start);
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] != 0) {
                Report(name, "byte " + std::to_string(i) + " = " + std::to_string(bytes[i]) + ", not zero");
                return;
            }
        }
    }

    template <int N>
    void Length(const layout::Text<N>& text, const std::string& name) {
        if (text.Length > N) Report(name, "length " + std::to_string(text.Length) + " over " + std::to_string(N));
    }

    // An entry text: length within capacity and zeros after it.
    template <int N>
    void EntryText(const layout::Text<N>& text, const std::string& name) {
        Length(text, name);
        if (text.Length < N) Zero(text.Chars + text.Length, static_cast<std::size_t>(N - text.Length), name + " tail");
    }

private:
    void Report(const std::string& name, const std::string& what) { out_.push_back(name + " " + what); }

    Violations& out_;
};

std::string Field(std::string_view table, int k, std::string_view field) {
    // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) that
    // is not there in "[" + std::string when optimising.
    std::string name(table);
    name += '[';
    name += std::to_string(k);
    name += "].";
    name += field;
    return name;
}

// Bytes from `from` to the end of an object, for a trailing area.
template <class Object>
std::size_t BytesAfter(const Object& object, const void* from) {
    return sizeof(Object) -
           static_cast<std::size_t>(static_cast<const std::uint8_t*>(from) - reinterpret_cast<const std::uint8_t*>(&object));
}

bool InRange(std::uint8_t code, int hi) {
    const int value = layout::SignedByte(code);
    return value >= 0 && value <= hi;
}

}  // namespace

Violations CheckDiskRecordA(const records::DiskRecordA& disk, std::int16_t number,
                            const records::SourcePlayerRecord& source) {
    Violations out;
    Checker check(out);
    const records::PlayerRecordA& record = disk.Record;

    check.RecordIndex(record.Top.RecordIndex, number);
    check.Length(record.Top.Text6, "Text6");
    check.Length(record.Top.Text21, "Text21");
    check.Zero(&record.Top.Bytes103, sizeof record.Top.Bytes103, "Bytes103");
    for (int k = 1; k <= 5; ++k) {
        const records::EntryA1& entry = record.FirstTable[k];
        check.EntryText(entry.Head.Text2, Field("FirstTable", k, "Text2"));
        check.Code(entry.Head.Code509, 13, Field("FirstTable", k, "Code509"));
        // The re-numbering never produces 9 or 11.
        if (entry.Head.Code509 == 9 || entry.Head.Code509 == 11) {
            out.push_back(Field("FirstTable", k, "Code509") + " = " + std::to_string(entry.Head.Code509) +
                          ", a value the re-numbering never produces");
        }
        check.Zero(&entry.Value515, sizeof entry.Value515, Field("FirstTable", k, "Value515"));
    }
    for (int k = 1; k <= 5; ++k) {
        const records::EntryA2& entry = record.SecondTable[k];
        for (int t = 1; t <= 5; ++t) check.EntryText(entry.Texts0[t], Field("SecondTable", k, "Texts0[" + std::to_string(t) + "]"));
        check.Code(entry.Code471, 3, Field("SecondTable", k, "Code471"));
        check.Code(entry.Code475, 32, Field("SecondTable", k, "Code475"));
        check.Code(entry.Code476, 21, Field("SecondTable", k, "Code476"));
        check.Code(entry.Code481, 3, Field("SecondTable", k, "Code481"));
        check.Zero(&entry.Bytes482, BytesAfter(entry, &entry.Bytes482), Field("SecondTable", k, "bytes 482..611"));
    }
    check.Zero(record.UntouchedArea, sizeof record.UntouchedArea, "UntouchedArea");
    check.Zero(&record.LastTable[6], 20, "LastTable[6..25]");

    if (std::memcmp(disk.SourceHead, &source, sizeof disk.SourceHead) != 0) {
        out.emplace_back("SourceHead differs from the first 10 bytes of the source record");
    }
    return out;
}

Violations CheckRecordB(const records::PlayerRecordB& record, std::int16_t number) {
    Violations out;
    Checker check(out);

    check.RecordIndex(record.Top.RecordIndex, number);
    check.Length(record.Top.Text6, "Text6");
    check.Length(record.Top.Text21, "Text21");
    check.Zero(&record.Top.Bytes103, sizeof record.Top.Bytes103, "Bytes103");
    for (int k = 1; k <= 5; ++k) {
        const records::EntryB1& entry = record.FirstTable[k];
        check.EntryText(entry.Head.Text2, Field("FirstTable", k, "Text2"));
        check.Code(entry.Head.Code509, 13, Field("FirstTable", k, "Code509"));
        check.Code(entry.Code475, 32, Field("FirstTable", k, "Code475"));
        check.Code(entry.Code476, 21, Field("FirstTable", k, "Code476"));
        check.Zero(&entry.Value517, sizeof entry.Value517, Field("FirstTable", k, "Value517"));
    }
    for (int k = 1; k <= 5; ++k) {
        const records::EntryB2& entry = record.SecondTable[k];
        for (int t = 1; t <= 5; ++t) check.EntryText(entry.Texts0[t], Field("SecondTable", k, "Texts0[" + std::to_string(t) + "]"));
        check.Code(entry.Code471, 3, Field("SecondTable", k, "Code471"));
        check.Code(entry.Code481, 3, Field("SecondTable", k, "Code481"));
        check.Zero(&entry.Bytes480, BytesAfter(entry, &entry.Bytes480), Field("SecondTable", k, "bytes +480..+609"));
    }
    check.Zero(record.UntouchedArea, sizeof record.UntouchedArea, "UntouchedArea");
    check.Zero(&record.LastTable[6], 19, "LastTable[6..24]");
    return out;
}

bool AcceptedByA(const records::SourcePlayerRecord& source) {
    for (int k = 1; k <= 5; ++k) {
        const records::SourceEntry2& entry = source.SecondTable[k];
        if (!InRange(entry.Code471, 3) || !InRange(entry.Code481, 3)) return false;
    }
    return true;
}

bool AcceptedByB(const records::SourcePlayerRecord& source) {
    if (!AcceptedByA(source)) return false;
    for (int k = 1; k <= 5; ++k) {
        const records::SourceEntry2& entry = source.SecondTable[k];
        if (!InRange(source.FirstTable[k].Head.Code509, 13) || !InRange(entry.Code475, 32) || !InRange(entry.Code476, 21)) {
            return false;
        }
    }
    return true;
}

std::string Describe(const Violations& violations) {
    std::string text;
    for (const std::string& line : violations) text += line + "\n";
    return text;
}

}  // namespace invariants
