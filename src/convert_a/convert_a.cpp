/*
 * Builds a layout A record in place: the top and five LastTable elements first, then the five
 * first-table entries, then the five second-table entries. Each entry is reset to its defaults,
 * filled by the shared field copies, and then has its codes re-numbered or range-checked. The
 * second-table pass reads the Code509 values that the first pass left in the target, so the two
 * loops cannot be swapped or merged carelessly.
 */
#include "convert_a/convert_a.h"

#include "layout/le_int.h"
#include "dos/runtime.h"
#include "host/bounded_text.h"
#include "records/source_copies.h"

namespace convert_a {

namespace {

// The reset must come first, since it overwrites the whole entry and would wipe copied fields.
void ConvertFirstEntry(const records::SourceEntry1& source, records::EntryA1& target) {
    InitEntryA1(target);
    records::CopyFirstEntryFields(source, target);
    MapCode509(source.Head.Code509, target.Head.Code509);
    target.Value515.Set(0);
}

void ConvertSecondEntry(const records::SourceEntry2& source, records::EntryA2& target, int index) {
    InitEntryA2(target);
    records::CopySecondEntryFields(source, target);
    target.Code471 = CheckedCode(records::Code471Range, source.Code471, index);
    // Must precede MapCode476, which for source 22 replaces the Code475 written here.
    MapCode475(source.Code475, target.Code475);
    MapCode476(source.Code476, target);
    target.Code481 = CheckedCode(records::Code481Range, source.Code481, index);
}

}  // namespace

void InitEntryA1(records::EntryA1& entry) {
    entry = records::EntryA1{};
    entry.Head.Byte63 = 2;
    entry.Head.Code509 = 1;
    entry.Head.Byte510 = 1;
    entry.Value513.Set(1);
}

void InitEntryA2(records::EntryA2& entry) { entry = records::EntryA2{}; }

void MapCode509(std::uint8_t source, std::uint8_t& target) {
    // Target numbering for source values 0..11; 9 and 11 are never produced.
    static constexpr std::uint8_t map[12] = {0, 1, 3, 4, 5, 6, 7, 8, 10, 12, 13, 2};
    // Bytes from 128 up read as negative, so they fail the lower bound and never index the map.
    const int value = layout::SignedByte(source);
    if (value >= 0 && value <= 11) target = map[value];
}

void MapCode475(std::uint8_t source, std::uint8_t& target) {
    const int value = layout::SignedByte(source);
    if (value >= 0 && value <= 17) {
        target = static_cast<std::uint8_t>(value);
    } else if (value >= 18 && value <= 31) {
        // The shift leaves 18 free for MapCode476: source 17 stays 17, while source 18 becomes 19.
        target = static_cast<std::uint8_t>(value + 1);
    }
}

void MapCode476(std::uint8_t source, records::EntryA2& target) {
    const int value = layout::SignedByte(source);
    if (value >= 0 && value <= 21) {
        target.Code476 = static_cast<std::uint8_t>(value);
    } else if (value == 22) {
        target.Code476 = 0;
        target.Code475 = 18;
    }
}

// The name is built before the check so that the error can cite the entry, counted from 1; byte
// 255 is tested as -1.
std::uint8_t CheckedCode(const records::CodeRange& range, std::uint8_t source, int entry) {
    platform::MessageText name;
    name.Append(range.Table).Append("[").AppendNumber(entry).Append("].").Append(range.Field);
    return static_cast<std::uint8_t>(platform::CheckRange(layout::SignedByte(source), range.Low, range.High, name.View()));
}

void ConvertPlayerRecord(const records::SourcePlayerRecord& source, records::PlayerRecordA& target) {
    records::ConvertRecordTop(source.Top, target.Top);
    // Only the first five elements carry over; 6..25 are neither read nor written.
    for (int k = 1; k <= 5; ++k) target.LastTable[k] = source.LastTable[k];

    for (int i = 1; i <= 5; ++i) ConvertFirstEntry(source.FirstTable[i], target.FirstTable[i]);

    for (int i = 1; i <= 5; ++i) {
        ConvertSecondEntry(source.SecondTable[i], target.SecondTable[i], i);
        // Runs after all first-table entries, on their re-numbered codes.
        records::EntryA2& second = target.SecondTable[i];
        // A source Code509 of 8, for example, is seen here as 10.
        second.Code481 = records::DerivedCode481(target.FirstTable[i].Head.Code509, second.Code481);
    }
}

}  // namespace convert_a
