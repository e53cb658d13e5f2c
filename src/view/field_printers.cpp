#include "view/field_printers.h"

#include "view/cp437.h"

namespace view {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

}  // namespace

std::string TextPrinter::NameOf(std::string_view name) {
    if (levels_.empty()) return std::string(name);
    Level& level = levels_.back();
    if (level.IsTable) return level.Path + "[" + std::to_string(level.Next++) + "]";
    return level.Path + "." + std::string(name);
}

void TextPrinter::Line(std::string_view name, std::string_view value) {
    out_ += NameOf(name);
    out_ += " = ";
    out_ += value;
    out_ += '\n';
}

void TextPrinter::Unsigned(std::string_view name, std::uint32_t value) { Line(name, std::to_string(value)); }

void TextPrinter::Signed(std::string_view name, int value) { Line(name, std::to_string(value)); }

// Texts are built by appending: GCC 12 warns of an overlap (-Wrestrict)
// that is not there in "text" + std::string when optimising.
void TextPrinter::Text(std::string_view name, std::string_view chars) {
    std::string quoted(1, '"');
    quoted += Cp437ToUtf8(chars);
    quoted += '"';
    Line(name, quoted);
}

void TextPrinter::Bytes(std::string_view name, std::span<const std::uint8_t> bytes, std::optional<int> low) {
    std::string full = NameOf(name);
    if (low) {
        full += '[';
        full += std::to_string(*low);
        full += "..";
        full += std::to_string(*low + static_cast<int>(bytes.size()) - 1);
        full += ']';
    }
    std::string hex;
    hex.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        if (!hex.empty()) hex += ' ';
        hex += HexDigits[b >> 4];
        hex += HexDigits[b & 0xF];
    }
    out_ += full;
    out_ += " = ";
    out_ += hex;
    out_ += '\n';
}

void TextPrinter::BeginTable(std::string_view name, int low) { levels_.push_back({NameOf(name), true, low}); }

void TextPrinter::EndTable() { levels_.pop_back(); }

void TextPrinter::BeginEntry() { levels_.push_back({NameOf({}), false, 0}); }

void TextPrinter::EndEntry() { levels_.pop_back(); }

JsonBuilder::JsonBuilder() : root_(nlohmann::ordered_json::object()) { open_.push_back(&root_); }

nlohmann::ordered_json& JsonBuilder::Add(std::string_view name, nlohmann::ordered_json value) {
    nlohmann::ordered_json& into = *open_.back();
    if (into.is_array()) {
        into.push_back(std::move(value));
        return into.back();
    }
    nlohmann::ordered_json& slot = into[std::string(name)];
    slot = std::move(value);
    return slot;
}

void JsonBuilder::Unsigned(std::string_view name, std::uint32_t value) { Add(name, value); }

void JsonBuilder::Signed(std::string_view name, int value) { Add(name, value); }

void JsonBuilder::Text(std::string_view name, std::string_view chars) { Add(name, Cp437ToUtf8(chars)); }

void JsonBuilder::Bytes(std::string_view name, std::span<const std::uint8_t> bytes, std::optional<int>) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const std::uint8_t b : bytes) array.push_back(b);
    Add(name, std::move(array));
}

void JsonBuilder::BeginTable(std::string_view name, int) {
    open_.push_back(&Add(name, nlohmann::ordered_json::array()));
}

void JsonBuilder::EndTable() { open_.pop_back(); }

void JsonBuilder::BeginEntry() { open_.push_back(&Add({}, nlohmann::ordered_json::object())); }

void JsonBuilder::EndEntry() { open_.pop_back(); }

}  // namespace view
