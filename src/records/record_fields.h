#pragma once
// The fields of each record layout, named as the layouts name them, with
// the place and size of each in the stored record. Described once per
// layout, in layout order; the viewer, the editor and the dry run all read
// a record's fields through this description.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/source_record.h"

namespace records {

enum class Layout { Source, A, B };

// The most records a player file holds: a record number runs 0..32767.
inline constexpr std::int32_t MaxRecordCount = 32768;

// "source", "a" or "b", as the programs' --layout takes it; and the
// layout's name in prose ("the source layout", "layout A").
[[nodiscard]] std::string_view LayoutKey(Layout layout);
[[nodiscard]] std::string_view LayoutTitle(Layout layout);
[[nodiscard]] std::optional<Layout> ParseLayout(std::string_view key);

enum class FieldForm {
    Unsigned,   // a byte, 16-bit or 32-bit value (Size 1, 2 or 4), little-endian, read as unsigned
    Code,       // a code byte read as a signed 8-bit value
    Text,       // a length byte and Size - 1 character bytes (code page 437)
    ByteTable,  // bytes indexed from Low
    Area,       // bytes taken as a whole: an unread stretch, a block, a copy
};

enum class Step { Field, BeginTable, EndTable, BeginEntry, EndEntry };

// One step of a layout's description. A field or table inside a table has
// an empty name: its place is the table's next index, counted from the
// table's lower bound. An entry (a struct element of a table) lies between
// BeginEntry and EndEntry and names its own fields.
struct FieldStep {
    Step What = Step::Field;
    std::string_view Name;
    FieldForm Form = FieldForm::Unsigned;  // of a Field
    std::size_t Offset = 0;                // of a Field, in the stored record
    std::size_t Size = 0;                  // of a Field, in bytes
    int Low = 0;                           // of a ByteTable or a BeginTable: the first index
};

// Every step of the layout, in layout order. In layout A the record is
// followed by SourceHead, the copy of the source record's first 10 bytes;
// in the source layout only LastTable's stored elements 1..15 are there.
[[nodiscard]] std::span<const FieldStep> LayoutSteps(Layout layout);

// A field with its full name, a path with the tables' own indexes:
// "SecondTable[2].Code471", "Blocks108[3]", "Bytes98", "FirstTable[1].Items128[60].ItemByte4".
struct NamedField {
    std::string Name;
    FieldForm Form = FieldForm::Unsigned;
    std::size_t Offset = 0;
    std::size_t Size = 0;
    int Low = 0;  // a ByteTable's first index
    // The index of the top-level table entry the field lies in (FirstTable[k]
    // or SecondTable[k]), 0 outside them; and the name after "Table[k]."
    // (fields of the same entry index and tail name are the same field in
    // every layout, wherever the layout keeps them).
    int Entry = 0;
    std::string_view Tail;
    [[nodiscard]] int High() const { return Low + static_cast<int>(Size) - 1; }
};

// Every field of the layout, in layout order, each once.
[[nodiscard]] std::span<const NamedField> LayoutFields(Layout layout);

// The field of that full name; nullptr when the layout has none.
[[nodiscard]] const NamedField* FindField(Layout layout, std::string_view name);

// A field's value in a stored record.
using RecordImage = std::span<const std::uint8_t, StoredRecordSize>;
[[nodiscard]] std::uint32_t UnsignedValue(RecordImage image, const NamedField& field);
[[nodiscard]] int CodeValue(RecordImage image, const NamedField& field);
// A text's significant characters: as many as its length byte says, at most its capacity.
[[nodiscard]] std::string_view TextChars(RecordImage image, const NamedField& field);
[[nodiscard]] std::span<const std::uint8_t> FieldBytes(RecordImage image, const NamedField& field);

}  // namespace records
