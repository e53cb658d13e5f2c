/*
 * Writes record fields as text lines or as JSON, appending to a string the caller owns and may
 * reuse. AppendValue and WriteJsonValue are counterparts that choose the output by the field's
 * form; the functions that call them add names, offsets and record heads. AppendTextFields and
 * AppendJsonFields go through a flat list of fields, while AppendJsonRecord follows the layout's
 * steps to nest tables and entries as objects.
 */
#include "view/field_printers.h"

#include <charconv>

#include "text/cp437.h"

namespace view {

namespace {

using records::FieldForm;
using records::NamedField;
using records::RecordImage;

constexpr char HexDigits[] = "0123456789abcdef";

template <class Int>
void AppendNumber(std::string& out, Int value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;  // 24 digits hold every value of the fields
    out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

// Adds members to an object the caller has already opened.
void WriteJsonHead(text::JsonWriter& json) {
    json.Key("format").Number(JsonFormat).Key("tool").String("plyview").Key("version").String(PLYCONV_VERSION);
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // Sized once and filled in place: byte areas run to 12826 bytes.
    std::size_t at = out.size();
    // Two digits per byte and a space between: three bytes take 8 characters. An empty span has
    // returned by now, as 0 * 3 - 1 would wrap round to a huge size.
    out.resize(at + bytes.size() * 3 - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out[at++] = ' ';
        out[at++] = HexDigits[bytes[i] >> 4];
        out[at++] = HexDigits[bytes[i] & 0xF];
    }
}

void AppendValue(std::string& out, RecordImage image, const NamedField& field) {
    switch (field.Form) {
    case FieldForm::Unsigned:
        AppendNumber(out, records::UnsignedValue(image, field));
        return;
    case FieldForm::Code:
        AppendNumber(out, records::CodeValue(image, field));
        return;
    case FieldForm::Text:
        text::AppendQuotedCp437(out, records::TextChars(image, field));
        return;
    case FieldForm::ByteTable:
    case FieldForm::Area:
        AppendHex(out, records::FieldBytes(image, field));
        return;
    }
}

void AppendShownName(std::string& out, const NamedField& field) {
    out += field.Name;
    if (field.Form != FieldForm::ByteTable) return;
    out += '[';
    AppendNumber(out, field.Low);
    out += "..";
    AppendNumber(out, field.High());
    out += ']';
}

void AppendTextRecord(std::string& out, records::Layout layout, RecordImage image,
                      std::optional<std::uint64_t> recordOffset) {
    AppendTextFields(out, records::LayoutFields(layout), image, recordOffset);
}

void AppendTextFields(std::string& out, std::span<const NamedField> fields, RecordImage image,
                      std::optional<std::uint64_t> recordOffset) {
    for (const NamedField& field : fields) {
        if (recordOffset) {
            out += "byte ";
            // A field at offset 35 of a record that starts at 59900 is shown as byte 59935.
            AppendNumber(out, *recordOffset + field.Offset);
            out += ": ";
        }
        AppendShownName(out, field);
        out += " = ";
        AppendValue(out, image, field);
        out += '\n';
    }
}

void WriteJsonValue(text::JsonWriter& json, RecordImage image, const NamedField& field) {
    switch (field.Form) {
    case FieldForm::Unsigned:
        json.Number(records::UnsignedValue(image, field));
        return;
    case FieldForm::Code:
        json.Number(records::CodeValue(image, field));
        return;
    case FieldForm::Text:
        json.Cp437String(records::TextChars(image, field));
        return;
    case FieldForm::ByteTable: {
        json.BeginObject();
        const auto bytes = records::FieldBytes(image, field);
        // The keys are the declared indexes: five bytes with Low 1 get keys 1 to 5.
        for (std::size_t i = 0; i < bytes.size(); ++i) json.IndexKey(field.Low + static_cast<int>(i)).Number(bytes[i]);
        json.End();
        return;
    }
    case FieldForm::Area:
        json.HexString(records::FieldBytes(image, field));
        return;
    }
}

namespace {

// Leaves the object open, so the caller adds the fields and then calls End.
void WriteJsonRecordHead(text::JsonWriter& json, records::Layout layout, std::uint64_t record) {
    json.BeginObject();
    WriteJsonHead(json);
    json.Key("record").Number(record).Key("layout").String(records::LayoutKey(layout));
}

}  // namespace

void AppendJsonFields(std::string& out, records::Layout layout, std::span<const NamedField> fields,
                      RecordImage image, std::uint64_t record) {
    text::JsonWriter json(out);
    WriteJsonRecordHead(json, layout, record);
    for (const NamedField& field : fields) {
        json.Key(field.Name);
        WriteJsonValue(json, image, field);
    }
    json.End();
    out += '\n';
}

void AppendJsonRecord(std::string& out, records::Layout layout, RecordImage image, std::uint64_t record) {
    text::JsonWriter json(out);
    WriteJsonRecordHead(json, layout, record);
    // The next index of each open table, innermost last; -1 for an entry.
    int levels[8];
    // Counts the open tables and entries; levels has room for eight, so the layout's steps must
    // not nest deeper.
    std::size_t depth = 0;
    for (const records::FieldStep& step : records::LayoutSteps(layout)) {
        if (step.What == records::Step::EndTable || step.What == records::Step::EndEntry) {
            json.End();
            --depth;
            continue;
        }
        // Directly inside a table the key is the next index; in an entry or at the top it is the
        // name.
        if (depth > 0 && levels[depth - 1] >= 0) {
            json.IndexKey(levels[depth - 1]++);
        } else {
            json.Key(step.Name);
        }
        if (step.What == records::Step::BeginTable || step.What == records::Step::BeginEntry) {
            json.BeginObject();
            // With Low 1, the table pushes 1; its first entry takes key 1, leaves 2 for the next
            // and pushes -1, so the entry's own fields go by name until EndEntry pops it.
            levels[depth++] = step.What == records::Step::BeginTable ? step.Low : -1;
            continue;
        }
        // The key is already written, so the name stays empty; the form, offset, size and low
        // index are what the value needs.
        WriteJsonValue(json, image, NamedField{{}, step.Form, step.Offset, step.Size, step.Low, 0, {}});
    }
    json.End();
    out += '\n';
}

}  // namespace view
