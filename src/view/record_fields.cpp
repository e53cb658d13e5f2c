// Each layout's fields, described once. FIELD names a member by its own
// identifier, so a name shown is always the member's name; CODE does the
// same for a code byte, shown signed in every layout (the codes layouts A and
// B allow are small, so they read the same either way).
#include "view/record_fields.h"

#include <cstring>
#include <memory>

#include "layout/le_int.h"
#include "layout/table.h"
#include "layout/text.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "records/source_record.h"

namespace view {

namespace {

using layout::Le16;
using layout::Le32;

// Every overload is declared before the templates below use it.
void Field(FieldSink& sink, std::string_view name, const Le16& value);
void Field(FieldSink& sink, std::string_view name, const Le32& value);
void Field(FieldSink& sink, std::string_view name, std::uint8_t value);
void Field(FieldSink& sink, std::string_view name, const records::Block15& block);
void Fields(FieldSink& sink, const records::SmallItem& r);
void Fields(FieldSink& sink, const records::SourceEntry1& r);
void Fields(FieldSink& sink, const records::SourceEntry2& r);
void Fields(FieldSink& sink, const records::EntryA1& r);
void Fields(FieldSink& sink, const records::EntryA2& r);
void Fields(FieldSink& sink, const records::EntryB1& r);
void Fields(FieldSink& sink, const records::EntryB2& r);

void Code(FieldSink& sink, std::string_view name, std::uint8_t value) {
    sink.Signed(name, layout::SignedByte(value));
}

template <int N>
void Field(FieldSink& sink, std::string_view name, const layout::Text<N>& text) {
    sink.Text(name, text.View());
}

template <std::size_t N>
void Field(FieldSink& sink, std::string_view name, const std::uint8_t (&area)[N]) {
    sink.Bytes(name, area, std::nullopt);
}

template <int Lo, int Hi>
void Field(FieldSink& sink, std::string_view name, const layout::Bytes<Lo, Hi>& table) {
    sink.Bytes(name, table.Items, Lo);
}

// Elements of a table: texts and blocks are plain values, anything else is
// an entry with fields of its own.
template <int N>
void Element(FieldSink& sink, const layout::Text<N>& text) {
    Field(sink, "", text);
}
void Element(FieldSink& sink, const records::Block15& block) { Field(sink, "", block); }
template <class Entry>
void Element(FieldSink& sink, const Entry& entry) {
    sink.BeginEntry();
    Fields(sink, entry);
    sink.EndEntry();
}

template <class T, int Lo, int Hi>
void Field(FieldSink& sink, std::string_view name, const layout::Table<T, Lo, Hi>& table) {
    sink.BeginTable(name, Lo);
    for (const T& element : table.Items) Element(sink, element);
    sink.EndTable();
}

void Field(FieldSink& sink, std::string_view name, const Le16& value) { sink.Unsigned(name, value.Get()); }
void Field(FieldSink& sink, std::string_view name, const Le32& value) { sink.Unsigned(name, value.Get()); }
void Field(FieldSink& sink, std::string_view name, std::uint8_t value) { sink.Unsigned(name, value); }
// A block is taken as a whole; its inner layout is not used.
void Field(FieldSink& sink, std::string_view name, const records::Block15& block) {
    sink.Bytes(name, block.Bytes, std::nullopt);
}

#define FIELD(member) Field(sink, #member, r.member)
#define CODE(member) Code(sink, #member, r.member)

void Fields(FieldSink& sink, const records::SmallItem& r) {
    FIELD(ItemValue0);
    FIELD(ItemValue2);
    FIELD(ItemByte4);
}

// Offsets 0..510 of a first-table entry, alike in all three layouts.
template <class Entry>
void FirstEntryHead(FieldSink& sink, const Entry& r) {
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

void Fields(FieldSink& sink, const records::SourceEntry1& r) {
    FirstEntryHead(sink, r);
    FIELD(Unread511);
    FIELD(Value513);
    FIELD(Unread517);
}

void Fields(FieldSink& sink, const records::EntryA1& r) {
    FirstEntryHead(sink, r);
    FIELD(Value513);
    FIELD(Value515);
}

void Fields(FieldSink& sink, const records::EntryB1& r) {
    FirstEntryHead(sink, r);
    FIELD(Value513);
    CODE(Code475);
    CODE(Code476);
    FIELD(Value517);
}

// Offsets 0..474 of a second-table entry, alike in all three layouts.
template <class Entry>
void SecondEntryHead(FieldSink& sink, const Entry& r) {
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
void SecondEntryCodes(FieldSink& sink, const Entry& r) {
    CODE(Code475);
    CODE(Code476);
    FIELD(Value477);
    FIELD(Value479);
    CODE(Code481);
}

void Fields(FieldSink& sink, const records::SourceEntry2& r) {
    SecondEntryHead(sink, r);
    SecondEntryCodes(sink, r);
    FIELD(Unread482);
}

void Fields(FieldSink& sink, const records::EntryA2& r) {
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

void Fields(FieldSink& sink, const records::EntryB2& r) {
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

// Every field of a record up to LastTable, alike in name and form in all
// three layouts; the tables' entry types and the area's size differ.
template <class Record>
void RecordBody(FieldSink& sink, const Record& r) {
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
    FIELD(FirstTable);
    FIELD(SecondTable);
    FIELD(UntouchedArea);
}

// The source record's LastTable reaches 10 bytes past the stored record;
// only its elements 1..15 are in the file.
void Fields(FieldSink& sink, const records::SourcePlayerRecord& r) {
    RecordBody(sink, r);
    constexpr std::size_t stored = records::SourceStoredSize - offsetof(records::SourcePlayerRecord, LastTable);
    sink.Bytes("LastTable", std::span<const std::uint8_t>(r.LastTable.Items, stored), r.LastTable.Low);
}

void Fields(FieldSink& sink, const records::DiskRecordA& disk) {
    const records::PlayerRecordA& r = disk.Record;
    RecordBody(sink, r);
    FIELD(LastTable);
    Field(sink, "SourceHead", disk.SourceHead);
}

void Fields(FieldSink& sink, const records::PlayerRecordB& r) {
    RecordBody(sink, r);
    FIELD(LastTable);
}

#undef FIELD
#undef CODE

// Copies the stored image into a zeroed record of the layout's type, which
// may be longer than the image, and walks it.
template <class Record>
void CopyAndWalk(std::span<const std::uint8_t, StoredRecordSize> image, FieldSink& sink) {
    static_assert(sizeof(Record) >= StoredRecordSize);
    const auto record = std::make_unique<Record>();  // value-initialized: all zero
    std::memcpy(record.get(), image.data(), StoredRecordSize);
    Fields(sink, *record);
}

}  // namespace

void WalkRecord(Layout layout, std::span<const std::uint8_t, StoredRecordSize> image, FieldSink& sink) {
    switch (layout) {
    case Layout::Source:
        CopyAndWalk<records::SourcePlayerRecord>(image, sink);
        return;
    case Layout::A:
        CopyAndWalk<records::DiskRecordA>(image, sink);
        return;
    case Layout::B:
        CopyAndWalk<records::PlayerRecordB>(image, sink);
        return;
    }
}

}  // namespace view
