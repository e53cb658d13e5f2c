/*
 * Builds JSON text in the caller's string. Keys and values go through BeforeValue, which decides
 * on the comma from two pieces of state: whether a key was just written, and whether the current
 * level already holds something. Open and End keep a stack of closing brackets, so End need not be
 * told what it closes.
 */
#include "text/json.h"

#include <cstdlib>

#include "text/cp437.h"
#include "text/utf8.h"

namespace text {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendString(std::string& out, std::string_view text) {
    out += '"';
    char32_t c = 0;
    while (!text.empty()) {
        const std::size_t length = DecodeUtf8(text, c);
        // Drops one byte and decodes again from the next, so a broken sequence cannot swallow
        // valid characters after it.
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the byte
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += HexDigits[c >> 4];
            out += HexDigits[c & 0xF];
        } else {
            out.append(text.data(), length);
        }
        text.remove_prefix(length);
    }
    out += '"';
}

void AppendHexDigits(std::string& out, std::string_view bytes) {
    // Sized once and filled in place: byte areas run to 12826 bytes.
    std::size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out[at++] = HexDigits[b >> 4];
        out[at++] = HexDigits[b & 0xF];
    }
}

}  // namespace

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // In [1,2] the first number finds any_[1] false and writes no comma, the second finds it true.
    // At depth 0 no comma is written, so values at the top simply follow one another.
    if (depth_ > 0 && any_[depth_]) *out_ += ',';
    any_[depth_] = true;
}

JsonWriter& JsonWriter::Open(char open, char close) {
    // Deeper than any document the programs write: a fault in the program.
    if (depth_ == MaxDepth) std::abort();
    // Must run before depth_ grows, as the comma and the mark belong to the enclosing level.
    BeforeValue();
    *out_ += open;
    close_[depth_++] = close;
    // Clears what an earlier object or array at this depth left behind.
    any_[depth_] = false;
    return *this;
}

JsonWriter& JsonWriter::End() {
    if (depth_ == 0) return *this;
    *out_ += close_[--depth_];
    afterKey_ = false;
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    AppendString(*out_, key);
    *out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::IndexKey(int index) {
    BeforeValue();
    char digits[12];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, index);
    (void)error;  // 12 digits hold every int
    *out_ += '"';
    out_->append(digits, static_cast<std::size_t>(end - digits));
    *out_ += "\":";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    AppendString(*out_, text);
    return *this;
}

JsonWriter& JsonWriter::Cp437String(std::string_view bytes) {
    BeforeValue();
    AppendQuotedCp437(*out_, bytes);
    return *this;
}

JsonWriter& JsonWriter::HexString(std::span<const std::uint8_t> bytes) {
    BeforeValue();
    *out_ += '"';
    AppendHexDigits(*out_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    *out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    *out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    *out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::Name(std::string_view key, std::string_view name) {
    Key(key).String(name);
    if (IsUtf8(name)) return *this;
    Key(std::string(key) + "_hex");
    // AppendHexDigits knows nothing of the writer's state, so this call is what uses up the key
    // just written.
    BeforeValue();
    *out_ += '"';
    AppendHexDigits(*out_, name);
    *out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::Members(std::initializer_list<JsonMember> members) {
    for (const JsonMember& member : members) {
        Key(member.key_);
        switch (member.kind_) {
        case JsonMember::Kind::Null: Null(); break;
        case JsonMember::Kind::Bool: Bool(member.bool_); break;
        case JsonMember::Kind::Signed: Number(member.signed_); break;
        case JsonMember::Kind::Unsigned: Number(member.unsigned_); break;
        case JsonMember::Kind::Text: String(member.text_); break;
        }
    }
    return *this;
}

JsonWriter& JsonWriter::Json(std::string_view json) {
    // The text must be one complete value: it is not parsed, and the writer's depth stays as it
    // was.
    BeforeValue();
    out_->append(json);
    return *this;
}

}  // namespace text
