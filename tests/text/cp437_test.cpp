// The code page table against glibc's IBM437 converter, byte by byte, a
// text's way back to its bytes, and the UTF-8 codec at the edges of each
// sequence length.
#include <iconv.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "text/cp437.h"
#include "text/utf8.h"

namespace {

// glibc's UTF-8 form of one code page 437 byte.
std::string IconvUtf8(unsigned char byte) {
    const iconv_t cd = ::iconv_open("UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no IBM437 converter");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) throw std::runtime_error("iconv failed");
    return {out, sizeof out - outLeft};
}

bool IsControlByte(int b) { return b < 0x20 || b == 0x7F; }

std::string Utf8Of(char32_t c) {
    std::string out;
    text::AppendUtf8(out, c);
    return out;
}

TEST(Cp437, PrintableBytesMatchTheCLibrary) {
    for (int b = 0; b < 256; ++b) {
        if (IsControlByte(b)) continue;
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(text::Cp437ToUtf8(byte), IconvUtf8(static_cast<unsigned char>(b)));
    }
}

TEST(Cp437, ControlBytesShowAsScreenGlyphsNotAsControls) {
    // The C library passes the control bytes through as controls; the table
    // gives each a visible glyph that no other byte uses.
    std::set<char32_t> printable;
    for (int b = 0; b < 256; ++b) {
        if (!IsControlByte(b)) printable.insert(text::Cp437CodePoints[static_cast<std::size_t>(b)]);
    }
    for (int b = 0; b < 256; ++b) {
        if (!IsControlByte(b)) continue;
        SCOPED_TRACE(b);
        EXPECT_EQ(IconvUtf8(static_cast<unsigned char>(b)), std::string(1, static_cast<char>(b)));
        const char32_t glyph = text::Cp437CodePoints[static_cast<std::size_t>(b)];
        EXPECT_GE(glyph, U'\u00A0');
        EXPECT_EQ(printable.count(glyph), 0U);
    }
    std::set<char32_t> all(text::Cp437CodePoints.begin(), text::Cp437CodePoints.end());
    EXPECT_EQ(all.size(), 256U);
}

// Every control byte's glyph, as the PC's screen draws it: 0x00 a blank
// cell (shown as the symbol for null), 0x01..0x1F the faces, card suits,
// notes, arrows and triangles, 0x7F the house.
TEST(Cp437, EveryControlByteShowsItsScreenGlyph) {
    struct Case {
        unsigned char Byte;
        const char* Utf8;
    };
    const Case cases[] = {
        {0x00, "␀"}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x04, "♦"}, {0x05, "♣"}, {0x06, "♠"},
        {0x07, "•"},      {0x08, "◘"}, {0x09, "○"}, {0x0A, "◙"}, {0x0B, "♂"}, {0x0C, "♀"}, {0x0D, "♪"},
        {0x0E, "♫"},      {0x0F, "☼"}, {0x10, "►"}, {0x11, "◄"}, {0x12, "↕"}, {0x13, "‼"}, {0x14, "¶"},
        {0x15, "§"},      {0x16, "▬"}, {0x17, "↨"}, {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
        {0x1C, "∟"},      {0x1D, "↔"}, {0x1E, "▲"}, {0x1F, "▼"}, {0x7F, "⌂"},
    };
    static_assert(std::size(cases) == 33);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Byte));
        EXPECT_EQ(text::Cp437ToUtf8(std::string(1, static_cast<char>(c.Byte))), c.Utf8);
    }
}

TEST(Cp437, TextsConvertCharacterByCharacter) {
    EXPECT_EQ(text::Cp437ToUtf8(""), "");
    EXPECT_EQ(text::Cp437ToUtf8(std::string("M\x81ller \xE1\x9B\xFF", 10)), "M\u00FCller \u00DF\u00A2\u00A0");
    EXPECT_EQ(text::Cp437ToUtf8(std::string("a\0b", 3)), "a\u2400b");
}

TEST(Cp437, TextsComeBackAsTheBytesShown) {
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    std::string bytes;
    char32_t bad = 0;
    ASSERT_TRUE(text::Utf8ToCp437(text::Cp437ToUtf8(every), bytes, bad));
    EXPECT_EQ(bytes, every);
    // A character the code page lacks, and text that is not UTF-8 (U+FFFD).
    for (const auto& [utf8, expected] : {std::pair<std::string, char32_t>{"a\u20ACb", 0x20AC}, {"a\xe2\x82", 0xFFFD},
                                         {"\xc0\xaf", 0xFFFD}, {"\xed\xa0\x80", 0xFFFD}}) {
        SCOPED_TRACE(utf8);
        bad = 0;
        EXPECT_FALSE(text::Utf8ToCp437(utf8, bytes, bad));
        EXPECT_EQ(bad, expected);
    }
}

TEST(Cp437, QuotedTextsEscapeTheQuoteAndTheBackslashOnly) {
    std::string out;
    text::AppendQuotedCp437(out, std::string("a\"b\\c\x01\x81", 7));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\u263A\u00FC\"");
}

TEST(Utf8, EachSequenceLengthAtItsEdges) {
    struct Case {
        char32_t CodePoint;
        std::string Bytes;
    };
    const Case cases[] = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.CodePoint));
        EXPECT_EQ(Utf8Of(c.CodePoint), c.Bytes);
        char32_t decoded = 0xFFFF'FFFF;
        EXPECT_EQ(text::DecodeUtf8(c.Bytes + "z", decoded), c.Bytes.size());
        EXPECT_EQ(decoded, c.CodePoint);
    }
}

}  // namespace
