#include "quoting/quoting.h"

#include <cstdint>

namespace quoting {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// The length of the UTF-8 character at the start of text and its code
// point; 0 when the first byte starts none.
std::size_t Decode(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t least = 0;  // the smallest code point of that length: no overlong forms
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void AppendOctal(ShownPiece& piece, unsigned char byte) {
    piece.Bytes[piece.Size++] = '\\';
    piece.Bytes[piece.Size++] = static_cast<char>('0' + (byte >> 6));
    piece.Bytes[piece.Size++] = static_cast<char>('0' + ((byte >> 3) & 7));
    piece.Bytes[piece.Size++] = static_cast<char>('0' + (byte & 7));
}

}  // namespace

bool IsUtf8(std::string_view text) {
    char32_t codePoint = 0;
    while (!text.empty()) {
        const std::size_t length = Decode(text, codePoint);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    char32_t c = 0;
    while (!text.empty()) {
        const std::size_t length = Decode(text, c);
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

void AppendJsonName(std::string& out, std::string_view key, std::string_view name) {
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, name);
    if (IsUtf8(name)) return;
    out += ',';
    AppendJsonString(out, std::string(key) + "_hex");
    out += ":\"";
    for (const char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        out += HexDigits[b >> 4];
        out += HexDigits[b & 0xF];
    }
    out += '"';
}

std::size_t NextShownPiece(std::string_view text, ShownPiece& piece) {
    piece.Size = 0;
    if (text.empty()) return 0;
    char32_t c = 0;
    const std::size_t length = Decode(text, c);
    if (length == 0) {
        AppendOctal(piece, static_cast<unsigned char>(text[0]));
        return 1;
    }
    if (!IsControl(c)) {
        for (std::size_t i = 0; i < length; ++i) piece.Bytes[piece.Size++] = text[i];
        return length;
    }
    constexpr std::string_view Named = "abtnvfr";  // the escapes of 7..13
    if (c >= 7 && c <= 13) {
        piece.Bytes[piece.Size++] = '\\';
        piece.Bytes[piece.Size++] = Named[c - 7];
        return length;
    }
    for (std::size_t i = 0; i < length; ++i) AppendOctal(piece, static_cast<unsigned char>(text[i]));
    return length;
}

std::string Shown(std::string_view text) {
    std::string out;
    AppendShown(out, text);
    return out;
}

}  // namespace quoting
