#pragma once
// The output forms of a record's fields: one line per field, or one JSON
// object per record, written into a buffer that is reused from record to
// record; and the value of one field as the text view writes it.
#include <cstdint>
#include <string>

#include "records/record_fields.h"
#include "text/json.h"

namespace view {

// A field's value as the text view shows it: numbers in decimal (codes
// signed), texts in UTF-8 between double quotes with " and \ escaped, bytes
// as hex pairs separated by spaces ("00 1f 20 7e ff").
void AppendValue(std::string& out, records::RecordImage image, const records::NamedField& field);
// Bytes as hex pairs separated by spaces, as the text view shows them.
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes);
// A field's name as the text view shows it: a byte table with its index
// range, "Bytes98[1..5]".
void AppendShownName(std::string& out, const records::NamedField& field);

// Lines "name = value" for every field of the record: names are paths such
// as FirstTable[2].Code509 with the tables' own indexes. With an offset,
// each line starts with the field's place in the file, "byte 59935: ".
void AppendTextRecord(std::string& out, records::Layout layout, records::RecordImage image,
                      std::optional<std::uint64_t> recordOffset);
// The same lines for the fields given only, in their order.
void AppendTextFields(std::string& out, std::span<const records::NamedField> fields, records::RecordImage image,
                      std::optional<std::uint64_t> recordOffset);

// The shape of plyview's JSON; raised whenever a member changes its meaning.
constexpr int JsonFormat = 2;
// The first members of every JSON object plyview writes: "format", "tool"
// and "version".
void WriteJsonHead(text::JsonWriter& json);

// One JSON object on one line, appended to out: "record" (its number in the file) and
// "layout" first, then the fields in layout order: numbers as numbers,
// texts as strings, byte areas as strings of hex digits, tables as objects
// keyed by their declared indexes ("1".."5"), entries as objects.
void AppendJsonRecord(std::string& out, records::Layout layout, records::RecordImage image, std::uint64_t record);

// The same object with the fields given only, each under its name as
// plyview prints it ("SecondTable[2].Code471"), in their order.
void AppendJsonFields(std::string& out, records::Layout layout, std::span<const records::NamedField> fields,
                      records::RecordImage image, std::uint64_t record);

// A field's value as JSON: as in a record's object.
void WriteJsonValue(text::JsonWriter& json, records::RecordImage image, const records::NamedField& field);

}  // namespace view
