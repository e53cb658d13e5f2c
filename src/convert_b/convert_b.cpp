#include "convert_b/convert_b.h"

#include <cstdint>
#include <string_view>

#include "layout/le_int.h"
#include "platform/runtime.h"
#include "platform/bounded_text.h"
#include "records/source_copies.h"

namespace convert_b {

namespace {

// The code read as a signed byte must lie in 0..hi; returns it unchanged,
// else run-time error 201 naming table[k].field.
std::uint8_t CheckedCode(std::uint8_t code, int hi, std::string_view table, int k, std::string_view field) {
    platform::BoundedText<40> name;
    name.Append(table).Append("[").AppendNumber(k).Append("].").Append(field);
    (void)platform::CheckRange(layout::SignedByte(code), 0, hi, name.View());
    return code;
}

void ConvertFirstEntry(const records::SourceEntry1& from, const records::SourceEntry2& codes, int k,
                       records::EntryB1& to) {
    records::InitEntryB1(to);
    records::CopyFirstEntryFields(from, to);
    to.Code509 = CheckedCode(from.Code509, 13, "FirstTable", k, "Code509");
    // Named where the bad byte lies: in the player file's second-table entry.
    to.Code475 = CheckedCode(codes.Code475, 32, "SecondTable", k, "Code475");
    to.Code476 = CheckedCode(codes.Code476, 21, "SecondTable", k, "Code476");
    to.Value517.Set(0);
}

void ConvertSecondEntry(const records::SourceEntry2& from, std::uint8_t code509, int k, records::EntryB2& to) {
    records::InitEntryB2(to);
    records::CopySecondEntryFields(from, to);
    to.Code471 = CheckedCode(from.Code471, 3, "SecondTable", k, "Code471");
    to.Code481 = records::DerivedCode481(code509, CheckedCode(from.Code481, 3, "SecondTable", k, "Code481"));
    for (int i = 1; i <= 11; ++i) to.Bytes480[i] = 0;
}

}  // namespace

void ConvertPlayerRecord(const records::SourcePlayerRecord& source, records::PlayerRecordB& target) {
    records::ConvertRecordTop(source, target);
    for (int i = 1; i <= 5; ++i) target.LastTable[i] = source.LastTable[i];
    for (int k = 1; k <= 5; ++k) ConvertFirstEntry(source.FirstTable[k], source.SecondTable[k], k, target.FirstTable[k]);
    for (int k = 1; k <= 5; ++k)
        ConvertSecondEntry(source.SecondTable[k], target.FirstTable[k].Code509, k, target.SecondTable[k]);
}

}  // namespace convert_b
