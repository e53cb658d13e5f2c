#include "convert_b/convert_b.h"

#include <cstdint>
#include <string_view>

#include "platform/le_int.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "records/record_top.h"

namespace convert_b {

namespace {

// The code read as a signed byte must lie in 0..hi; returns it unchanged,
// else run-time error 201 naming table[k].field.
std::uint8_t CheckedCode(std::uint8_t code, int hi, std::string_view table, int k, std::string_view field) {
    platform::BoundedText<40> name;
    name.Append(table).Append("[").AppendNumber(k).Append("].").Append(field);
    (void)platform::CheckRange(platform::SignedByte(code), 0, hi, name.View());
    return code;
}

// Code481 as the second-table entry keeps it, given the Code509 already
// stored in the first-table entry of the same index.
std::uint8_t ReplacedCode481(std::uint8_t code481, std::uint8_t code509) {
    if (code509 >= 3 && code509 <= 5) return 0;
    if (code509 >= 6 && code509 <= 7) return 1;
    if (code509 >= 8 && code509 <= 11) return 2;
    if (code509 >= 12 && code509 <= 13) return 3;
    return code481;
}

void ConvertFirstEntry(const records::SourceEntry1& from, const records::SourceEntry2& codes, int k,
                       records::EntryB1& to) {
    records::InitEntryB1(to);
    to.Value0 = from.Value0;
    platform::AssignText(to.Text2, from.Text2);
    to.Byte63 = from.Byte63;
    to.Byte64 = from.Byte64;
    to.Value65 = from.Value65;
    to.Value69 = from.Value69;
    to.Value73 = from.Value73;
    to.Value77 = from.Value77;
    to.Value81 = from.Value81;
    to.Value85 = from.Value85;
    for (int i = 0; i <= 2; ++i) to.Bytes89[i] = from.Bytes89[i];
    for (int i = 1; i <= 6; ++i) to.Bytes92[i] = from.Bytes92[i];
    for (int i = 1; i <= 18; ++i) to.Bytes98[i] = from.Bytes98[i];
    to.Value116 = from.Value116;
    to.Value120 = from.Value120;
    to.Value124 = from.Value124;
    for (int i = 1; i <= 60; ++i) {
        to.Items128[i].ItemValue0 = from.Items128[i].ItemValue0;
        to.Items128[i].ItemValue2 = from.Items128[i].ItemValue2;
        to.Items128[i].ItemByte4 = from.Items128[i].ItemByte4;
    }
    for (int i = 1; i <= 75; ++i) to.Bytes428[i] = from.Bytes428[i];
    for (int i = 1; i <= 5; ++i) to.Bytes503[i] = from.Bytes503[i];
    to.Byte508 = from.Byte508;
    to.Code509 = CheckedCode(from.Code509, 13, "FirstTable", k, "Code509");
    to.Byte510 = from.Byte510;
    to.Value513 = from.Value513;
    // Named where the bad byte lies: in the player file's second-table entry.
    to.Code475 = CheckedCode(codes.Code475, 32, "SecondTable", k, "Code475");
    to.Code476 = CheckedCode(codes.Code476, 21, "SecondTable", k, "Code476");
    to.Value517.Set(0);
}

void ConvertSecondEntry(const records::SourceEntry2& from, std::uint8_t code509, int k, records::EntryB2& to) {
    records::InitEntryB2(to);
    for (int t = 1; t <= 5; ++t) platform::AssignText(to.Texts0[t], from.Texts0[t]);
    to.Value430 = from.Value430;
    to.Value432 = from.Value432;
    to.Value434 = from.Value434;
    to.Value438 = from.Value438;
    for (int i = 7; i <= 21; ++i) to.Bytes442[i] = from.Bytes442[i];
    for (int i = 0; i <= 13; ++i) to.Bytes457[i] = from.Bytes457[i];
    to.Code471 = CheckedCode(from.Code471, 3, "SecondTable", k, "Code471");
    to.Byte472 = from.Byte472;
    to.Byte473 = from.Byte473;
    to.Byte474 = from.Byte474;
    to.Value477 = from.Value477;
    to.Value479 = from.Value479;
    to.Code481 = ReplacedCode481(CheckedCode(from.Code481, 3, "SecondTable", k, "Code481"), code509);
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
