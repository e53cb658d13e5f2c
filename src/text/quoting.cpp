/*
 * Turns arbitrary bytes into pieces that can be printed, one character per call, with
 * NextShownPiece deciding between the character itself, a named escape and octal escapes. Shown
 * repeats it through AppendShown until the text is used up.
 */
#include "text/quoting.h"

#include "text/utf8.h"

namespace text {

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Byte 0x1B gives \033. A control character takes at most two bytes in UTF-8, so U+0085 becomes
// \302\205 and just fills the eight bytes of a piece.
void AppendOctal(ShownPiece& piece, unsigned char byte) {
    piece.Bytes[piece.Size++] = '\\';
    piece.Bytes[piece.Size++] = static_cast<char>('0' + (byte >> 6));
    piece.Bytes[piece.Size++] = static_cast<char>('0' + ((byte >> 3) & 7));
    piece.Bytes[piece.Size++] = static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::size_t NextShownPiece(std::string_view text, ShownPiece& piece) {
    piece.Size = 0;
    if (text.empty()) return 0;
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, c);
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

}  // namespace text
