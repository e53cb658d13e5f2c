// Each layout's fields, described once by walking a record of the layout's
// type. FIELD names a member by its own identifier, so a name shown is
// always the member's name; CODE does the same for a code byte, shown
// signed in every layout (the codes layouts A and B allow are small, so they
// read the same either way).
#include "records/record_fields.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "layout/le_int.h"
#include "layout/table.h"
#include "layout/text.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "records/source_record.h"

namespace records {

namespace {

using layout::Le16;
using layout::Le32;

// Writes the steps of one record type, each field's offset taken from its
// place in a record of that type.
class Walker {
public:
    Walker(const void* base, std::vector<FieldStep>& steps) : base_(static_cast<const std::uint8_t*>(base)), steps_(steps) {}

    void Leaf(std::string_view name, FieldForm form, const void* at, std::size_t size, int low = 0) {
        const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - base_);
        steps_.push_back({Step::Field, name, form, offset, size, low});
    }
    void Mark(Step what, std::string_view name = {}, int low = 0) { steps_.push_back({what, name, FieldForm::Unsigned, 0, 0, low}); }

private:
    const std::uint8_t* base_;
    std::vector<FieldStep>& steps_;
};

// Every overload is declared before the templates below use it.
void Field(Walker& sink, std::string_view name, const Le16& value);
void Field(Walker& sink, std::string_view name, const Le32& value);
void Field(Walker& sink, std::string_view name, const std::uint8_t& value);
void Field(Walker& sink, std::string_view name, const Block15& block);
void Fields(Walker& sink, const SmallItem& r);
void Fields(Walker& sink, const FirstEntryHead& r);
void Fields(Walker& sink, const SourceEntry1& r);
void Fields(Walker& sink, const SourceEntry2& r);
void Fields(Walker& sink, const EntryA1& r);
void Fields(Walker& sink, const EntryA2& r);
void Fields(Walker& sink, const EntryB1& r);
void Fields(Walker& sink, const EntryB2& r);

void Code(Walker& sink, std::string_view name, const std::uint8_t& value) {
    sink.Leaf(name, FieldForm::Code, &value, 1);
}

template <int N>
void Field(Walker& sink, std::string_view name, const layout::Text<N>& text) {
    sink.Leaf(name, FieldForm::Text, &text, sizeof text);
}

template <std::size_t N>
void Field(Walker& sink, std::string_view name, const std::uint8_t (&area)[N]) {
    sink.Leaf(name, FieldForm::Area, area, N);
}

template <int Lo, int Hi>
void Field(Walker& sink, std::string_view name, const layout::Bytes<Lo, Hi>& table) {
    sink.Leaf(name, FieldForm::ByteTable, table.Items, sizeof table.Items, Lo);
}

// Elements of a table: texts and blocks are plain values, anything else is
// an entry with fields of its own.
template <int N>
void Element(Walker& sink, const layout::Text<N>& text) {
    Field(sink, "", text);
}
void Element(Walker& sink, const Block15& block) { Field(sink, "", block); }
template <class Entry>
void Element(Walker& sink, const Entry& entry) {
    sink.Mark(Step::BeginEntry);
    Fields(sink, entry);
    sink.Mark(Step::EndEntry);
}

template <class T, int Lo, int Hi>
void Field(Walker& sink, std::string_view name, const layout::Table<T, Lo, Hi>& table) {
    sink.Mark(Step::BeginTable, name, Lo);
    for (const T& element : table.Items) Element(sink, element);
    sink.Mark(Step::EndTable);
}

void Field(Walker& sink, std::string_view name, const Le16& value) { sink.Leaf(name, FieldForm::Unsigned, &value, 2); }
void Field(Walker& sink, std::string_view name, const Le32& value) { sink.Leaf(name, FieldForm::Unsigned, &value, 4); }
void Field(Walker& sink, std::string_view name, const std::uint8_t& value) { sink.Leaf(name, FieldForm::Unsigned, &value, 1); }
// A block is taken as a whole; its inner layout is not used.
void Field(Walker& sink, std::string_view name, const Block15& block) {
    sink.Leaf(name, FieldForm::Area, block.Bytes, sizeof block.Bytes);
}

#define FIELD(member) Field(sink, #member, r.member)
#define CODE(member) Code(sink, #member, r.member)

void Fields(Walker& sink, const SmallItem& r) {
    FIELD(ItemValue0);
    FIELD(ItemValue2);
    FIELD(ItemByte4);
}

// Offsets 0..510 of a first-table entry, alike in all three layouts. Its
// fields are listed as the entry's own: the head adds no name of its own.
void Fields(Walker& sink, const FirstEntryHead& r) {
    FIELD(Value0);
    FIELD(Text2);
    FIELD(Byte63);
    FIELD(Byte64);
    FIELD(Value65);
    FIELD(Value69);
    FIELD(Value73);
    FIELD(Value77);
    FIELD(Value81);
    FIELD(Value85);
    FIELD(Bytes89);
    FIELD(Bytes92);
    FIELD(Bytes98);
    FIELD(Value116);
    FIELD(Value120);
    FIELD(Value124);
    FIELD(Items128);
    FIELD(Bytes428);
    FIELD(Bytes503);
    FIELD(Byte508);
    CODE(Code509);
    FIELD(Byte510);
}

void Fields(Walker& sink, const SourceEntry1& r) {
    Fields(sink, r.Head);
    FIELD(Unread511);
    FIELD(Value513);
    FIELD(Unread517);
}

void Fields(Walker& sink, const EntryA1& r) {
    Fields(sink, r.Head);
    FIELD(Value513);
    FIELD(Value515);
}

void Fields(Walker& sink, const EntryB1& r) {
    Fields(sink, r.Head);
    FIELD(Value513);
    CODE(Code475);
    CODE(Code476);
    FIELD(Value517);
}

// Offsets 0..474 of a second-table entry, alike in all three layouts.
template <class Entry>
void SecondEntryHead(Walker& sink, const Entry& r) {
    FIELD(Texts0);
    FIELD(Value430);
    FIELD(Value432);
    FIELD(Value434);
    FIELD(Value438);
    FIELD(Bytes442);
    FIELD(Bytes457);
    CODE(Code471);
    FIELD(Byte472);
    FIELD(Byte473);
    FIELD(Byte474);
}

// Offsets 475..481 of a second-table entry in the source layout and in A.
template <class Entry>
void SecondEntryCodes(Walker& sink, const Entry& r) {
    CODE(Code475);
    CODE(Code476);
    FIELD(Value477);
    FIELD(Value479);
    CODE(Code481);
}

void Fields(Walker& sink, const SourceEntry2& r) {
    SecondEntryHead(sink, r);
    SecondEntryCodes(sink, r);
    FIELD(Unread482);
}

void Fields(Walker& sink, const EntryA2& r) {
    SecondEntryHead(sink, r);
    SecondEntryCodes(sink, r);
    FIELD(Bytes482);
    FIELD(Bytes493);
    FIELD(Bytes518);
    FIELD(Bytes543);
    FIELD(Bytes568);
    FIELD(Bytes576);
    FIELD(Bytes583);
    FIELD(Byte588);
    FIELD(Bytes589);
}

void Fields(Walker& sink, const EntryB2& r) {
    SecondEntryHead(sink, r);
    FIELD(Value477);
    FIELD(Value479);
    CODE(Code481);
    FIELD(Bytes480);
    FIELD(Bytes491);
    FIELD(Bytes516);
    FIELD(Bytes541);
    FIELD(Bytes566);
    FIELD(Bytes574);
    FIELD(Bytes581);
    FIELD(Byte586);
    FIELD(Bytes587);
}

// Offsets 0..182 of a record, alike in all three layouts. Its fields are
// listed as the record's own: the top adds no name of its own.
void Fields(Walker& sink, const RecordTop& r) {
    FIELD(RecordIndex);
    FIELD(Value2);
    FIELD(Text6);
    FIELD(Value19);
    FIELD(Text21);
    FIELD(Value82);
    FIELD(Byte84);
    FIELD(Byte85);
    FIELD(Byte86);
    FIELD(Byte87);
    FIELD(Byte88);
    FIELD(Byte89);
    FIELD(Byte90);
    FIELD(Byte91);
    FIELD(Byte92);
    FIELD(Byte93);
    FIELD(Byte94);
    FIELD(Byte95);
    FIELD(Byte96);
    FIELD(Byte97);
    FIELD(Bytes98);
    FIELD(Bytes103);
    FIELD(Blocks108);
}

// Every field of a record up to LastTable, alike in name and form in all
// three layouts; the tables' entry types and the area's size differ.
template <class Record>
void RecordBody(Walker& sink, const Record& r) {
    Fields(sink, r.Top);
    FIELD(FirstTable);
    FIELD(SecondTable);
    FIELD(UntouchedArea);
}

// The source record's LastTable reaches 10 bytes past the stored record;
// only its elements 1..15 are in the file.
void Fields(Walker& sink, const SourcePlayerRecord& r) {
    RecordBody(sink, r);
    constexpr std::size_t stored = StoredRecordSize - offsetof(SourcePlayerRecord, LastTable);
    sink.Leaf("LastTable", FieldForm::ByteTable, r.LastTable.Items, stored, r.LastTable.Low);
}

void Fields(Walker& sink, const DiskRecordA& disk) {
    const PlayerRecordA& r = disk.Record;
    RecordBody(sink, r);
    FIELD(LastTable);
    Field(sink, "SourceHead", disk.SourceHead);
}

void Fields(Walker& sink, const PlayerRecordB& r) {
    RecordBody(sink, r);
    FIELD(LastTable);
}

#undef FIELD
#undef CODE

// The steps of one record type, from a record of it that lives as long as
// the program (the source type is longer than the stored record).
template <class Record>
std::vector<FieldStep> Describe() {
    static const auto record = std::make_unique<Record>();
    std::vector<FieldStep> steps;
    Walker walker(record.get(), steps);
    Fields(walker, *record);
    return steps;
}

// The full names of the steps' fields, built as a path of tables and entries.
std::vector<NamedField> Name(std::span<const FieldStep> steps) {
    struct Level {
        std::string Path;
        bool IsTable = false;
        int Next = 0;  // a table's index of its next element
    };
    std::vector<Level> levels;
    std::vector<NamedField> fields;
    const auto nameOf = [&levels](std::string_view name) {
        if (levels.empty()) return std::string(name);
        Level& level = levels.back();
        if (level.IsTable) return level.Path + "[" + std::to_string(level.Next++) + "]";
        return level.Path + "." + std::string(name);
    };
    for (const FieldStep& step : steps) {
        switch (step.What) {
        case Step::Field: {
            NamedField field;
            field.Name = nameOf(step.Name);
            field.Form = step.Form;
            field.Offset = step.Offset;
            field.Size = step.Size;
            field.Low = step.Low;
            fields.push_back(std::move(field));
            break;
        }
        case Step::BeginTable:
            levels.push_back({nameOf(step.Name), true, step.Low});
            break;
        case Step::BeginEntry:
            levels.push_back({nameOf({}), false, 0});
            break;
        case Step::EndTable:
        case Step::EndEntry:
            levels.pop_back();
            break;
        }
    }
    // The entry index and the name within the entry, for FirstTable[k].X and SecondTable[k].X.
    for (NamedField& field : fields) {
        for (const std::string_view table : {"FirstTable[", "SecondTable["}) {
            if (!std::string_view(field.Name).starts_with(table)) continue;
            const std::size_t close = field.Name.find("].", table.size());
            if (close == std::string::npos) continue;
            field.Entry = std::stoi(field.Name.substr(table.size(), close - table.size()));
            field.Tail = std::string_view(field.Name).substr(close + 2);
        }
    }
    return fields;
}

struct Description {
    std::vector<FieldStep> Steps;
    std::vector<NamedField> Fields;
};

template <class Record>
Description Build() {
    Description d{Describe<Record>(), {}};
    d.Fields = Name(d.Steps);
    return d;
}

const Description& DescriptionOf(Layout layout) {
    static const Description source = Build<SourcePlayerRecord>();
    static const Description a = Build<DiskRecordA>();
    static const Description b = Build<PlayerRecordB>();
    switch (layout) {
    case Layout::A:
        return a;
    case Layout::B:
        return b;
    case Layout::Source:
        break;
    }
    return source;
}

}  // namespace

std::string_view LayoutKey(Layout layout) {
    switch (layout) {
    case Layout::A:
        return "a";
    case Layout::B:
        return "b";
    case Layout::Source:
        break;
    }
    return "source";
}

std::string_view LayoutTitle(Layout layout) {
    switch (layout) {
    case Layout::A:
        return "layout A";
    case Layout::B:
        return "layout B";
    case Layout::Source:
        break;
    }
    return "the source layout";
}

std::optional<Layout> ParseLayout(std::string_view key) {
    for (const Layout layout : {Layout::Source, Layout::A, Layout::B}) {
        if (key == LayoutKey(layout)) return layout;
    }
    return std::nullopt;
}

std::span<const FieldStep> LayoutSteps(Layout layout) { return DescriptionOf(layout).Steps; }

std::span<const NamedField> LayoutFields(Layout layout) { return DescriptionOf(layout).Fields; }

const NamedField* FindField(Layout layout, std::string_view name) {
    for (const NamedField& field : LayoutFields(layout)) {
        if (field.Name == name) return &field;
    }
    return nullptr;
}

std::uint32_t UnsignedValue(RecordImage image, const NamedField& field) {
    std::uint32_t value = 0;
    for (std::size_t i = field.Size; i-- > 0;) value = (value << 8) | image[field.Offset + i];
    return value;
}

int CodeValue(RecordImage image, const NamedField& field) { return layout::SignedByte(image[field.Offset]); }

std::string_view TextChars(RecordImage image, const NamedField& field) {
    const std::size_t capacity = field.Size - 1;
    const std::size_t length = std::min<std::size_t>(image[field.Offset], capacity);
    return {reinterpret_cast<const char*>(image.data() + field.Offset + 1), length};
}

std::span<const std::uint8_t> FieldBytes(RecordImage image, const NamedField& field) {
    return image.subspan(field.Offset, field.Size);
}

}  // namespace records
