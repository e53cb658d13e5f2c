#pragma once
// Text as it leaves the programs, whatever its bytes: on a terminal or in a
// message (control characters escaped as ls escapes names: "\n", "\033"),
// and as one word for a POSIX shell (single quotes); in JSON, through the
// writer (text/json.h). File names and values from outside the program go
// out only through these.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// One piece of the shown form of a text: a character as it is, or the
// escape of a control character or of a byte that is not UTF-8.
struct ShownPiece {
    char Bytes[8];
    std::size_t Size = 0;
    [[nodiscard]] std::string_view View() const { return {Bytes, Size}; }
};

// The shown form of the character at the start of text: how many bytes it
// takes (at least 1 for a text that is not empty) and its piece. Control
// characters (C0, DEL and C1) are escaped as \a \b \t \n \v \f \r or as
// \ooo per byte, bytes that are not UTF-8 as \ooo; everything else,
// backslashes included, is kept.
std::size_t NextShownPiece(std::string_view text, ShownPiece& piece);

// Appends the shown form of the text: no control byte reaches the terminal.
template <class Out>
void AppendShown(Out& out, std::string_view text) {
    ShownPiece piece;
    while (!text.empty()) {
        text.remove_prefix(NextShownPiece(text, piece));
        if constexpr (requires { out.Append(piece.View()); }) {
            out.Append(piece.View());
        } else {
            out.append(piece.View());
        }
    }
}

[[nodiscard]] std::string Shown(std::string_view text);

// Appends the text as one word of a POSIX shell command: between single
// quotes, each ' written as '\''.
template <class Out>
void AppendShellWord(Out& out, std::string_view text) {
    const auto put = [&out](std::string_view piece) {
        if constexpr (requires { out.Append(piece); }) {
            out.Append(piece);
        } else {
            out.append(piece);
        }
    };
    put("'");
    for (std::size_t quote = text.find('\''); quote != std::string_view::npos; quote = text.find('\'')) {
        put(text.substr(0, quote));
        put("'\\''");
        text.remove_prefix(quote + 1);
    }
    put(text);
    put("'");
}

}  // namespace text
