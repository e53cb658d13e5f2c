#include "view/field_printers.h"

#include <charconv>

#include "quoting/quoting.h"
#include "view/cp437.h"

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
    out.append(digits, end);
}

// Texts in UTF-8 with the quote and the backslash escaped, so that the
// closing quote is always the text's end: the same in a line of the text
// view and in JSON (code page 437 shows no byte as a control character).
void AppendQuotedText(std::string& out, std::string_view chars) {
    out += '"';
    for (const char ch : chars) {
        const char32_t codePoint = Cp437CodePoints[static_cast<unsigned char>(ch)];
        if (codePoint == U'"' || codePoint == U'\\') out += '\\';
        AppendUtf8(out, codePoint);
    }
    out += '"';
}

void AppendIndexKey(std::string& out, int index) {
    out += '"';
    AppendNumber(out, index);
    out += "\":";
}

void AppendKey(std::string& out, std::string_view name) {
    out += '"';
    out += name;  // field names are identifiers
    out += "\":";
}

}  // namespace

void AppendJsonHead(std::string& out) {
    // One digit, appended as a character: GCC 12 sees an overlap
    // (-Wrestrict) in appending the digits of a number here.
    static_assert(JsonFormat >= 0 && JsonFormat < 10);
    out += "\"format\":";
    out += static_cast<char>('0' + JsonFormat);
    out += ",\"tool\":\"plyview\",\"version\":";
    quoting::AppendJsonString(out, PLYCONV_VERSION);
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes, bool spaced) {
    if (bytes.empty()) return;
    // Sized once and filled in place: byte areas run to 12826 bytes.
    const std::size_t step = spaced ? 3 : 2;
    std::size_t at = out.size();
    out.resize(at + bytes.size() * step - (spaced ? 1 : 0));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (spaced && i != 0) out[at++] = ' ';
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
        AppendQuotedText(out, records::TextChars(image, field));
        return;
    case FieldForm::ByteTable:
    case FieldForm::Area:
        AppendHex(out, records::FieldBytes(image, field), true);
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
            AppendNumber(out, *recordOffset + field.Offset);
            out += ": ";
        }
        AppendShownName(out, field);
        out += " = ";
        AppendValue(out, image, field);
        out += '\n';
    }
}

void AppendJsonValue(std::string& out, RecordImage image, const NamedField& field) {
    switch (field.Form) {
    case FieldForm::Unsigned:
    case FieldForm::Code:
        AppendValue(out, image, field);
        return;
    case FieldForm::Text:
        AppendQuotedText(out, records::TextChars(image, field));
        return;
    case FieldForm::ByteTable: {
        out += '{';
        const auto bytes = records::FieldBytes(image, field);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i != 0) out += ',';
            AppendIndexKey(out, field.Low + static_cast<int>(i));
            AppendNumber(out, bytes[i]);
        }
        out += '}';
        return;
    }
    case FieldForm::Area:
        out += '"';
        AppendHex(out, records::FieldBytes(image, field), false);
        out += '"';
        return;
    }
}

namespace {

void AppendJsonRecordHead(std::string& out, records::Layout layout, std::uint64_t record) {
    out += '{';
    AppendJsonHead(out);
    out += ",\"record\":";
    AppendNumber(out, record);
    out += ",\"layout\":";
    quoting::AppendJsonString(out, records::LayoutKey(layout));
}

}  // namespace

void AppendJsonFields(std::string& out, records::Layout layout, std::span<const NamedField> fields,
                      RecordImage image, std::uint64_t record) {
    AppendJsonRecordHead(out, layout, record);
    for (const NamedField& field : fields) {
        out += ',';
        quoting::AppendJsonString(out, field.Name);
        out += ':';
        AppendJsonValue(out, image, field);
    }
    out += "}\n";
}

void AppendJsonRecord(std::string& out, records::Layout layout, RecordImage image, std::uint64_t record) {
    AppendJsonRecordHead(out, layout, record);
    // The next index of each open table, innermost last; -1 for an entry.
    int levels[8];
    std::size_t depth = 0;
    for (const records::FieldStep& step : records::LayoutSteps(layout)) {
        if (step.What == records::Step::EndTable || step.What == records::Step::EndEntry) {
            out += '}';
            --depth;
            continue;
        }
        // A comma before every member but an object's first.
        if (out.back() != '{') out += ',';
        if (depth > 0 && levels[depth - 1] >= 0) {
            AppendIndexKey(out, levels[depth - 1]++);
        } else {
            AppendKey(out, step.Name);
        }
        if (step.What == records::Step::BeginTable || step.What == records::Step::BeginEntry) {
            out += '{';
            levels[depth++] = step.What == records::Step::BeginTable ? step.Low : -1;
            continue;
        }
        AppendJsonValue(out, image, NamedField{{}, step.Form, step.Offset, step.Size, step.Low, 0, {}});
    }
    out += "}\n";
}

}  // namespace view
