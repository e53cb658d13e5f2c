// The JSON writer, byte for byte and through a JSON parser: every kind of
// value, the commas and brackets of nested objects and arrays, a document
// written in pieces, figures of every kind, and the escapes a library
// writes otherwise.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "text/json.h"

namespace {

using nlohmann::ordered_json;

// Parsed back with the members in the order written.
ordered_json Parsed(const std::string& text) {
    EXPECT_TRUE(ordered_json::accept(text)) << text;
    return ordered_json::parse(text, nullptr, false);
}

TEST(JsonWriter, NestedValuesTakeTheirCommasAndBrackets) {
    std::string out;
    text::JsonWriter json(out);
    json.BeginObject().Key("a").Number(1).Key("empty").BeginObject().End().Key("list").BeginArray();
    json.Number(-1).BeginArray().End().BeginObject().Key("x").Null().End().Bool(true).Bool(false);
    json.End().Key("table").BeginObject().IndexKey(1).Number(7u).IndexKey(-2).String("b").End();
    json.Key("area").HexString(std::vector<std::uint8_t>{0x00, 0x1f, 0xff}).Key("none").BeginArray().End().End();
    EXPECT_TRUE(json.Complete());
    EXPECT_EQ(out, R"({"a":1,"empty":{},"list":[-1,[],{"x":null},true,false],"table":{"1":7,"-2":"b"},)"
                   R"("area":"001fff","none":[]})");
    const ordered_json parsed = Parsed(out);
    EXPECT_EQ(parsed.dump(), out);  // the library's own form of it, where ours and its agree
}

TEST(JsonWriter, NumbersInFull) {
    std::string out;
    text::JsonWriter json(out);
    json.BeginArray().Number(std::numeric_limits<std::int64_t>::min()).Number(std::numeric_limits<std::uint64_t>::max());
    json.Number(std::int8_t{-128}).Number(std::uint16_t{65535}).Number(0).End();
    EXPECT_EQ(out, "[-9223372036854775808,18446744073709551615,-128,65535,0]");
    const ordered_json parsed = Parsed(out);
    EXPECT_EQ(parsed.at(0).get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parsed.at(1).get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
}

// The escapes are these, not a library's: every control character as
// \u00XX, a newline and a tab too; one U+FFFD per byte that is not UTF-8,
// also in a sequence cut short; DEL and C1 controls as they are.
TEST(JsonWriter, StringsEscapeAsTheDocumentsDo) {
    struct Case {
        std::string Text;
        std::string Written;
    };
    const Case cases[] = {
        {"a\"b\\c/", R"("a\"b\\c/")"},
        {std::string("\0\x01\a\b\t\n\v\f\r\x1b\x1f", 11),
         R"("\u0000\u0001\u0007\u0008\u0009\u000a\u000b\u000c\u000d\u001b\u001f")"},
        {"\x7f\xc2\x9b", "\"\x7f\xc2\x9b\""},
        {"\xe2\x82z\xff", "\"\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        std::string out;
        text::JsonWriter(out).String(c.Text);
        EXPECT_EQ(out, c.Written);
        std::string key;
        text::JsonWriter(key).BeginObject().Key(c.Text).Null().End();
        EXPECT_EQ(key, "{" + c.Written + ":null}");
        EXPECT_TRUE(Parsed(key).is_object());
    }
}

TEST(JsonWriter, TextsOfTheCodePage) {
    std::string out;
    text::JsonWriter(out).BeginArray().Cp437String(std::string("\x00\x1b\"\\\x7f\xe1", 6)).End();
    EXPECT_EQ(out, "[\"\u2400\u2190\\\"\\\\\u2302\u00DF\"]");
    EXPECT_EQ(Parsed(out).at(0).get<std::string>(), "\u2400\u2190\"\\\u2302\u00DF");
}

TEST(JsonWriter, ANameNotUtf8CarriesItsBytes) {
    std::string out;
    text::JsonWriter(out).BeginObject().Name("file", "a.OLD").Name("path", "\xff" "b").End();
    EXPECT_EQ(out, "{\"file\":\"a.OLD\",\"path\":\"\xEF\xBF\xBD" "b\",\"path_hex\":\"ff62\"}");
    EXPECT_EQ(Parsed(out).at("path_hex"), "ff62");
}

TEST(JsonWriter, FiguresOfEveryKindInTheirOrder) {
    std::string out;
    const std::int64_t bytes = 56064;
    const std::uint64_t free = 1ull << 40;
    text::JsonWriter(out).BeginObject().Key("check").String("room").Members(
        {{"z", nullptr}, {"forced", false}, {"bytes", bytes}, {"free", free}, {"layout", "a"},
         {"file", std::string_view("PLAYERS.QZT")}, {"status", 0}}).End();
    EXPECT_EQ(out, R"({"check":"room","z":null,"forced":false,"bytes":56064,"free":1099511627776,"layout":"a",)"
                   R"("file":"PLAYERS.QZT","status":0})");
    const ordered_json parsed = Parsed(out);
    std::vector<std::string> keys;
    for (const auto& member : parsed.items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"check", "z", "forced", "bytes", "free", "layout", "file", "status"}));
    std::string none;
    text::JsonWriter(none).BeginObject().Members({}).End();
    EXPECT_EQ(none, "{}");
}

// The report of a run: its head written first, its findings one at a time,
// its end last, each piece taken from the string and the string cleared;
// values written before by writers of their own go in as they are.
TEST(JsonWriter, ADocumentInPieces) {
    std::string piece;
    std::string whole;
    text::JsonWriter document(piece);
    document.BeginObject().Key("findings").BeginArray();
    whole += piece;
    for (int i = 0; i < 3; ++i) {
        piece.clear();
        document.BeginObject().Key("record").Number(i).End();
        whole += piece;
    }
    std::string check;
    text::JsonWriter(check).BeginObject().Key("ok").Bool(true).End();
    piece.clear();
    document.End().Key("checks").BeginArray().Json(check).Json(check).End().End();
    EXPECT_TRUE(document.Complete());
    whole += piece;
    EXPECT_EQ(whole, R"({"findings":[{"record":0},{"record":1},{"record":2}],"checks":[{"ok":true},{"ok":true}]})");
    EXPECT_EQ(Parsed(whole).at("findings").size(), 3U);
}

}  // namespace
