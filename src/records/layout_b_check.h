#pragma once
// What every record PLYCONVB writes holds, whatever the player file held:
// listed once, and asked by the layout's signature (a bool, nothing
// allocated), by the fuzz targets and by the tests (which name each broken
// invariant). The asker supplies the checks themselves; this says which
// field each one applies to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/code_ranges.h"
#include "records/record_b.h"
#include "records/source_copies.h"

namespace records {

// Where a checked field lies: "Text6" at the top (Table empty, Entry 0), or
// "SecondTable[2].Texts0[3]" (Item 0 when the field is not a table element).
struct CheckedField {
    std::string_view Table;
    int Entry = 0;
    std::string_view Field;
    int Item = 0;
};

// Runs every invariant of layout B on record `number` through check, which
// has these members (each returns whether the invariant holds):
//   Number(const layout::Le16& index, std::int32_t number)  the record number
//   Length(const layout::Text<N>&, CheckedField)              length within the capacity
//   EntryText(const layout::Text<N>&, CheckedField)           that, and zeros past the length
//   Code(std::uint8_t code, const CodeRange&, CheckedField)   a code within its range
//   Derived(std::uint8_t code481, std::uint8_t derived, CheckedField)  Code481 as Code509 derives it
//   Zero(const void* from, std::size_t count, CheckedField)   bytes the tool always writes as zeros
template <class Check>
void CheckLayoutB(const PlayerRecordB& record, std::int32_t number, Check& check) {
    check.Number(record.Top.RecordIndex, number);
    check.Length(record.Top.Text6, {{}, 0, "Text6"});
    check.Length(record.Top.Text21, {{}, 0, "Text21"});
    check.Zero(&record.Top.Bytes103, sizeof record.Top.Bytes103, {{}, 0, "Bytes103"});
    for (int k = 1; k <= 5; ++k) {
        const EntryB1& entry = record.FirstTable[k];
        check.EntryText(entry.Head.Text2, {"FirstTable", k, "Text2"});
        check.Code(entry.Head.Code509, Code509Range, {"FirstTable", k, "Code509"});
        check.Code(entry.Code475, Code475Range, {"FirstTable", k, "Code475"});
        check.Code(entry.Code476, Code476Range, {"FirstTable", k, "Code476"});
        check.Zero(&entry.Value517, sizeof entry.Value517, {"FirstTable", k, "Value517"});
    }
    for (int k = 1; k <= 5; ++k) {
        const EntryB2& entry = record.SecondTable[k];
        for (int t = 1; t <= 5; ++t) check.EntryText(entry.Texts0[t], {"SecondTable", k, "Texts0", t});
        check.Code(entry.Code471, Code471Range, {"SecondTable", k, "Code471"});
        // A Code481 outside its range is one broken invariant, not two.
        if (check.Code(entry.Code481, Code481Range, {"SecondTable", k, "Code481"})) {
            check.Derived(entry.Code481, DerivedCode481(record.FirstTable[k].Head.Code509, entry.Code481),
                          {"SecondTable", k, "Code481"});
        }
        const std::size_t tail = sizeof(EntryB2) - offsetof(EntryB2, Bytes480);
        check.Zero(&entry.Bytes480, tail, {"SecondTable", k, "bytes +480..+609"});
    }
    check.Zero(record.UntouchedArea, sizeof record.UntouchedArea, {{}, 0, "UntouchedArea"});
    check.Zero(&record.LastTable[6], 19, {{}, 0, "LastTable[6..24]"});
}

}  // namespace records
