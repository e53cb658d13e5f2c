#pragma once
// UTF-8, the text every program works in: one character decoded or
// written, and whether a text is well-formed.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The length (1 to 4) of the UTF-8 character at the start of text, with
// its code point; 0 when the first byte starts none: a byte that is no
// lead byte, a sequence cut short, an overlong form, a surrogate or a code
// point past U+10FFFF.
[[nodiscard]] std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

// True when the text is well-formed UTF-8 throughout.
[[nodiscard]] bool IsUtf8(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace text
