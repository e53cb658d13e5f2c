#include "convert_b/convert_b.h"

#include <cstdint>
#include <string_view>

#include "layout/le_int.h"
#include "dos/runtime.h"
#include "host/bounded_text.h"
#include "records/code_ranges.h"
#include "records/source_copies.h"

namespace convert_b {

namespace {

// The code read as a signed byte must lie in its range; returns it
// unchanged, else run-time error 201 naming it where the source keeps it
// ("SecondTable[2].Code475").
std::uint8_t CheckedCode(std::uint8_t code, const records::CodeRange& range, int k) {
    platform::BoundedText<40> name;
    name.Append(range.Table).Append("[").AppendNumber(k).Append("].").Append(range.Field);
    (void)platform::CheckRange(layout::SignedByte(code), range.Low, range.High, name.View());
    return code;
}

void ConvertFirstEntry(const records::SourceEntry1& from, const records::SourceEntry2& codes, int k,
                       records::EntryB1& to) {
    records::InitEntryB1(to);
    records::CopyFirstEntryFields(from, to);
    to.Head.Code509 = CheckedCode(from.Head.Code509, records::Code509Range, k);
    // Named where the bad byte lies: in the player file's second-table entry.
    to.Code475 = CheckedCode(codes.Code475, records::Code475Range, k);
    to.Code476 = CheckedCode(codes.Code476, records::Code476Range, k);
    to.Value517.Set(0);
}

void ConvertSecondEntry(const records::SourceEntry2& from, std::uint8_t code509, int k, records::EntryB2& to) {
    records::InitEntryB2(to);
    records::CopySecondEntryFields(from, to);
    to.Code471 = CheckedCode(from.Code471, records::Code471Range, k);
    to.Code481 = records::DerivedCode481(code509, CheckedCode(from.Code481, records::Code481Range, k));
    for (int i = 1; i <= 11; ++i) to.Bytes480[i] = 0;
}

}  // namespace

void ConvertPlayerRecord(const records::SourcePlayerRecord& source, records::PlayerRecordB& target) {
    records::ConvertRecordTop(source.Top, target.Top);
    for (int i = 1; i <= 5; ++i) target.LastTable[i] = source.LastTable[i];
    for (int k = 1; k <= 5; ++k) ConvertFirstEntry(source.FirstTable[k], source.SecondTable[k], k, target.FirstTable[k]);
    for (int k = 1; k <= 5; ++k)
        ConvertSecondEntry(source.SecondTable[k], target.FirstTable[k].Head.Code509, k, target.SecondTable[k]);
}

}  // namespace convert_b
