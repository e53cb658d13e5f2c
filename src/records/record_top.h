#pragma once
// The top of the player record, offsets 0 to 182, lies at the same offsets
// with the same fields in the source and in both target layouts; both
// conversions carry it over the same way.
#include "platform/text.h"
#include "records/source_record.h"

namespace records {

// Copies the top fields, texts by text assignment (characters past the new
// length keep what the target held), and clears Bytes103, which neither
// tool reads.
template <class Target>
void ConvertRecordTop(const SourcePlayerRecord& source, Target& target) {
    static_assert(offsetof(Target, Blocks108) == offsetof(SourcePlayerRecord, Blocks108));
    target.RecordIndex = source.RecordIndex;
    target.Value2 = source.Value2;
    platform::AssignText(target.Text6, source.Text6);
    target.Value19 = source.Value19;
    platform::AssignText(target.Text21, source.Text21);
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
    for (int k = 1; k <= 5; ++k) target.Bytes98[k] = source.Bytes98[k];
    for (int k = 1; k <= 5; ++k) target.Bytes103[k] = 0;
    for (int k = 1; k <= 5; ++k) target.Blocks108[k] = source.Blocks108[k];
}

}  // namespace records
