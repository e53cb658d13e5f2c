#pragma once
// The DOS code page 437 that the player file's texts are written in, and
// their conversion to UTF-8 for display. One table serves every host; no
// conversion library is involved.
#include <array>
#include <string>
#include <string_view>

namespace text {

// The Unicode code point shown for each byte 0..255. Bytes 0x20..0x7E and
// 0x80..0xFF are the code page's characters. The control bytes 0x01..0x1F
// and 0x7F are shown as the glyphs the PC's screen displays for them
// (0x01 is U+263A, 0x7F is U+2302), so no text ever writes a control
// character to the terminal; 0x00, a blank cell on that screen, is shown as
// U+2400 SYMBOL FOR NULL to keep it apart from a space.
extern const std::array<char32_t, 256> Cp437CodePoints;

// The UTF-8 form of a text of code page 437 bytes.
[[nodiscard]] std::string Cp437ToUtf8(std::string_view bytes);

// Appends the UTF-8 form of the bytes between double quotes, the quote and
// the backslash escaped, so that the closing quote is always the text's end: the same in
// a line of plyview's text view and as a JSON string (the code page shows
// no byte as a control character).
void AppendQuotedCp437(std::string& out, std::string_view bytes);

// The code page 437 bytes of a UTF-8 text, each character the byte shown as
// it (so the viewer's text comes back as the bytes it showed). False when a
// character has no byte, with that character in bad, or when the text is
// not UTF-8, with bad U+FFFD.
[[nodiscard]] bool Utf8ToCp437(std::string_view utf8, std::string& bytes, char32_t& bad);

}  // namespace text
