// Text as it leaves the programs, byte by byte at the edges of UTF-8: what
// a JSON parser reads back, what a terminal is shown, and what a shell
// makes of a word.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "text/json.h"
#include "text/quoting.h"
#include "text/utf8.h"

namespace {

using nlohmann::json;

// One row feeds the first two tests below. Text holds raw bytes that may include zeros, hence
// std::string with an explicit length where needed, and Utf8 also decides whether a hex member is
// expected beside the name.
struct Case {
    const char* What;
    std::string Text;
    bool Utf8;
    std::string ReadBack;  // what the JSON string parses to
    std::string Shown;     // its shown form
};

// U+FFFD in UTF-8. It has to stand before Cases, because objects in one file are initialised in
// the order they are defined and rows of Cases concatenate it.
const std::string Replacement = "\xEF\xBF\xBD";

// A byte that is not part of valid UTF-8 costs one Replacement of its own: the two overlong forms
// hold 2 + 3 bytes and so read back as five. The shown form writes such bytes in octal, 0xFF as
// \377. The C1 row ends with U+00A0, the first code point past that range, which stays as it is.
const std::vector<Case> Cases = {
    {"ASCII", "PLAYERS.QZT", true, "PLAYERS.QZT", "PLAYERS.QZT"},
    {"quote and backslash", "a\"b\\c", true, "a\"b\\c", "a\"b\\c"},
    {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
     "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"the last code point", "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"C0 controls", std::string("\x00\x01\a\b\t\n\v\f\r\x1b\x1f", 11), true, std::string("\x00\x01\a\b\t\n\v\f\r\x1b\x1f", 11),
     "\\000\\001\\a\\b\\t\\n\\v\\f\\r\\033\\037"},
    {"DEL", "\x7f", true, "\x7f", "\\177"},
    {"C1 controls in UTF-8", "\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", true, "\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0",
     "\\302\\200\\302\\233\\302\\237\xc2\xa0"},
    {"a lone byte", "a\xffz", false, "a" + Replacement + "z", "a\\377z"},
    {"a lone continuation byte", "\x80", false, Replacement, "\\200"},
    {"a sequence cut short", "\xe2\x82", false, Replacement + Replacement, "\\342\\202"},
    {"a sequence cut by ASCII", "\xc3z", false, Replacement + "z", "\\303z"},
    {"an overlong form", "\xc0\xaf\xe0\x80\xaf", false, Replacement + Replacement + Replacement + Replacement + Replacement,
     "\\300\\257\\340\\200\\257"},
    {"a surrogate", "\xed\xa0\x80", false, Replacement + Replacement + Replacement, "\\355\\240\\200"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", false, Replacement + Replacement + Replacement + Replacement,
     "\\364\\220\\200\\200"},
};

TEST(Quoting, JsonStringsAreValidUtf8AndReadBack) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(text::IsUtf8(c.Text), c.Utf8);
        std::string out;
        text::JsonWriter(out).String(c.Text);
        // Asserted before parsing, since json::parse would throw on text that is not JSON.
        ASSERT_TRUE(json::accept(out)) << out;
        EXPECT_EQ(json::parse(out).get<std::string>(), c.ReadBack);
        // A name that lost bytes carries them as hex beside it.
        std::string member;
        text::JsonWriter(member).BeginObject().Name("file", c.Text).End();
        ASSERT_TRUE(json::accept(member)) << member;
        const json object = json::parse(member);
        EXPECT_EQ(object.at("file").get<std::string>(), c.ReadBack);
        EXPECT_EQ(object.contains("file_hex"), !c.Utf8);
        if (!c.Utf8) {
            std::string hex;
            for (const char ch : c.Text) {
                // A plain char may be negative, and b >> 4 would then index before the digits. As
                // unsigned char, 0xFF gives 15 and 15, so "ff".
                const auto b = static_cast<unsigned char>(ch);
                hex += "0123456789abcdef"[b >> 4];
                hex += "0123456789abcdef"[b & 15];
            }
            EXPECT_EQ(object.at("file_hex").get<std::string>(), hex);
        }
    }
}

TEST(Quoting, ShownTextsHoldNoControlByte) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(text::Shown(c.Text), c.Shown);
    }
}

TEST(Quoting, AShellWordIsTheTextToTheShell) {
    // Unquoted, these words would be changed by globbing, quote removal, expansion or word
    // splitting.
    const std::vector<std::string> texts = {"SecondTable[2].Code471=0..3", "it's", "''", "$HOME `id` \"x\" *", "a b\tc"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string word;
        text::AppendShellWord(word, text);
        testing_support::ChildOptions options;
        options.WorkingDirectory = ".";
        // With failglob, bash fails on a pattern that matches no file instead of passing it
        // through, so an unquoted [2] shows up as an error. printf repeats its format for extra
        // arguments, so a word split at its blanks would print as "abc" and not match.
        options.Arguments = {"-O", "failglob", "-c", "printf %s " + word};
        const testing_support::ChildResult r = testing_support::RunChild("/bin/bash", options);
        EXPECT_EQ(r.Status, 0) << r.Errors;
        EXPECT_EQ(r.Output, text);
    }
}

}  // namespace
