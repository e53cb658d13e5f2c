#include "convert_a/convert_a.h"

#include "platform/le_int.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "records/record_top.h"

namespace convert_a {

namespace {

// Copies a byte table element by element in increasing index order.
template <int Lo, int Hi>
void CopyBytes(platform::Bytes<Lo, Hi>& target, const platform::Bytes<Lo, Hi>& source) {
    for (int k = Lo; k <= Hi; ++k) target[k] = source[k];
}

void ConvertFirstEntry(const records::SourceEntry1& source, records::EntryA1& target) {
    InitEntryA1(target);

    target.Value0 = source.Value0;
    platform::AssignText(target.Text2, source.Text2);
    target.Byte63 = source.Byte63;
    target.Byte64 = source.Byte64;
    target.Value65 = source.Value65;
    target.Value69 = source.Value69;
    target.Value73 = source.Value73;
    target.Value77 = source.Value77;
    target.Value81 = source.Value81;
    target.Value85 = source.Value85;

    CopyBytes(target.Bytes89, source.Bytes89);
    CopyBytes(target.Bytes92, source.Bytes92);
    CopyBytes(target.Bytes98, source.Bytes98);

    target.Value116 = source.Value116;
    target.Value120 = source.Value120;
    target.Value124 = source.Value124;

    for (int j = 1; j <= 60; ++j) {
        target.Items128[j].ItemValue0 = source.Items128[j].ItemValue0;
        target.Items128[j].ItemValue2 = source.Items128[j].ItemValue2;
        target.Items128[j].ItemByte4 = source.Items128[j].ItemByte4;
    }

    CopyBytes(target.Bytes428, source.Bytes428);
    CopyBytes(target.Bytes503, source.Bytes503);
    target.Byte508 = source.Byte508;

    MapCode509(source.Code509, target.Code509);
    target.Byte510 = source.Byte510;
    target.Value513 = source.Value513;
    target.Value515.Set(0);
}

void ConvertSecondEntry(const records::SourceEntry2& source, records::EntryA2& target, int index) {
    InitEntryA2(target);

    for (int k = 1; k <= 5; ++k) platform::AssignText(target.Texts0[k], source.Texts0[k]);

    target.Value430 = source.Value430;
    target.Value432 = source.Value432;
    target.Value434 = source.Value434;
    target.Value438 = source.Value438;

    CopyBytes(target.Bytes442, source.Bytes442);
    CopyBytes(target.Bytes457, source.Bytes457);

    target.Code471 = CheckedCode0To3(source.Code471, index, "Code471");
    target.Byte472 = source.Byte472;
    target.Byte473 = source.Byte473;
    target.Byte474 = source.Byte474;

    MapCode475(source.Code475, target.Code475);
    MapCode476(source.Code476, target);

    target.Value477 = source.Value477;
    target.Value479 = source.Value479;

    target.Code481 = CheckedCode0To3(source.Code481, index, "Code481");
}

}  // namespace

void InitEntryA1(records::EntryA1& entry) {
    entry = records::EntryA1{};
    entry.Byte63 = 2;
    entry.Code509 = 1;
    entry.Byte510 = 1;
    entry.Value513.Set(1);
}

void InitEntryA2(records::EntryA2& entry) { entry = records::EntryA2{}; }

void MapCode509(std::uint8_t source, std::uint8_t& target) {
    // Target numbering for source values 0..11; 9 and 11 are never produced.
    static constexpr std::uint8_t map[12] = {0, 1, 3, 4, 5, 6, 7, 8, 10, 12, 13, 2};
    const int value = platform::SignedByte(source);
    if (value >= 0 && value <= 11) target = map[value];
}

void MapCode475(std::uint8_t source, std::uint8_t& target) {
    const int value = platform::SignedByte(source);
    if (value >= 0 && value <= 17) {
        target = static_cast<std::uint8_t>(value);
    } else if (value >= 18 && value <= 31) {
        target = static_cast<std::uint8_t>(value + 1);
    }
}

void MapCode476(std::uint8_t source, records::EntryA2& target) {
    const int value = platform::SignedByte(source);
    if (value >= 0 && value <= 21) {
        target.Code476 = static_cast<std::uint8_t>(value);
    } else if (value == 22) {
        target.Code476 = 0;
        target.Code475 = 18;
    }
}

void DeriveCode481(std::uint8_t targetCode509, std::uint8_t& code481) {
    const int value = platform::SignedByte(targetCode509);
    if (value >= 3 && value <= 5) code481 = 0;
    if (value >= 6 && value <= 7) code481 = 1;
    if (value >= 8 && value <= 11) code481 = 2;
    if (value >= 12 && value <= 13) code481 = 3;
}

std::uint8_t CheckedCode0To3(std::uint8_t source, int entry, std::string_view field) {
    platform::MessageText name;
    name.Append("SecondTable[").AppendNumber(entry).Append("].").Append(field);
    return static_cast<std::uint8_t>(platform::CheckRange(platform::SignedByte(source), 0, 3, name.View()));
}

void ConvertPlayerRecord(const records::SourcePlayerRecord& source, records::PlayerRecordA& target) {
    records::ConvertRecordTop(source, target);
    // Only the first five elements carry over; 6..25 are neither read nor written.
    for (int k = 1; k <= 5; ++k) target.LastTable[k] = source.LastTable[k];

    for (int i = 1; i <= 5; ++i) ConvertFirstEntry(source.FirstTable[i], target.FirstTable[i]);

    for (int i = 1; i <= 5; ++i) {
        ConvertSecondEntry(source.SecondTable[i], target.SecondTable[i], i);
        // Runs after all first-table entries, on their re-numbered codes.
        DeriveCode481(target.FirstTable[i].Code509, target.SecondTable[i].Code481);
    }
}

}  // namespace convert_a
