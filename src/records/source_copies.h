#pragma once
// Fields that both target layouts keep as the source holds them, under the
// same names: the top of the record (offsets 0 to 182) and the plain fields of
// both table entries. Both conversions carry them over the same way; each
// handles its own codes, defaults and new fields.
#include <cstdint>

#include "layout/table.h"
#include "layout/text.h"
#include "records/source_record.h"

namespace records {

// Copies a byte table element by element.
template <int Lo, int Hi>
void CopyTable(layout::Bytes<Lo, Hi>& target, const layout::Bytes<Lo, Hi>& source) {
    for (int k = Lo; k <= Hi; ++k) target[k] = source[k];
}

// Copies the top of the record, texts by text assignment (characters past
// the new length keep what the target held), and clears Bytes103, which
// neither tool reads.
inline void ConvertRecordTop(const RecordTop& source, RecordTop& target) {
    target.RecordIndex = source.RecordIndex;
    target.Value2 = source.Value2;
    layout::AssignText(target.Text6, source.Text6);
    target.Value19 = source.Value19;
    layout::AssignText(target.Text21, source.Text21);
    target.Value82 = source.Value82;
    target.Byte84 = source.Byte84;
    target.Byte85 = source.Byte85;
    target.Byte86 = source.Byte86;
    target.Byte87 = source.Byte87;
    target.Byte88 = source.Byte88;
    target.Byte89 = source.Byte89;
    target.Byte90 = source.Byte90;
    target.Byte91 = source.Byte91;
    target.Byte92 = source.Byte92;
    target.Byte93 = source.Byte93;
    target.Byte94 = source.Byte94;
    target.Byte95 = source.Byte95;
    target.Byte96 = source.Byte96;
    target.Byte97 = source.Byte97;
    CopyTable(target.Bytes98, source.Bytes98);
    for (int k = 1; k <= 5; ++k) target.Bytes103[k] = 0;
    for (int k = 1; k <= 5; ++k) target.Blocks108[k] = source.Blocks108[k];
}

// Copies every field of a first-table entry's head but Code509, which
// each conversion handles its own way.
inline void CopyFirstEntryHead(const FirstEntryHead& source, FirstEntryHead& target) {
    target.Value0 = source.Value0;
    layout::AssignText(target.Text2, source.Text2);
    target.Byte63 = source.Byte63;
    target.Byte64 = source.Byte64;
    target.Value65 = source.Value65;
    target.Value69 = source.Value69;
    target.Value73 = source.Value73;
    target.Value77 = source.Value77;
    target.Value81 = source.Value81;
    target.Value85 = source.Value85;
    CopyTable(target.Bytes89, source.Bytes89);
    CopyTable(target.Bytes92, source.Bytes92);
    CopyTable(target.Bytes98, source.Bytes98);
    target.Value116 = source.Value116;
    target.Value120 = source.Value120;
    target.Value124 = source.Value124;
    for (int j = 1; j <= 60; ++j) {
        target.Items128[j].ItemValue0 = source.Items128[j].ItemValue0;
        target.Items128[j].ItemValue2 = source.Items128[j].ItemValue2;
        target.Items128[j].ItemByte4 = source.Items128[j].ItemByte4;
    }
    CopyTable(target.Bytes428, source.Bytes428);
    CopyTable(target.Bytes503, source.Bytes503);
    target.Byte508 = source.Byte508;
    target.Byte510 = source.Byte510;
}

// Copies every field of a first-table entry but Code509: the head, and
// Value513 to the target's own offset of it.
template <class Target>
void CopyFirstEntryFields(const SourceEntry1& source, Target& target) {
    CopyFirstEntryHead(source.Head, target.Head);
    target.Value513 = source.Value513;
}

// Copies every field of a second-table entry but its codes (Code471,
// Code475, Code476, Code481); Value477 and Value479 land at the target's own
// offsets of them.
template <class Target>
void CopySecondEntryFields(const SourceEntry2& source, Target& target) {
    for (int k = 1; k <= 5; ++k) layout::AssignText(target.Texts0[k], source.Texts0[k]);
    target.Value430 = source.Value430;
    target.Value432 = source.Value432;
    target.Value434 = source.Value434;
    target.Value438 = source.Value438;
    CopyTable(target.Bytes442, source.Bytes442);
    CopyTable(target.Bytes457, source.Bytes457);
    target.Byte472 = source.Byte472;
    target.Byte473 = source.Byte473;
    target.Byte474 = source.Byte474;
    target.Value477 = source.Value477;
    target.Value479 = source.Value479;
}

// Code481 of a second-table entry as both layouts store it, from the stored
// Code509 of the first-table entry with the same index: 3..5 give 0, 6..7
// give 1, 8..11 give 2, 12..13 give 3; any other value (a negative code
// included) leaves code481 as it is.
[[nodiscard]] constexpr std::uint8_t DerivedCode481(std::uint8_t code509, std::uint8_t code481) {
    if (code509 >= 3 && code509 <= 5) return 0;
    if (code509 >= 6 && code509 <= 7) return 1;
    if (code509 >= 8 && code509 <= 11) return 2;
    if (code509 >= 12 && code509 <= 13) return 3;
    return code481;
}

}  // namespace records
