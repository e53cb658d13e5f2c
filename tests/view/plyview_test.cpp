// plyview as a real child process on real files in a scratch directory:
// known fields of known records as text and JSON in every layout, texts in
// code page 437, and the errors.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "convert_a/convert_a.h"
#include "convert_b/convert_b.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "records/record_fields.h"
#include "records/source_record.h"
#include "sample_players.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using records::SourcePlayerRecord;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;
using Bytes = std::vector<unsigned char>;

// The bytes one record takes in a player file, used for all three layouts. The message for a
// partial record, checked further down, spells it as 18688.
constexpr std::size_t RecordSize = records::StoredRecordSize;
constexpr char FileName[] = "PLAYERS.QZT";

// Appends a record's stored form to a file image. It serves source, layout A and layout B records
// alike, as long as the type is at least RecordSize bytes long and its stored bytes come first.
template <class Record>
void Append(Bytes& out, const Record& record) {
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    // The length is RecordSize and not sizeof(Record), so anything the object holds beyond its
    // stored part stays out of the file, and record i starts at i * RecordSize.
    out.insert(out.end(), p, p + RecordSize);
}

// A filled source record that depends on the seed and the index. Tests call it a second time with
// the same pair to get their expected values back, so the filling has to be repeatable. It lives
// on the heap because a record is over 18 KB.
std::unique_ptr<SourcePlayerRecord> SampleRecord(std::int32_t index, std::uint32_t seed = 11) {
    auto record = std::make_unique<SourcePlayerRecord>();
    sample::FillSampleRecord(seed, index, *record);
    return record;
}

// Stores characters and a length byte separately, so a test can make the two disagree: "cut here"
// with length 3 must show as "cut". Characters past N are dropped, and bytes after the copied ones
// keep what the record held before.
template <int N>
void SetText(layout::Text<N>& text, const std::string& chars, int length = -1) {
    std::memcpy(text.Chars, chars.data(), std::min<std::size_t>(chars.size(), N));
    // The length is not limited to N, which lets a case store 200 over 60 characters. Without an
    // explicit length the number of characters is used, and it has to fit in one byte.
    text.Length = static_cast<std::uint8_t>(length < 0 ? static_cast<int>(chars.size()) : length);
}

// The form the text view uses for byte tables: lower-case pairs with a blank between them, so 0x12
// 0xAB gives "12 ab". A count of 0 gives an empty string.
std::string Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// A newline at the end adds no empty last line, and empty output gives no lines at all. The error
// test relies on that when it expects 0 records shown.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines, so "Value2 = 5" is not found inside "Value2 = 57" or behind a longer field
// name.
bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Reads output that holds one JSON object per line. A line that does not parse makes json::parse
// throw, which fails the calling test.
std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> objects;
    for (const auto& line : Lines(text)) objects.push_back(json::parse(line));
    return objects;
}

// A value expected at a JSON pointer of one record's object.
struct JsonCase {
    // Tables are JSON objects keyed by index, so the 2 in /FirstTable/2 is a member name and not
    // an array position.
    std::string Pointer;
    // The library compares integers by value, whether they are held as signed or unsigned, so an
    // int literal may stand for a parsed unsigned number.
    json Expected;
};

// Checks a list of values in one object. The ASSERT leaves only this function: a missing member
// ends this list, and the calling test goes on.
void ExpectValues(const json& object, const std::vector<JsonCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pointer);
        const json::json_pointer pointer(c.Pointer);
        // Tested first because at() throws on a missing member, which would lose the trace naming
        // the pointer.
        ASSERT_TRUE(object.contains(pointer));
        EXPECT_EQ(object.at(pointer), c.Expected);
    }
}

// A byte table as the JSON object keyed by its indexes from low.
json ByteTable(const unsigned char* bytes, std::size_t count, int low = 1) {
    // Starts as an object so that a count of 0 gives {} and not null. With low 1, three bytes
    // become the members "1", "2" and "3".
    json object = json::object();
    for (std::size_t i = 0; i < count; ++i) object[std::to_string(low + static_cast<int>(i))] = bytes[i];
    return object;
}

// Bytes as one string of hex digits.
std::string HexString(const unsigned char* bytes, std::size_t count) {
    // Takes the blanks out of Hex: 15 bytes give 44 characters there and 30 here. JSON uses this
    // form for areas, while the text view keeps the blanks.
    std::string hex = Hex(bytes, count);
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return hex;
}

// GoogleTest builds a new fixture object for each test, so no test sees the files another one
// wrote.
class Viewer : public ::testing::Test {
protected:
    // Runs the built program inside the scratch directory, so arguments can name files without a
    // path and messages show the bare name.
    ChildResult Run(const std::vector<std::string>& arguments) {
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Arguments = arguments;
        return RunChild(BinDirectory() / "plyview", options);
    }

    ScratchDir dir;
};

// A source record with chosen values in fields of every form.
std::unique_ptr<SourcePlayerRecord> KnownRecord() {
    // The filled sample comes first and the chosen values go over it. Fields left alone thus hold
    // sample data, which the JSON test compares with the record itself.
    auto r = SampleRecord(0);
    r->Top.RecordIndex.Set(0xBEEF);
    // This value has its top bit set: read as unsigned it is 4275878552, read as signed it would
    // come out negative. The 0xFFFF below does the same for 16 bits.
    r->Top.Value2.Set(0xFEDCBA98);
    r->Top.Value19.Set(0xFFFF);
    // Five code page bytes: an ASCII letter, two from the upper half and two control bytes. They
    // show as H, é, ░, ☺ and ⌂.
    SetText(r->Top.Text6, "H\x82\xB0\x01\x7F");
    r->Top.Byte84 = 250;
    r->Top.Bytes98[1] = 0x00;
    r->Top.Bytes98[5] = 0xFF;
    r->Top.Blocks108[5].Bytes[14] = 0x77;
    r->FirstTable[1].Head.Bytes89[0] = 0x12;
    // Codes are shown as signed bytes: 200 becomes 200 - 256 = -56. The 127 in the next entry is
    // the largest value that stays positive.
    r->FirstTable[2].Head.Code509 = 200;
    r->FirstTable[3].Head.Code509 = 127;
    // Item 60 is the last of its table. 0x8001 has to come out as 32769, so a signed reading would
    // fail here.
    r->FirstTable[2].Head.Items128[60].ItemValue2.Set(0x8001);
    r->FirstTable[4].Value513.Set(0x80000000);
    // The last of four bytes counted from 0, so an area cut one byte short would be noticed.
    // Unread482[129] below plays the same part for 130 bytes.
    r->FirstTable[5].Unread517[3] = 0x44;
    // This table runs from index 7 to 21, 15 bytes in all. Setting both ends catches a viewer that
    // counts its elements from 0 or 1.
    r->SecondTable[1].Bytes442[7] = 0xAB;
    r->SecondTable[1].Bytes442[21] = 0xCD;
    r->SecondTable[2].Unread482[129] = 0x99;
    SetText(r->SecondTable[5].Texts0[3], "abc");
    // The smallest and largest negative codes: 255 shows as -1 here and 0x80 as -128 below.
    r->SecondTable[4].Code476 = 255;
    r->SecondTable[3].Code481 = 0x80;
    // The last element that the file stores of this table. The key check in the JSON test expects
    // nothing after 15.
    r->LastTable[15] = 0x5A;
    return r;
}

// Follows one record from memory through the file and the viewer to JSON. It first checks the
// chosen values, then sample values read back from the record, then the index range of tables and
// the size of areas.
TEST_F(Viewer, KnownFieldsOfASourceRecordAsJson) {
    const auto r = KnownRecord();
    Bytes file;
    Append(file, *r);
    dir.WriteFile(FileName, file);
    const ChildResult result = Run({"--json", FileName});
    ASSERT_EQ(result.Status, 0) << result.Errors;
    EXPECT_EQ(result.Errors, "");
    const auto objects = JsonLines(result.Output);
    // One record in the file has to give exactly one line, and objects[0] below needs it to exist.
    ASSERT_EQ(objects.size(), 1U);
    const json& o = objects[0];
    // Tables are keyed by their declared indexes: /FirstTable/2 is FirstTable[2].
    ExpectValues(o, {
        {"/record", 0},
        {"/layout", "source"},
        {"/RecordIndex", 48879},
        {"/Value2", 4275878552U},
        {"/Value19", 65535},
        {"/Text6", "H\u00E9\u2591\u263A\u2302"},
        {"/Byte84", 250},
        {"/Bytes98/1", 0},
        {"/Bytes98/5", 255},
        {"/Blocks108/5", HexString(r->Top.Blocks108[5].Bytes, 15)},
        {"/FirstTable/1/Bytes89/0", 0x12},
        {"/FirstTable/2/Code509", -56},
        {"/FirstTable/3/Code509", 127},
        {"/FirstTable/2/Items128/60/ItemValue2", 0x8001},
        {"/FirstTable/4/Value513", 0x80000000U},
        {"/FirstTable/5/Unread517", HexString(r->FirstTable[5].Unread517, 4)},
        {"/SecondTable/1/Bytes442/7", 0xAB},
        {"/SecondTable/1/Bytes442/21", 0xCD},
        {"/SecondTable/2/Unread482", HexString(r->SecondTable[2].Unread482, 130)},
        {"/SecondTable/5/Texts0/3", "abc"},
        {"/SecondTable/4/Code476", -1},
        {"/SecondTable/3/Code481", -128},
        {"/LastTable/15", 0x5A},
    });
    // Byte 3 of the area sits at digit 2 * 3 = 6, so the rest of the string is the 0x44 set by
    // KnownRecord.
    EXPECT_EQ(o.at("/FirstTable/5/Unread517"_json_pointer).get<std::string>().substr(6), "44");
    // Likewise 2 * 129 = 258 is where the last byte's two digits begin.
    EXPECT_EQ(o.at("/SecondTable/2/Unread482"_json_pointer).get<std::string>().substr(258), "99");
    // Fields not set above come out as the record holds them.
    ExpectValues(o, {
        {"/Value82", r->Top.Value82.Get()},
        {"/Text21", std::string(r->Top.Text21.View())},
        {"/FirstTable/3/Text2", std::string(r->FirstTable[3].Head.Text2.View())},
        {"/FirstTable/5/Value85", r->FirstTable[5].Head.Value85.Get()},
        {"/FirstTable/1/Items128/1/ItemByte4", r->FirstTable[1].Head.Items128[1].ItemByte4},
        {"/SecondTable/5/Value438", r->SecondTable[5].Value438.Get()},
        {"/SecondTable/5/Bytes457/13", r->SecondTable[5].Bytes457[13]},
        {"/UntouchedArea", HexString(r->UntouchedArea, sizeof r->UntouchedArea)},
    });
    // Tables have the keys the layout declares, areas their bytes in hex;
    // only the stored part of LastTable is shown.
    const struct {
        // Low and High are both included: 7 and 21 mean 15 keys. Bytes89 is the table here that
        // starts at 0.
        const char* Pointer;
        int Low;
        int High;
    } tables[] = {
        {"/Bytes98", 1, 5},
        {"/Blocks108", 1, 5},
        {"/FirstTable", 1, 5},
        {"/FirstTable/1/Items128", 1, 60},
        {"/FirstTable/1/Bytes89", 0, 2},
        {"/SecondTable", 1, 5},
        {"/SecondTable/1/Texts0", 1, 5},
        {"/SecondTable/1/Bytes442", 7, 21},
        {"/LastTable", 1, 15},
    };
    // Compares the full set of keys, so an index too many fails as well as one missing.
    for (const auto& t : tables) {
        SCOPED_TRACE(t.Pointer);
        std::vector<std::string> keys;
        for (const auto& item : o.at(json::json_pointer(t.Pointer)).items()) keys.push_back(item.key());
        std::vector<std::string> expected;
        for (int k = t.Low; k <= t.High; ++k) expected.push_back(std::to_string(k));
        // Both lists are sorted as strings, where "10" comes before "2". The expected keys were
        // made in number order, so without this a table with more than nine entries would differ
        // by order alone.
        std::sort(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
    }
    const struct {
        const char* Pointer;
        std::size_t Bytes;
    } areas[] = {
        {"/Blocks108/1", 15},
        {"/FirstTable/1/Unread511", 2},
        {"/SecondTable/1/Unread482", 130},
        {"/UntouchedArea", 12825},
    };
    for (const auto& a : areas) {
        SCOPED_TRACE(a.Pointer);
        // Two digits a byte and no blanks: the 12825 bytes of UntouchedArea give 25650 characters.
        EXPECT_EQ(o.at(json::json_pointer(a.Pointer)).get<std::string>().size(), 2 * a.Bytes);
    }
}

// Checks the order in which members are written, which the other JSON tests lose because
// nlohmann::json sorts its keys.
TEST_F(Viewer, JsonKeysFollowTheLayoutOrder) {
    Bytes file;
    Append(file, *SampleRecord(0));
    dir.WriteFile(FileName, file);
    const ChildResult result = Run({"--json", FileName});
    ASSERT_EQ(result.Status, 0) << result.Errors;
    // ordered_json keeps members as they appear in the text. The whole output can be parsed at
    // once because the file holds a single record.
    const auto o = nlohmann::ordered_json::parse(result.Output);
    std::vector<std::string> keys;
    for (const auto& item : o.items()) keys.push_back(item.key());
    // Makes sure that keys.begin() + 7 below stays inside the vector.
    ASSERT_GE(keys.size(), 7U);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 7),
              (std::vector<std::string>{"format", "tool", "version", "record", "layout", "RecordIndex", "Value2"}));
    EXPECT_EQ(keys.back(), "LastTable");
}

// --fields picks fields: each member under the name plyview prints, in the
// order given, with the value the whole record's object holds there; "[*]"
// for every index of a table; the text form the whole record's lines of
// those fields; an unknown name or index a usage error naming the nearest.
TEST_F(Viewer, FieldPicksTheFieldsANameOrAPatternNames) {
    Bytes file;
    for (int i = 0; i < 3; ++i) Append(file, *SampleRecord(i));
    dir.WriteFile(FileName, file);
    // The unpicked output of record 1 is the reference. Picked values and lines are compared with
    // it, so the test needs no values of its own.
    const ChildResult whole = Run({"--json", "--record", "1", FileName});
    ASSERT_EQ(whole.Status, 0) << whole.Errors;
    const json all = json::parse(whole.Output);
    const ChildResult wholeText = Run({"--record", "1", FileName});
    const auto allLines = Lines(wholeText.Output);
    struct Case {
        std::vector<std::string> Arguments;
        // In the order the members must appear. The name is the member plyview writes for the
        // pick, and the pointer leads to the same value in the nested object of the whole record.
        std::vector<std::pair<std::string, std::string>> Members;  // name, JSON pointer into the whole record
    };
    // Three rules show in these rows. A field named twice appears once, at its first place:
    // Text6,Value19,Text6 gives Text6 and Value19. "[*]" gives one member per index. A table named
    // without an index stays one member.
    const Case cases[] = {
        {{"--fields", "Value19"}, {{"Value19", "/Value19"}}},
        {{"--fields", "SecondTable[2].Code471", "--fields", "Text6"},
         {{"SecondTable[2].Code471", "/SecondTable/2/Code471"}, {"Text6", "/Text6"}}},
        {{"--fields", "Text6,Value19,Text6"}, {{"Text6", "/Text6"}, {"Value19", "/Value19"}}},
        {{"--fields", "FirstTable[*].Code509"},
         {{"FirstTable[1].Code509", "/FirstTable/1/Code509"},
          {"FirstTable[2].Code509", "/FirstTable/2/Code509"},
          {"FirstTable[3].Code509", "/FirstTable/3/Code509"},
          {"FirstTable[4].Code509", "/FirstTable/4/Code509"},
          {"FirstTable[5].Code509", "/FirstTable/5/Code509"}}},
        {{"--fields", "Bytes98[3]"}, {{"Bytes98[3]", "/Bytes98/3"}}},
        {{"--fields", "Bytes98"}, {{"Bytes98", "/Bytes98"}}},
        {{"--fields", "Bytes98[*]"},
         {{"Bytes98[1]", "/Bytes98/1"},
          {"Bytes98[2]", "/Bytes98/2"},
          {"Bytes98[3]", "/Bytes98/3"},
          {"Bytes98[4]", "/Bytes98/4"},
          {"Bytes98[5]", "/Bytes98/5"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.Arguments;
        // Taken before the common arguments are added, so the trace shows the field list and not
        // the file name.
        SCOPED_TRACE(arguments.back());
        arguments.insert(arguments.end(), {"--json", "--record", "1", FileName});
        const ChildResult r = Run(arguments);
        ASSERT_EQ(r.Status, 0) << r.Errors;
        const auto o = nlohmann::ordered_json::parse(r.Output);
        std::vector<std::string> keys;
        for (const auto& item : o.items()) keys.push_back(item.key());
        // The head members come before the picked ones whatever is picked. Comparing the full list
        // also proves that no other field slips in.
        std::vector<std::string> expected = {"format", "tool", "version", "record", "layout"};
        for (const auto& member : c.Members) expected.push_back(member.first);
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(json(o.at("format")), all.at("format"));
        EXPECT_EQ(o.at("record"), 1);
        // The picked object is flat: "SecondTable[2].Code471" is one member name there, while the
        // whole record reaches the value through nested objects. Converting to json lets the
        // ordered and the sorted type be compared.
        for (const auto& [name, pointer] : c.Members) {
            // A whole byte table is the object of its elements, as in the whole record.
            EXPECT_EQ(json(o.at(name)), all.at(json::json_pointer(pointer))) << name;
        }
        // The text form: the whole record's lines of those fields.
        arguments = c.Arguments;
        // The same picks without --json. Starting again from c.Arguments drops the arguments added
        // for the JSON run.
        arguments.insert(arguments.end(), {"--record", "1", FileName});
        const ChildResult text = Run(arguments);
        ASSERT_EQ(text.Status, 0) << text.Errors;
        const auto lines = Lines(text.Output);
        // One line for each member and one for the "# record 1" header. That makes line i belong
        // to member i - 1 in the loop below.
        ASSERT_EQ(lines.size(), c.Members.size() + 1) << text.Output;
        EXPECT_EQ(lines[0], "# record 1");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& name = c.Members[i - 1].first;
            // The whole record prints Bytes98 as the single line "Bytes98[1..5] = ...", so a line
            // for Bytes98[3] has no counterpart there. Only its beginning is checked; rfind with
            // position 0 asks whether the line starts with the name.
            if (name.find('[') != std::string::npos && name.back() == ']' && name.rfind("Bytes98", 0) == 0) {
                EXPECT_EQ(lines[i].rfind(name + " = ", 0), 0U) << lines[i];  // one element, not a line of the whole
                continue;
            }
            EXPECT_NE(std::find(allLines.begin(), allLines.end(), lines[i]), allLines.end()) << lines[i];
        }
    }

    struct Refusal {
        std::vector<std::string> Arguments;
        // A part of the message, not all of it. The hint to --help is checked separately for each
        // row.
        std::string Says;
    };
    const Refusal refusals[] = {
        {{"--fields", "Valeu19", FileName}, "no field Valeu19 in the source layout; the nearest names are Value19"},
        {{"--fields", "FirstTable[9].Code509", FileName}, "index 9 is outside the bounds 1..5 of FirstTable"},
        {{"--fields", "Nope[*].Code509", FileName}, "no field Nope[*].Code509"},
        {{"--fields", "Text6,", FileName}, "names no field"},
        {{"--diff", "--fields", "Text6", FileName, FileName}, "--fields is not for --diff"},
    };
    for (const Refusal& r : refusals) {
        // Arguments[1] exists in each row above; for the --diff row it shows "--fields".
        SCOPED_TRACE(r.Arguments[1]);
        const ChildResult result = Run(r.Arguments);
        // 64 is the status for a wrong command line, as against 1 for a failure while running.
        // Standard output must stay empty, so nothing is shown before the arguments are accepted.
        EXPECT_EQ(result.Status, 64);
        EXPECT_EQ(result.Output, "");
        EXPECT_NE(result.Errors.find(r.Says), std::string::npos) << result.Errors;
        EXPECT_NE(result.Errors.find("Try 'plyview --help'"), std::string::npos) << result.Errors;
    }
}

// The text view of the record the JSON test reads. Byte tables carry their index range in the name
// here, and areas and tables alike are hex with blanks.
TEST_F(Viewer, KnownFieldsOfASourceRecordAsText) {
    const auto r = KnownRecord();
    Bytes file;
    Append(file, *r);
    dir.WriteFile(FileName, file);
    const ChildResult result = Run({FileName});
    ASSERT_EQ(result.Status, 0) << result.Errors;
    EXPECT_EQ(result.Errors, "");
    // Numbers follow the JSON rules: 0x80000000 shows as 2147483648 because Value513 is unsigned,
    // and 200 in a code shows as -56.
    const std::string expected[] = {
        "# record 0",
        "RecordIndex = 48879",
        "Value2 = 4275878552",
        "Text6 = \"H\u00E9\u2591\u263A\u2302\"",
        "Byte84 = 250",
        "Bytes98[1..5] = " + Hex(r->Top.Bytes98.Items, 5),
        "Blocks108[5] = " + Hex(r->Top.Blocks108[5].Bytes, 15),
        "FirstTable[1].Bytes89[0..2] = " + Hex(r->FirstTable[1].Head.Bytes89.Items, 3),
        "FirstTable[2].Code509 = -56",
        "FirstTable[3].Code509 = 127",
        "FirstTable[2].Items128[60].ItemValue2 = 32769",
        "FirstTable[4].Value513 = 2147483648",
        "FirstTable[5].Unread517 = " + Hex(r->FirstTable[5].Unread517, 4),
        "SecondTable[1].Bytes442[7..21] = " + Hex(r->SecondTable[1].Bytes442.Items, 15),
        "SecondTable[5].Texts0[3] = \"abc\"",
        "SecondTable[4].Code476 = -1",
        "SecondTable[3].Code481 = -128",
        "LastTable[1..15] = " + Hex(r->LastTable.Items, 15),
    };
    for (const auto& line : expected) EXPECT_TRUE(HasLine(result.Output, line)) << line;
    // HasLine ignores order, so this pins the start: the header, then the first two fields of the
    // record, with nothing before them.
    EXPECT_EQ(result.Output.rfind("# record 0\nRecordIndex = 48879\nValue2 = ", 0), 0U);
}

// Runs code page texts through both output forms. The length byte decides how much is shown, and
// the stored characters after it must not appear.
TEST_F(Viewer, TextsShowTheirSignificantCharactersInUtf8) {
    struct Case {
        std::string Chars;  // code page 437 bytes stored in Text21
        // Stored as given, even where it does not match Chars: 3 cuts "cut here" to "cut", and 200
        // has to stop at the 60 characters stored.
        int Length;         // the length byte
        std::string Shown;
    };
    // The row with control bytes has an explicit size of 8 because it holds a zero byte, which
    // would end a plain literal. Its bytes 0x00, 0x0D, 0x0A and 0x1B must come out as screen
    // glyphs, so the text stays on one line.
    const Case cases[] = {
        {"plain", 5, "plain"},
        {"", 0, ""},
        {"cut here", 3, "cut"},
        {"\x80\x81\x82\x83\x84", 5, "\u00C7\u00FC\u00E9\u00E2\u00E4"},
        {"\xC9\xCD\xBB\xB3\xDB", 5, "\u2554\u2550\u2557\u2502\u2588"},
        {"\xE0\xE3\xEA\xF8\xFD", 5, "\u03B1\u03C0\u03A9\u00B0\u00B2"},
        {std::string("a\0b\x0D\x0A\x1B\"\\", 8), 8, "a\u2400b\u266A\u25D9\u2190\"\\"},
        {"\"\\\"", 3, "\"\\\""},
        {std::string(60, 'x'), 200, std::string(60, 'x')},  // length past the capacity
    };
    Bytes file;
    // Puts each case in a record of its own, so record i, JSON line i and case i belong together
    // in the second loop.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto r = SampleRecord(static_cast<std::int32_t>(i));
        // The length is always passed, as SetText would otherwise take it from Chars and the cut
        // and oversized cases would be lost.
        SetText(r->Top.Text21, cases[i].Chars, cases[i].Length);
        Append(file, *r);
    }
    dir.WriteFile(FileName, file);
    const ChildResult asJson = Run({"--json", FileName});
    ASSERT_EQ(asJson.Status, 0) << asJson.Errors;
    const auto objects = JsonLines(asJson.Output);
    ASSERT_EQ(objects.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objects[i].at("Text21"), cases[i].Shown);
        const ChildResult text = Run({"--record", std::to_string(i), FileName});
        ASSERT_EQ(text.Status, 0) << text.Errors;
        // The text view escapes the quote and the backslash, so a text's closing quote ends its line.
        std::string escaped;
        // Going byte by byte is sound in UTF-8: bytes of a multi-byte character are 0x80 or higher
        // and cannot equal a quote or a backslash. Thus a stored "\" in quotes becomes \"\\\" in
        // the text view.
        for (const char ch : cases[i].Shown) {
            if (ch == '"' || ch == '\\') escaped += '\\';
            escaped += ch;
        }
        EXPECT_TRUE(HasLine(text.Output, "Text21 = \"" + escaped + "\"")) << text.Output.substr(0, 200);
    }
}

TEST_F(Viewer, OneRecordOrEveryRecord) {
    Bytes file;
    // Value2 stands for its record: it is kept while the file is built and compared with what each
    // run shows.
    std::vector<std::uint32_t> value2s;
    for (int i = 0; i < 3; ++i) {
        const auto r = SampleRecord(i);
        value2s.push_back(r->Top.Value2.Get());
        Append(file, *r);
    }
    dir.WriteFile(FileName, file);
    struct Case {
        std::vector<std::string> Arguments;
        // Record numbers count from 0 and are expected in file order, which is why the first row
        // lists 0, 1 and 2.
        std::vector<std::size_t> Records;
    };
    // The rows also cover the ways to write an option: the value as the next argument, the value
    // after "=", and "--" to end the options before the file name.
    const Case cases[] = {
        {{"--json", FileName}, {0, 1, 2}},
        {{"--json", "--record", "1", FileName}, {1}},
        {{"--record=2", "--json", FileName}, {2}},
        {{"--json", "--layout", "source", "--record", "0", FileName}, {0}},
        {{"--json", "--", FileName}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.front() + " " + c.Arguments[1]);
        const ChildResult result = Run(c.Arguments);
        ASSERT_EQ(result.Status, 0) << result.Errors;
        const auto objects = JsonLines(result.Output);
        ASSERT_EQ(objects.size(), c.Records.size());
        // Uses the k-th shown object against the record number the row lists for it, so a right
        // count with the wrong record still fails.
        for (std::size_t k = 0; k < objects.size(); ++k) EXPECT_EQ(objects[k].at("Value2"), value2s[c.Records[k]]);
    }
    const ChildResult text = Run({FileName});
    ASSERT_EQ(text.Status, 0);
    const auto lines = Lines(text.Output);
    // Counts header lines in the run without --record: record 1 appears once, neither skipped nor
    // repeated.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "# record 1"), 1);
    EXPECT_TRUE(HasLine(text.Output, "Value2 = " + std::to_string(value2s[2])));
    // After several runs the file still has the bytes it was written with, since viewing must not
    // change it.
    EXPECT_EQ(dir.ReadFile(FileName), file);
}

// Two source records converted as each tool converts them.
struct Converted {
    // The three vectors run in step: index i is one player as source, as layout A and as layout B.
    // Pointers keep the large records in place when Converted is returned.
    std::vector<std::unique_ptr<SourcePlayerRecord>> Sources;
    std::vector<std::unique_ptr<records::DiskRecordA>> A;
    std::vector<std::unique_ptr<records::PlayerRecordB>> B;
};

Converted ConvertSamples() {
    Converted c;
    for (int i = 0; i < 2; ++i) {
        c.Sources.push_back(SampleRecord(i, 29));
        c.A.push_back(std::make_unique<records::DiskRecordA>());
        c.B.push_back(std::make_unique<records::PlayerRecordB>());
        // Fills only the Record part of the layout A disk form. The SourceHead beside it is copied
        // by the next statement, so both are needed for a complete stored record.
        convert_a::ConvertPlayerRecord(*c.Sources.back(), c.A.back()->Record);
        // The first bytes of the unconverted record, as many as SourceHead holds. The test below
        // shows them as 10 bytes.
        std::memcpy(c.A.back()->SourceHead, c.Sources.back().get(), sizeof c.A.back()->SourceHead);
        convert_b::ConvertPlayerRecord(*c.Sources.back(), *c.B.back());
    }
    return c;
}

// What the viewer shows of a file in one converted layout: the values at
// JSON pointers of each record's object, the keys the layout does not have,
// and lines of one record shown as text.
struct ConvertedView {
    const char* What;
    // The complete file image of both converted records.
    Bytes File;
    std::vector<std::string> JsonArguments;
    // Called once per record, so the expected values come from the same converted objects that
    // were written to File.
    std::function<std::vector<JsonCase>(std::size_t record)> Values;
    // Called with entry numbers 1 to 5. These pointers name fields that other layouts have, so
    // reading a file in the wrong layout makes them appear.
    std::function<std::vector<std::string>(int entry)> AbsentInEntry;  // JSON pointers
    // Pointers outside the entry tables that must be missing, checked together with the per-entry
    // ones.
    std::vector<std::string> Absent;
    std::vector<std::string> TextArguments;
    // Belongs to the one record that TextArguments asks for; the values must be taken from that
    // record.
    std::vector<std::string> TextLines;
};

// "FirstTable", 3 and "Code509" give "/FirstTable/3/Code509". The field may itself be a path, as
// "Texts0/5" is below.
std::string EntryPointer(const char* table, int k, const char* field) {
    return std::string("/") + table + "/" + std::to_string(k) + "/" + field;
}

TEST_F(Viewer, ConvertedRecordsInEachLayout) {
    const Converted c = ConvertSamples();
    Bytes fileA;
    for (const auto& a : c.A) Append(fileA, *a);
    Bytes fileB;
    for (const auto& b : c.B) Append(fileB, *b);
    // The text run for layout A asks for record 1 and the one for layout B for record 0, so these
    // references have to match those arguments.
    const records::DiskRecordA& a1 = *c.A[1];
    const records::PlayerRecordB& b0 = *c.B[0];

    const ConvertedView views[] = {
        {"layout A and its SourceHead", fileA, {"--layout", "a", "--json", FileName},
         [&c](std::size_t i) {
             // The lambda holds c by reference. That works because views is used up inside this
             // test, while c is still alive.
             const records::DiskRecordA& disk = *c.A[i];
             const records::PlayerRecordA& a = disk.Record;
             // Checks what sets layout A apart: 25 bytes in LastTable, where the source shows 15,
             // and the SourceHead copied from the source record.
             std::vector<JsonCase> cases = {
                 {"/RecordIndex", a.Top.RecordIndex.Get()},
                 {"/Text6", std::string(a.Top.Text6.View())},
                 {"/LastTable", ByteTable(a.LastTable.Items, 25)},
                 {"/SourceHead", HexString(disk.SourceHead, 10)},
                 {"/layout", "a"},
                 {"/record", i},
             };
             // Tables are indexed from 1 to 5, the same numbers the viewer uses as keys, so k
             // serves for both the member access and the pointer.
             for (int k = 1; k <= 5; ++k) {
                 const records::EntryA1& e1 = a.FirstTable[k];
                 const records::EntryA2& e2 = a.SecondTable[k];
                 const std::vector<JsonCase> entry = {
                     {EntryPointer("FirstTable", k, "Code509"), layout::SignedByte(e1.Head.Code509)},
                     {EntryPointer("FirstTable", k, "Value513"), e1.Value513.Get()},
                     {EntryPointer("FirstTable", k, "Value515"), e1.Value515.Get()},
                     {EntryPointer("SecondTable", k, "Code475"), layout::SignedByte(e2.Code475)},
                     {EntryPointer("SecondTable", k, "Code476"), layout::SignedByte(e2.Code476)},
                     {EntryPointer("SecondTable", k, "Value479"), e2.Value479.Get()},
                     {EntryPointer("SecondTable", k, "Code481"), layout::SignedByte(e2.Code481)},
                     {EntryPointer("SecondTable", k, "Bytes589"), ByteTable(e2.Bytes589.Items, 23)},
                     {EntryPointer("SecondTable", k, "Texts0/5"), std::string(e2.Texts0[5].View())},
                 };
                 cases.insert(cases.end(), entry.begin(), entry.end());
             }
             return cases;
         },
         [](int k) {
             // Unread511 and Unread482 are source fields, and Code475 sits in the second table in
             // this layout. Finding it in the first would mean layout B was read.
             return std::vector<std::string>{EntryPointer("FirstTable", k, "Unread511"),
                                             EntryPointer("FirstTable", k, "Code475"),
                                             EntryPointer("SecondTable", k, "Unread482")};
         },
         {},
         {"--layout=a", "--record", "1", FileName},
         {
             "# record 1",
             "SourceHead = " + Hex(a1.SourceHead, 10),
             "LastTable[1..25] = " + Hex(a1.Record.LastTable.Items, 25),
             "FirstTable[5].Value515 = " + std::to_string(a1.Record.FirstTable[5].Value515.Get()),
             "SecondTable[2].Bytes482[1..11] = " + Hex(a1.Record.SecondTable[2].Bytes482.Items, 11),
         }},
        {"layout B", fileB, {"--json", "--layout", "b", FileName},
         [&c](std::size_t i) {
             const records::PlayerRecordB& b = *c.B[i];
             // Layout B has 24 bytes in LastTable and 12826 in UntouchedArea, which is expected to
             // be all zero: 25652 digits.
             std::vector<JsonCase> cases = {
                 {"/RecordIndex", b.Top.RecordIndex.Get()},
                 {"/Text21", std::string(b.Top.Text21.View())},
                 {"/LastTable", ByteTable(b.LastTable.Items, 24)},
                 {"/UntouchedArea", std::string(2 * 12826, '0')},
                 {"/layout", "b"},
             };
             for (int k = 1; k <= 5; ++k) {
                 const records::EntryB1& e1 = b.FirstTable[k];
                 const records::EntryB2& e2 = b.SecondTable[k];
                 // Code475 and Code476 belong to the first table here, whereas layout A keeps them
                 // in the second. Value517, Bytes480 and Bytes587 take the place of layout A's
                 // Value515, Bytes482 and Bytes589.
                 const std::vector<JsonCase> entry = {
                     {EntryPointer("FirstTable", k, "Value513"), e1.Value513.Get()},
                     {EntryPointer("FirstTable", k, "Code475"), layout::SignedByte(e1.Code475)},
                     {EntryPointer("FirstTable", k, "Code476"), layout::SignedByte(e1.Code476)},
                     {EntryPointer("FirstTable", k, "Value517"), e1.Value517.Get()},
                     {EntryPointer("SecondTable", k, "Value477"), e2.Value477.Get()},
                     {EntryPointer("SecondTable", k, "Value479"), e2.Value479.Get()},
                     {EntryPointer("SecondTable", k, "Code481"), layout::SignedByte(e2.Code481)},
                     {EntryPointer("SecondTable", k, "Bytes480"), ByteTable(e2.Bytes480.Items, 11)},
                     {EntryPointer("SecondTable", k, "Bytes587"), ByteTable(e2.Bytes587.Items, 23)},
                 };
                 cases.insert(cases.end(), entry.begin(), entry.end());
             }
             return cases;
         },
         [](int k) {
             // The counterpart of the layout A list: these names exist there and must not show up
             // when the file is read as layout B.
             return std::vector<std::string>{EntryPointer("FirstTable", k, "Value515"),
                                             EntryPointer("SecondTable", k, "Code475"),
                                             EntryPointer("SecondTable", k, "Bytes482")};
         },
         {"/SourceHead"},
         {"--layout", "b", "--record", "0", FileName},
         {
             "FirstTable[3].Code475 = " + std::to_string(layout::SignedByte(b0.FirstTable[3].Code475)),
             "LastTable[1..24] = " + Hex(b0.LastTable.Items, 24),
         }},
    };
    for (const ConvertedView& view : views) {
        SCOPED_TRACE(view.What);
        // Both views use the same file name, so the layout can come only from the arguments, never
        // from the name.
        dir.WriteFile(FileName, view.File);
        const ChildResult result = Run(view.JsonArguments);
        ASSERT_EQ(result.Status, 0) << result.Errors;
        const auto objects = JsonLines(result.Output);
        ASSERT_EQ(objects.size(), 2U);
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const json& o = objects[i];
            ExpectValues(o, view.Values(i));
            // A copy, because the entry pointers are added for each record and view is const.
            std::vector<std::string> absent = view.Absent;
            for (int k = 1; k <= 5; ++k) {
                const std::vector<std::string> inEntry = view.AbsentInEntry(k);
                absent.insert(absent.end(), inEntry.begin(), inEntry.end());
            }
            // Looks for the member itself; a field that is present with a null or zero value would
            // still fail here.
            for (const std::string& pointer : absent) EXPECT_FALSE(o.contains(json::json_pointer(pointer))) << pointer;
        }
        const ChildResult text = Run(view.TextArguments);
        ASSERT_EQ(text.Status, 0) << text.Errors;
        for (const std::string& line : view.TextLines) EXPECT_TRUE(HasLine(text.Output, line)) << line;
    }
}

// Without --layout the records are read in the layout they carry, as the
// conversion tools know it, mended records included, and standard error
// says which; standard output is what --layout gives. Records that could be
// either are shown in the source layout with a warning; --layout forces a
// reading without a word.
TEST_F(Viewer, WithoutLayoutTheLayoutTheRecordsCarryIsReadAndSaid) {
    const Converted c = ConvertSamples();
    Bytes fileA;
    Bytes fileB;
    // Works on copies, changing only the stamped index. The source fields and the rest of the
    // conversion stay as ConvertSamples made them.
    for (std::size_t i = 0; i < c.A.size(); ++i) {
        records::DiskRecordA a = *c.A[i];
        records::PlayerRecordB b = *c.B[i];
        a.Record.Top.RecordIndex.Set(static_cast<std::uint16_t>(i));  // as the run stamps it
        b.Top.RecordIndex.Set(static_cast<std::uint16_t>(i));
        Append(fileA, a);
        Append(fileB, b);
    }
    // Record 1 begins at RecordSize, and its Value2 follows the two bytes of RecordIndex. The XOR
    // changes a bit whatever the sample holds there, so the field certainly differs from the copy
    // in SourceHead, and the layout must still be recognised.
    Bytes mendedA = fileA;
    mendedA[RecordSize + 2] ^= 0x01;  // record 1's Value2, no longer as its copy
    // A single record of zeros. It fits more than one layout and so leads to the warning case.
    const Bytes blank(RecordSize, 0);
    const std::string saidA = "plyview: PLAYERS.QZT: layout A (what plyconva writes): its records carry that layout's "
                              "signature; shown in layout A (--layout source shows the source layout)\n";
    const std::string saidB = "plyview: PLAYERS.QZT: layout B (what plyconvb writes): its records carry that layout's "
                              "signature; shown in layout B (--layout source shows the source layout)\n";
    struct Case {
        const char* What;
        // Points to one of the vectors above, which have to outlive the loop.
        const Bytes* File;
        std::string Said;
        // The layout that detection should arrive at. Naming it by hand must give the same
        // standard output.
        const char* SameAs;  // the --layout whose output it is
    };
    const Case cases[] = {
        {"layout A", &fileA, saidA, "a"},
        {"layout B", &fileB, saidB, "b"},
        {"layout A with a mended record", &mendedA, saidA, "a"},
        {"a blank record",
         &blank,
         "plyview: cannot tell the layout of PLAYERS.QZT: its records may be in layout A, layout B or the source "
         "layout, and nothing proves which; shown in the source layout (--layout a shows layout A)\n",
         "source"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        dir.WriteFile(FileName, *k.File);
        const ChildResult shown = Run({FileName});
        ASSERT_EQ(shown.Status, 0) << shown.Errors;
        // Compares standard error in full: one line, and no further words beside it.
        EXPECT_EQ(shown.Errors, k.Said);
        const ChildResult forced = Run({"--layout", k.SameAs, FileName});
        EXPECT_EQ(forced.Errors, "") << "--layout forces a reading without a word";
        // The notice goes to standard error alone, so output sent to a file or a pipe is the same
        // with and without --layout.
        EXPECT_EQ(shown.Output, forced.Output);
        const ChildResult asJson = Run({"--json", FileName});
        EXPECT_EQ(asJson.Errors, k.Said);
        EXPECT_EQ(asJson.Output, Run({"--json", "--layout", k.SameAs, FileName}).Output);
    }
    dir.WriteFile(FileName, fileA);
    // Shows that the comparisons above mean something: the same file read in the source layout
    // gives other output than the detected one.
    EXPECT_NE(Run({"--layout", "source", FileName}).Output, Run({FileName}).Output);
}

TEST_F(Viewer, ErrorsGoToStandardErrorWithAStatus) {
    struct Case {
        const char* Name;
        // With this and ExtraBytes both 0, no file is written. The rows for a missing file use
        // that.
        std::size_t WholeRecords;
        std::size_t ExtraBytes;  // a partial record after the whole ones
        std::vector<std::string> Arguments;
        // 1 when the arguments are fine but the file or the record is not, 64 when the command
        // line itself is wrong.
        int Status;
        std::string Message;        // part of standard error
        // May be above 0 although the status is 1: with two whole records and 100 extra bytes,
        // both records are still shown before the run ends with 1.
        std::size_t RecordsShown;  // JSON lines on standard output
    };
    // The row with RecordSize - 1 bytes is the largest file without a whole record. The row after
    // "--" shows that "--json" is then taken as a file name, so it fails on opening with 1 and not
    // as an option with 64.
    const Case cases[] = {
        {"record past the end", 2, 0, {"--json", "--record", "2", FileName}, 1, "record 2 is past the end", 0},
        {"record far past the end", 2, 0, {"--record", "99999999999", FileName}, 1, "past the end", 0},
        {"partial last record", 2, 100, {"--json", FileName}, 1, "not a whole number of 18688-byte records", 2},
        {"partial, one record asked", 2, 100, {"--json", "--record", "1", FileName}, 1, "not a whole number", 1},
        {"partial record only", 0, RecordSize - 1, {"--json", FileName}, 1, "not a whole number", 0},
        {"missing file", 0, 0, {"--json", "NOSUCH.QZT"}, 1, "cannot open NOSUCH.QZT", 0},
        {"directory", 0, 0, {"--json", "."}, 1, "not a readable player file", 0},
        {"unknown option", 1, 0, {"--bogus", FileName}, 64, "unknown option '--bogus'", 0},
        {"no file", 1, 0, {"--json"}, 64, "no FILE given", 0},
        {"two files", 1, 0, {FileName, FileName}, 64, "more than one FILE", 0},
        {"unknown layout", 1, 0, {"--layout", "c", FileName}, 64, "unknown layout 'c'", 0},
        {"layout without value", 1, 0, {FileName, "--layout"}, 64, "option '--layout' needs a value", 0},
        {"json with a value", 1, 0, {"--json=1", FileName}, 64, "option '--json' takes no value", 0},
        {"a file named like an option after --", 0, 0, {"--", "--json"}, 1, "cannot open --json", 0},
        {"record not a number", 1, 0, {"--record", "1x", FileName}, 64, "'1x' is not a number", 0},
        {"negative record", 1, 0, {"--record=-1", FileName}, 64, "'-1' is not a number", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A directory for each row and not the fixture's, since a file left by an earlier row
        // would change the missing-file rows and the count of entries at the end.
        ScratchDir scratch;
        Bytes file;
        for (std::size_t i = 0; i < c.WholeRecords; ++i) Append(file, *SampleRecord(static_cast<std::int32_t>(i)));
        file.insert(file.end(), c.ExtraBytes, 0x11);
        // An empty vector means no file at all, not a file of length 0.
        if (!file.empty()) scratch.WriteFile(FileName, file);
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Arguments = c.Arguments;
        const ChildResult r = RunChild(BinDirectory() / "plyview", options);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_NE(r.Errors.find(c.Message), std::string::npos) << r.Errors;
        // Checked in both directions: the hint is there for a wrong command line and absent for
        // the other failures.
        EXPECT_EQ(r.Errors.find("Try 'plyview --help' for more information.") != std::string::npos, c.Status == 64)
            << r.Errors;
        EXPECT_EQ(Lines(r.Output).size(), c.RecordsShown);
        // What is written before an error still has to be complete JSON, one document a line.
        for (const auto& line : Lines(r.Output)) EXPECT_TRUE(json::accept(line)) << line.substr(0, 100);
        // The file is only read, and nothing is created.
        if (!file.empty()) {
            EXPECT_EQ(scratch.ReadFile(FileName), file);
        }
        // Counts the directory's entries: 1 if the row wrote a file, otherwise 0. A temporary or
        // output file left behind would raise it.
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()),
                  file.empty() ? 0 : 1);
    }
}

TEST_F(Viewer, HelpGoesToStandardOutput) {
    for (const char* option : {"-h", "--help"}) {
        SCOPED_TRACE(option);
        const ChildResult r = Run({option});
        EXPECT_EQ(r.Status, 0);
        // Only the start is pinned, so the text after the usage lines may change without touching
        // this test. The options and their order in these two lines may not.
        EXPECT_EQ(r.Output.rfind("Usage: plyview [--layout source|a|b] [--record N|N-M] [--fields LIST]\n"
                                 "               [--json|--offsets] FILE\n",
                                 0),
                  0U);
        EXPECT_EQ(r.Errors, "");
    }
}

// plyview only reads: a symbolic link shows the file it leads to, as the
// file itself shows; a FIFO is refused at once, never waited on, and a link
// that leads nowhere cannot be opened.
TEST_F(Viewer, ALinkShowsItsFileAndAFifoIsRefused) {
    Bytes file;
    Append(file, *SampleRecord(0));
    dir.WriteFile(FileName, file);
    // A relative link target is resolved from the directory of the link, so the bare name leads to
    // the file beside it.
    fs::create_symlink(FileName, dir.Path() / "LINK.QZT");
    fs::create_symlink("NOSUCH.QZT", dir.Path() / "DANGLING.QZT");
    // Nothing ever opens the FIFO for writing. An ordinary blocking open for reading would wait
    // for a writer, and this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir.Path() / "FIFO.QZT").c_str(), 0600), 0);
    const ChildResult direct = Run({"--json", FileName});
    ASSERT_EQ(direct.Status, 0) << direct.Errors;
    const ChildResult linked = Run({"--json", "LINK.QZT"});
    EXPECT_EQ(linked.Status, 0) << linked.Errors;
    // The output is compared in full, so nothing in it may depend on the name used to reach the
    // file.
    EXPECT_EQ(linked.Output, direct.Output);
    const ChildResult fifo = Run({"--json", "FIFO.QZT"});
    EXPECT_EQ(fifo.Status, 1);
    // The reason differs from that of a link that leads nowhere: the FIFO exists but is the wrong
    // kind of file, while the link fails on opening with the system's reason.
    EXPECT_EQ(fifo.Errors, "plyview: FIFO.QZT is not a readable player file\n");
    const ChildResult dangling = Run({"DANGLING.QZT"});
    EXPECT_EQ(dangling.Status, 1);
    EXPECT_EQ(dangling.Errors, "plyview: cannot open DANGLING.QZT: No such file or directory\n");
}

TEST_F(Viewer, AFailedWriteIsReported) {
    Bytes file;
    Append(file, *SampleRecord(0));
    dir.WriteFile(FileName, file);
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Arguments = {FileName};
    // On Linux, writes to /dev/full fail with "no space left". A program that did not check its
    // writes or its final flush would end with 0 here.
    options.StdoutFile = "/dev/full";
    const ChildResult r = RunChild(BinDirectory() / "plyview", options);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Errors.find("cannot write the output"), std::string::npos) << r.Errors;
}

}  // namespace

namespace {

// The audit of real conversions: plyview --diff between the original kept
// by --keep-original and the converted file, as JSON, against the
// conversion tables.
class Diff : public ::testing::TestWithParam<char> {};

// Runs once for each layout. It converts a file with the real program, lets plyview compare the
// kept original with the result, and checks the reported fields against the conversion functions.
TEST_P(Diff, NamesTheNewFieldsTheDroppedOnesAndTheCodeMapsAsUsed) {
    const char layout = GetParam();
    ScratchDir dir;
    Bytes file;
    constexpr int Count = 12;
    // Seed 41 matters below: the text check builds record 3 again with the same seed to know its
    // original bytes.
    for (int i = 0; i < Count; ++i) Append(file, *SampleRecord(i, 41));
    dir.WriteFile(FileName, file);
    ChildOptions convert;
    convert.WorkingDirectory = dir.Path();
    convert.Path = BinDirectory().string();
    // The run leaves the source records in PLAYERS.OLD and the converted ones under the old name.
    // The comparisons below need both files.
    convert.Arguments = {"--keep-original"};
    const ChildResult converted = RunChild(BinDirectory() / (layout == 'A' ? "plyconva" : "plyconvb"), convert);
    ASSERT_EQ(converted.Status, 0) << converted.Output;

    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    // OLD comes first and NEW second. No --layout is given, so the layout of NEW has to be found
    // from its records.
    options.Arguments = {"--diff", "--json", "PLAYERS.OLD", FileName};
    const ChildResult r = RunChild(BinDirectory() / "plyview", options);
    ASSERT_EQ(r.Status, 0) << r.Errors;

    // The two the wrong way round: the command that compares them.
    options.Arguments = {"--diff", FileName, "PLAYERS.OLD"};
    const ChildResult swapped = RunChild(BinDirectory() / "plyview", options);
    EXPECT_EQ(swapped.Status, 1);
    EXPECT_EQ(swapped.Output, "");
    // The message has to name the layout found and print the command with the files in the right
    // order. Nothing goes to standard output.
    EXPECT_EQ(swapped.Errors, std::string("plyview: the files look swapped: PLAYERS.QZT is in layout ") + layout +
                                  " and PLAYERS.OLD is not; try plyview --diff PLAYERS.OLD PLAYERS.QZT\n");

    const json doc = json::parse(r.Output);
    EXPECT_EQ(doc.at("old").at("layout"), "source");
    EXPECT_EQ(doc.at("new").at("layout"), layout == 'A' ? "a" : "b");
    EXPECT_EQ(doc.at("new").at("records"), Count);
    // Indexed by field name, as the checks below ask for single fields and not for their order.
    std::map<std::string, json> fields;
    for (const json& f : doc.at("fields")) fields[f.at("field").get<std::string>()] = f;
    const auto status = [&fields](const std::string& name) {
        // A field that is not in the report gives "missing", so the comparison fails with a
        // readable word. Asking count first also keeps operator[] from adding an empty entry.
        return fields.count(name) == 0 ? std::string("missing") : fields[name].at("status").get<std::string>();
    };
    EXPECT_EQ(status("Value2"), "same");
    EXPECT_EQ(status("Bytes103"), "changed");
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        const std::string first = "FirstTable[" + std::to_string(k) + "].";
        const std::string second = "SecondTable[" + std::to_string(k) + "].";
        // Source fields with no place in either converted layout are reported as dropped.
        EXPECT_EQ(status(first + "Unread511"), "only_old");
        EXPECT_EQ(status(first + "Unread517"), "only_old");
        EXPECT_EQ(status(second + "Unread482"), "only_old");
        EXPECT_EQ(status(first + "Value513"), "same");
        // The new fields hold their defaults in every record.
        const std::vector<std::string> added =
            layout == 'A' ? std::vector<std::string>{first + "Value515", second + "Bytes482", second + "Bytes589"}
                          : std::vector<std::string>{first + "Value517", second + "Bytes480", second + "Bytes587"};
        for (const std::string& name : added) {
            SCOPED_TRACE(name);
            ASSERT_EQ(status(name), "only_new");
            // One distinct value, held by all 12 records, is what a default looks like in the
            // report.
            ASSERT_EQ(fields[name].at("values").size(), 1U);
            EXPECT_EQ(fields[name].at("values")[0].at("records"), Count);
        }
        EXPECT_EQ(fields[first + "Value" + (layout == 'A' ? "515" : "517")].at("values")[0].at("value"), 0);
        if (layout == 'A') {
            // Every pair used is the conversion's map.
            const json& code509 = fields[first + "Code509"];
            ASSERT_EQ(code509.at("status"), "changed");
            // The report lists the pairs that occur in the data, not a whole map, so each pair is
            // checked against the conversion function by itself.
            for (const json& pair : code509.at("map")) {
                std::uint8_t target = 1;
                // The report shows codes as signed numbers while the function takes the stored
                // byte, so -56 goes back to 200 first. The result is turned into its signed form
                // again for the comparison.
                convert_a::MapCode509(static_cast<std::uint8_t>(pair.at("old").get<int>()), target);
                EXPECT_EQ(pair.at("new"), layout::SignedByte(target)) << pair;
            }
            for (const json& pair : fields[second + "Code475"].at("map")) {
                std::uint8_t target = 0;
                convert_a::MapCode475(static_cast<std::uint8_t>(pair.at("old").get<int>()), target);
                EXPECT_EQ(pair.at("new"), layout::SignedByte(target)) << pair;
            }
            // new_field appears only when a field has another name in NEW. Layout A keeps Code475
            // in the second table, so it must be absent.
            EXPECT_EQ(fields[second + "Code475"].count("new_field"), 0U);
        } else {
            // Layout B keeps the codes as they are, in the first-table entry.
            EXPECT_EQ(status(second + "Code475"), "same");
            // Layout B moves the code to the first-table entry with the same number. The report
            // lists it under its old name and gives the new one here.
            EXPECT_EQ(fields[second + "Code475"].at("new_field"), first + "Code475");
            EXPECT_EQ(status(first + "Code509"), "same");
        }
    }
    // One record's differences as text.
    options.Arguments = {"--diff", "--record", "3", "PLAYERS.OLD", FileName};
    const ChildResult one = RunChild(BinDirectory() / "plyview", options);
    ASSERT_EQ(one.Status, 0) << one.Errors;
    EXPECT_TRUE(HasLine(one.Output, "record 3:")) << one.Output.substr(0, 300);
    // Rebuilds the source record to know the dropped bytes. In the text form they follow the side
    // they belong to, as hex with blanks.
    EXPECT_TRUE(HasLine(one.Output, "FirstTable[2].Unread511: only in OLD, " +
                                        Hex(SampleRecord(3, 41)->FirstTable[2].Unread511, 2)))
        << one.Output.substr(0, 2000);
    // The view of one record lists differences only, so an unchanged field has no line. The search
    // also covers longer names that end in Value2.
    EXPECT_EQ(one.Output.find("Value2:"), std::string::npos);
}

// The summary's "N record(s)" counts in a text, in order.
std::vector<std::uint64_t> RecordCounts(const std::string& text) {
    // From "... in 1 record, other values in 39 records" it gets 1 and 39. The optional "all"
    // covers "in all 40 records", which gives 40.
    std::vector<std::uint64_t> counts;
    const std::regex count(" in (?:all )?([0-9]+) records?");
    // The iterator refers to the regex and the text and does not copy them, so both must outlive
    // the loop. A default-made iterator marks the end.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), count); it != std::sregex_iterator(); ++it) {
        counts.push_back(std::stoull((*it)[1]));
    }
    return counts;
}

// A field's name as the text form writes it, from its JSON object.
std::string TextName(const json& field) {
    std::string name = field.at("field").get<std::string>();
    // A field that changed its name reads like "SecondTable[2].Code475 (in NEW
    // FirstTable[2].Code475)"; others keep the bare name.
    if (field.contains("new_field")) name += " (in NEW " + field.at("new_field").get<std::string>() + ")";
    return name;
}

// The lines of the text form after its header, split at the name.
std::vector<std::pair<std::string, std::string>> FieldLines(const std::string& text, std::size_t header) {
    // header is the number of leading lines to leave out: 2 for the summary, and 3 for one record,
    // where a "record N:" line comes as well.
    std::vector<std::pair<std::string, std::string>> fields;
    const auto lines = Lines(text);
    for (std::size_t i = header; i < lines.size(); ++i) {
        // Splits at the first ": " only, since the rest may hold more of them. A line without one
        // is kept whole as the name, with an empty second part, and then fails in the caller's
        // comparison.
        const std::size_t colon = lines[i].find(": ");
        fields.emplace_back(lines[i].substr(0, colon), colon == std::string::npos ? "" : lines[i].substr(colon + 2));
    }
    return fields;
}

// The JSON form says what the text form says, field by field: in the
// summary, the status of each field (only in OLD, only in NEW, same,
// changed), its counts, the records of its examples, its code map and
// whether that map is complete; for one record, each difference, its side
// and its values. NEW is a conversion with one code given more values than
// the map holds, so that one map is incomplete and the others complete.
TEST_P(Diff, TheJsonSaysWhatTheTextSaysFieldByField) {
    const char layout = GetParam();
    ScratchDir dir;
    Bytes file;
    // Large enough that 40 different codes for one field go past what its map lists.
    constexpr int Count = 40;
    for (int i = 0; i < Count; ++i) Append(file, *SampleRecord(i, 43));
    dir.WriteFile(FileName, file);
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = BinDirectory().string();
    options.Arguments = {"--keep-original"};
    ASSERT_EQ(RunChild(BinDirectory() / (layout == 'A' ? "plyconva" : "plyconvb"), options).Status, 0);
    const records::Layout newLayout = layout == 'A' ? records::Layout::A : records::Layout::B;
    // Gets the byte position of the field in the converted layout by name, so the test does not
    // repeat the layout's offsets.
    const records::NamedField* code = records::FindField(newLayout, "FirstTable[2].Code509");
    ASSERT_NE(code, nullptr);
    Bytes converted = dir.ReadFile(FileName);
    // Record i gets the code i + 1, so the records hold the distinct values 1 to 40 at this one
    // field. No other byte changes, which is why exactly one map may be incomplete.
    for (std::size_t i = 0; i < Count; ++i) converted[i * RecordSize + code->Offset] = static_cast<unsigned char>(i + 1);
    dir.WriteFile(FileName, converted);
    const std::string layoutName = layout == 'A' ? "a" : "b";

    // The summary.
    options.Arguments = {"--diff", "--layout", layoutName, "PLAYERS.OLD", FileName};
    const ChildResult text = RunChild(BinDirectory() / "plyview", options);
    // Put right after --diff, so the two runs differ in this option alone and describe the same
    // comparison.
    options.Arguments.insert(options.Arguments.begin() + 1, "--json");
    const ChildResult asJson = RunChild(BinDirectory() / "plyview", options);
    ASSERT_EQ(text.Status, 0) << text.Errors;
    ASSERT_EQ(asJson.Status, 0) << asJson.Errors;
    const json doc = json::parse(asJson.Output);
    // Skips the two lines that describe OLD and NEW. What remains is one line a field.
    const auto lines = FieldLines(text.Output, 2);
    // Asserted because the loop pairs line i with field i of the document, so both forms must also
    // list the fields in the same order.
    ASSERT_EQ(lines.size(), doc.at("fields").size());
    // Guards against a test that passes because a kind of field never occurred; it is read after
    // the loop.
    std::map<std::string, int> seen;  // the statuses met, and how many maps were incomplete
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [name, says] = lines[i];
        const json& field = doc.at("fields")[i];
        SCOPED_TRACE(name + ": " + says);
        EXPECT_EQ(TextName(field), name);
        const std::string status = field.at("status").get<std::string>();
        ++seen[status];
        if (status == "only_old") {
            EXPECT_EQ(says, "only in OLD (dropped)");
            continue;
        }
        if (status == "only_new") {
            EXPECT_EQ(says.rfind("only in NEW, holding ", 0), 0U);
            std::vector<std::uint64_t> counts;
            for (const json& value : field.at("values")) counts.push_back(value.at("records").get<std::uint64_t>());
            const auto other = field.at("other_values").get<std::uint64_t>();
            // The text names the remaining records last, and only if there are some. A zero is
            // therefore left out here too, or the two lists would differ in length.
            if (other != 0) counts.push_back(other);
            EXPECT_EQ(RecordCounts(says), counts);
            EXPECT_EQ(says.find(", other values in ") != std::string::npos, other != 0);
            continue;
        }
        const auto changed = field.at("changed").get<std::uint64_t>();
        if (status == "same") {
            EXPECT_EQ(changed, 0U);
            EXPECT_EQ(says.rfind("same in all " + std::to_string(Count) + " records", 0), 0U);
            continue;
        }
        ASSERT_EQ(status, "changed");
        // Singular for exactly one record: "changed in 1 record", otherwise "records".
        EXPECT_EQ(says.rfind("changed in " + std::to_string(changed) + (changed == 1 ? " record" : " records"), 0), 0U);
        if (field.contains("map")) {
            const std::size_t map = says.find(", map as used: ");
            ASSERT_NE(map, std::string::npos);
            // The same pairs; the document's sorted by old value, then new,
            // the text's in the order they were seen.
            std::vector<std::tuple<int, int, int>> pairs;
            for (const json& pair : field.at("map")) {
                pairs.emplace_back(pair.at("old").get<int>(), pair.at("new").get<int>(), pair.at("records").get<int>());
            }
            EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end())) << field.at("map");
            const bool complete = field.at("map_complete").get<bool>();
            if (!complete) ++seen["incomplete map"];
            // 15 is the length of ", map as used: ", so the list starts directly at its first
            // pair.
            std::string listed = says.substr(map + 15);
            if (!complete) {
                // 17 is the length of ", and other pairs". The size is checked first because the
                // subtraction below would wrap around on a shorter text. The ending is then cut
                // off so that only pairs remain.
                ASSERT_GE(listed.size(), 17U);
                EXPECT_EQ(listed.substr(listed.size() - 17), ", and other pairs");
                listed.resize(listed.size() - 17);
            }
            std::vector<std::tuple<int, int, int>> inText;
            // Matches one entry like "-56 -> 3 (2 records)" with the separator after it, or the
            // end of the list after the last one.
            const std::regex pair("(-?[0-9]+) -> (-?[0-9]+) \\(([0-9]+) records?\\)(, |$)");
            std::size_t covered = 0;
            for (auto it = std::sregex_iterator(listed.begin(), listed.end(), pair); it != std::sregex_iterator(); ++it) {
                inText.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]));
                covered += static_cast<std::size_t>((*it)[0].length());
            }
            // The iterator skips text that does not match. Adding up the matched lengths and
            // comparing with the whole shows that nothing lies between the pairs.
            EXPECT_EQ(covered, listed.size()) << listed;
            // The text gives the pairs in the order they were met, the document sorted, so the
            // text's list is sorted before comparing.
            std::sort(inText.begin(), inText.end());
            EXPECT_EQ(inText, pairs);
            continue;
        }
        EXPECT_EQ(says.find("map as used"), std::string::npos);
        std::vector<std::uint64_t> records;
        for (const json& example : field.at("examples")) records.push_back(example.at("record").get<std::uint64_t>());
        std::vector<std::uint64_t> named;
        // Takes the number of each example, which follows ": " at the start of the list or "; "
        // later on. The blank at the end keeps it to whole numbers.
        const std::regex record("(?:: |; )record ([0-9]+) ");
        for (auto it = std::sregex_iterator(says.begin(), says.end(), record); it != std::sregex_iterator(); ++it) {
            named.push_back(std::stoull((*it)[1]));
        }
        EXPECT_EQ(named, records);
        // The text ends in "; ..." exactly when more records changed than there are examples. With
        // as many changes as examples the dots must be missing.
        EXPECT_EQ(says.size() >= 5 && says.substr(says.size() - 5) == "; ...", changed > records.size());
    }
    // Every status is met, and exactly the one map is incomplete.
    for (const char* status : {"only_old", "only_new", "same", "changed"}) EXPECT_GT(seen[status], 0) << status;
    // The field overwritten above and no other. A second one would mean that the limit hits
    // ordinary conversions of this sample.
    EXPECT_EQ(seen["incomplete map"], 1);

    // One record.
    options.Arguments = {"--diff", "--layout", layoutName, "--record", "5", "PLAYERS.OLD", FileName};
    const ChildResult oneText = RunChild(BinDirectory() / "plyview", options);
    options.Arguments.insert(options.Arguments.begin() + 1, "--json");
    const ChildResult oneJson = RunChild(BinDirectory() / "plyview", options);
    ASSERT_EQ(oneText.Status, 0) << oneText.Errors;
    ASSERT_EQ(oneJson.Status, 0) << oneJson.Errors;
    const json one = json::parse(oneJson.Output);
    EXPECT_EQ(one.at("record"), 5);
    ASSERT_EQ(Lines(oneText.Output).at(2), "record 5:");
    const auto differences = FieldLines(oneText.Output, 3);
    ASSERT_EQ(differences.size(), one.at("differences").size());
    std::set<std::string> sides;
    for (std::size_t i = 0; i < differences.size(); ++i) {
        const auto& [name, says] = differences[i];
        const json& field = one.at("differences")[i];
        SCOPED_TRACE(name + ": " + says);
        EXPECT_EQ(TextName(field), name);
        const std::string status = field.at("status").get<std::string>();
        sides.insert(status);
        // The value of a side is present only if the field exists there, so a changed field has
        // both and the others have one.
        EXPECT_EQ(field.contains("old"), status != "only_new");
        EXPECT_EQ(field.contains("new"), status != "only_old");
        // Numbers are written alike in both forms.
        if (status == "only_old") {
            EXPECT_EQ(says.rfind("only in OLD, ", 0), 0U);
            // Only numbers can be compared directly. Texts and byte tables are written differently
            // in the two forms.
            if (field.at("old").is_number()) {
                // 13 is the length of "only in OLD, " and likewise of "only in NEW, ", so what
                // follows is the value.
                EXPECT_EQ(says.substr(13), field.at("old").dump());
            }
        } else if (status == "only_new") {
            EXPECT_EQ(says.rfind("only in NEW, ", 0), 0U);
            if (field.at("new").is_number()) {
                EXPECT_EQ(says.substr(13), field.at("new").dump());
            }
        } else {
            ASSERT_EQ(status, "changed");
            EXPECT_EQ(says.rfind("only in ", 0), std::string::npos);
            const json& oldValue = field.at("old");
            const json& newValue = field.at("new");
            if (oldValue.is_number() && newValue.is_number()) {
                EXPECT_EQ(says, oldValue.dump() + " -> " + newValue.dump());
            }
        }
    }
    // "same" must not appear for a single record, and the three others must each have been met, so
    // no branch above went unused.
    EXPECT_EQ(sides, (std::set<std::string>{"only_old", "only_new", "changed"}));
}

// Each TEST_P above runs with 'A' and with 'B'; the letter selects the conversion program and the
// expected layout.
INSTANTIATE_TEST_SUITE_P(BothLayouts, Diff, ::testing::Values('A', 'B'));

TEST_F(Viewer, DiffRefusesFilesThatAreNoConversionOfEachOther) {
    Bytes three;
    for (int i = 0; i < 3; ++i) Append(three, *SampleRecord(i));
    dir.WriteFile("OLD.QZT", three);
    // The first two of the three records, cut at a record boundary, so the file is valid by itself
    // and only the counts differ.
    dir.WriteFile("NEW.QZT", Bytes(three.begin(), three.begin() + 2 * RecordSize));
    // A copy of OLD is still in the source layout, so it has the right number of records but not
    // the signature of a conversion.
    dir.WriteFile("SAME.QZT", three);
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string Says;
    };
    // The first two rows fail on what the files hold and end with 1. The others are wrong command
    // lines and end with 64, although the files they name exist.
    const Case cases[] = {
        {{"--diff", "OLD.QZT", "NEW.QZT"}, 1, "NEW.QZT holds 2 records and OLD.QZT 3 records"},
        {{"--diff", "OLD.QZT", "SAME.QZT"}, 1, "does not carry the signature of layout A or B"},
        {{"--diff", "OLD.QZT"}, 64, "--diff compares two files"},
        {{"--diff", "--layout", "source", "OLD.QZT", "SAME.QZT"}, 64, "--diff reads NEW in layout a or b"},
        {{"--diff", "--record", "0-1", "OLD.QZT", "SAME.QZT"}, 64, "one record, not a range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        const ChildResult r = Run(c.Arguments);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_NE(r.Errors.find(c.Says), std::string::npos) << r.Errors;
        EXPECT_EQ(r.Output, "");
    }
    // Named, the layout is taken as given.
    const ChildResult named = Run({"--diff", "--layout", "b", "OLD.QZT", "SAME.QZT"});
    EXPECT_EQ(named.Status, 0) << named.Errors;
    EXPECT_TRUE(HasLine(named.Output, "NEW SAME.QZT: layout B, 3 records"));
}

TEST_F(Viewer, OffsetsAreEachFieldsByteInTheFile) {
    Bytes file;
    for (int i = 0; i < 2; ++i) Append(file, *SampleRecord(i));
    dir.WriteFile(FileName, file);
    using records::SourceEntry1;
    using records::SourceEntry2;
    const struct {
        // Includes " = ", so the name has to match up to its end and a longer field name does not
        // count.
        std::string Name;
        // Counted from the start of a record. Indexes start at 1, so entry n adds (n - 1) sizes:
        // FirstTable[5] adds four entries, item 60 adds 59 * 5 bytes, and Texts0[3] adds 2 * 86.
        std::size_t Offset;
    } fields[] = {
        {"RecordIndex = ", 0},
        {"Value19 = ", offsetof(records::RecordTop, Value19)},
        {"Bytes98[1..5] = ", offsetof(records::RecordTop, Bytes98)},
        {"Blocks108[3] = ", offsetof(records::RecordTop, Blocks108) + 2 * 15},
        {"FirstTable[5].Value513 = ", offsetof(SourcePlayerRecord, FirstTable) + 4 * sizeof(SourceEntry1) + offsetof(SourceEntry1, Value513)},
        {"FirstTable[2].Items128[60].ItemByte4 = ",
         offsetof(SourcePlayerRecord, FirstTable) + sizeof(SourceEntry1) + offsetof(records::FirstEntryHead, Items128) + 59 * 5 + 4},
        {"SecondTable[2].Code471 = ", offsetof(SourcePlayerRecord, SecondTable) + sizeof(SourceEntry2) + offsetof(SourceEntry2, Code471)},
        {"SecondTable[4].Texts0[3] = ", offsetof(SourcePlayerRecord, SecondTable) + 3 * sizeof(SourceEntry2) + 2 * 86},
        {"LastTable[1..15] = ", offsetof(SourcePlayerRecord, LastTable)},
    };
    // Record 1 and not 0, so the offsets must include the record before it. A viewer that counted
    // from the start of each record would fail.
    const ChildResult r = Run({"--offsets", "--record", "1", FileName});
    ASSERT_EQ(r.Status, 0) << r.Errors;
    for (const auto& f : fields) {
        // RecordIndex at offset 0 of record 1 gives "byte 18688: RecordIndex = ".
        const std::string prefix = "byte " + std::to_string(RecordSize + f.Offset) + ": " + f.Name;
        // The newline in front ties the match to the start of a line. It works for the first field
        // as well, since the header line precedes it.
        EXPECT_NE(r.Output.find("\n" + prefix), std::string::npos) << prefix;
    }
    // Every field line has its offset, and they rise through the record.
    long long last = -1;
    for (const std::string& line : Lines(r.Output)) {
        if (line.rfind("# record", 0) == 0) continue;
        ASSERT_EQ(line.rfind("byte ", 0), 0U) << line.substr(0, 80);
        // stoll stops at the colon after the number.
        const long long at = std::stoll(line.substr(5));
        // Strictly rising: two lines with the same offset or a field out of order fails.
        EXPECT_GT(at, last) << line.substr(0, 80);
        last = at;
    }
}

TEST_F(Viewer, ARangeOfRecords) {
    Bytes file;
    for (int i = 0; i < 4; ++i) Append(file, *SampleRecord(i));
    dir.WriteFile(FileName, file);
    // Both ends of the range are included, so 1-2 shows two records.
    const ChildResult r = Run({"--json", "--record", "1-2", FileName});
    ASSERT_EQ(r.Status, 0) << r.Errors;
    const auto objects = JsonLines(r.Output);
    ASSERT_EQ(objects.size(), 2U);
    EXPECT_EQ(objects[0].at("record"), 1);
    EXPECT_EQ(objects[1].at("record"), 2);
    const ChildResult text = Run({"--record", "2-3", FileName});
    ASSERT_EQ(text.Status, 0) << text.Errors;
    EXPECT_EQ(text.Output.rfind("# record 2\n", 0), 0U);
    EXPECT_TRUE(HasLine(text.Output, "# record 3"));
    // Four records are numbered 0 to 3, so 2-4 goes one too far. The range is refused as a whole:
    // records 2 and 3 exist but are not shown.
    const ChildResult past = Run({"--record", "2-4", FileName});
    EXPECT_EQ(past.Status, 1);
    EXPECT_NE(past.Errors.find("records 2-4 reach past the end of PLAYERS.QZT, which holds 4 whole records"),
              std::string::npos)
        << past.Errors;
    EXPECT_EQ(past.Output, "");
    const ChildResult backwards = Run({"--record", "3-1", FileName});
    // A range that runs backwards is wrong whatever the file holds, hence 64; a range past the end
    // depends on the file and gives 1.
    EXPECT_EQ(backwards.Status, 64);
    EXPECT_NE(backwards.Errors.find("ends before it starts"), std::string::npos) << backwards.Errors;
}

// Every member name of every JSON document kind, from real runs, is
// documented in the manual's "JSON documents" section (as `name`, or the
// last part of `list[].name`).
void CollectKeys(const json& value, std::set<std::string>& keys) {
    // Walks a document of any depth. An array adds no name of its own, but the objects in it do;
    // numbers, texts and null end the descent.
    if (value.is_array()) {
        for (const json& item : value) CollectKeys(item, keys);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& item : value.items()) {
        // Tables' declared indexes are keys of numbers.
        if (item.key().find_first_not_of("0123456789") != std::string::npos) keys.insert(item.key());
        CollectKeys(item.value(), keys);
    }
}

TEST_F(Viewer, TheManualDocumentsEveryMemberOfEveryJsonDocument) {
    std::ifstream in(std::string(PLYCONV_SOURCE_DIR) + "/docs/manual.md");
    std::string section;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // A heading of the second level switches the section on or off. Deeper headings start with
        // "###" and do not match "## ", so subsections stay part of it.
        if (line.rfind("## ", 0) == 0) inSection = line == "## JSON documents";
        if (inSection) section += line + "\n";
    }
    // Without this, a renamed heading would show up only as a long list of undocumented names.
    ASSERT_FALSE(section.empty());

    Bytes file;
    for (int i = 0; i < 4; ++i) Append(file, *SampleRecord(i, 43));
    auto bad = SampleRecord(1, 43);
    bad->SecondTable[2].Code471 = 7;
    Bytes withBad = file;
    // Replaces record 1 in a copy. The first check below runs on this copy, and the unchanged file
    // is used for the conversion.
    std::memcpy(withBad.data() + RecordSize, bad.get(), RecordSize);
    // Collects over all runs below. The manual is compared once at the end.
    std::set<std::string> keys;
    // Runs one program and adds the names of the documents it writes, one per line, to keys. The
    // path becomes the child's Path, which the runs below vary.
    const auto run = [&](const char* program, std::vector<std::string> arguments, const std::string& path) {
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Path = path;
        options.Arguments = std::move(arguments);
        const ChildResult r = RunChild(BinDirectory() / program, options);
        std::istringstream lines(r.Output);
        std::size_t documents = 0;
        for (std::string line; std::getline(lines, line);) {
            const json doc = json::parse(line);
            // A whole record would add its field names, which belong to the layout and not to the
            // document format. Only the five head members are taken from it. With --fields there
            // is no RecordIndex in this test, so that document is walked in full.
            if (std::string(program) == "plyview" && doc.contains("RecordIndex")) {
                // A whole record: its head; the fields are the layout's own names.
                for (const char* head : {"format", "tool", "version", "record", "layout"}) {
                    if (doc.contains(head)) keys.insert(head);
                }
            } else {
                CollectKeys(doc, keys);
            }
            ++documents;
        }
        // A run that wrote nothing would add no names and leave the test passing with less
        // covered.
        EXPECT_GT(documents, 0U) << program << " wrote no document: " << r.Errors;
    };
    const std::string bin = BinDirectory().string();
    fs::create_directories(dir.Path() / "empty");
    dir.WriteFile(FileName, withBad);
    run("plyconva", {"--check", "--json"}, bin);
    dir.WriteFile(FileName, file);
    // Present only for the next check, so that its report is made with this file in the directory.
    // It is removed again before the conversion.
    dir.WriteFile("PLAYERS.BAK", Bytes(100, 0));
    run("plyconva", {"--check", "--json"}, (dir.Path() / "empty").string());
    fs::remove(dir.Path() / "PLAYERS.BAK");
    run("plyview", {"--json", "--record", "0", FileName}, bin);
    run("plyview", {"--json", "--fields", "Value19,Bytes98[*]", FileName}, bin);
    ChildOptions convert;
    convert.WorkingDirectory = dir.Path();
    convert.Path = bin;
    convert.Arguments = {"--keep-original"};
    // Has to come before the --diff runs, because it creates PLAYERS.OLD and turns PLAYERS.QZT
    // into layout B.
    ASSERT_EQ(RunChild(BinDirectory() / "plyconvb", convert).Status, 0);
    run("plyconvb", {"--check", "--json", "--force"}, bin);
    run("plyview", {"--diff", "--json", "PLAYERS.OLD", FileName}, bin);
    run("plyview", {"--diff", "--json", "--record", "1", "PLAYERS.OLD", FileName}, bin);
    // Members only some states bring: each must be among those met.
    for (const char* expected : {"format", "ok", "checked", "bytes_free", "path", "map", "new_field", "values",
                                 "differences", "Value19", "Bytes98[1]"}) {
        EXPECT_TRUE(keys.count(expected)) << expected;
    }
    for (const std::string& key : keys) {
        // The fields --fields picked are the layout's names, documented as such.
        if (key == "Value19" || key.rfind("Bytes98[", 0) == 0) continue;
        // As `key`, or as the last part of a path, `findings[].key`.
        const bool named = section.find("`" + key + "`") != std::string::npos ||
                           section.find("[]." + key + "`") != std::string::npos;
        EXPECT_TRUE(named) << key << " is not in the manual's JSON section";
    }
}

}  // namespace
