// What the programs write, byte for byte: every JSON document form
// (plyview's records and fields, both --diff forms, --check --json clean,
// with findings, refused and with an interpreter on an odd path) and
// plyview's text forms, on files with texts of every code page byte and
// names of bytes that are not UTF-8 or are control characters, each run's
// status, standard output and standard error held against a pinned SHA-256.
// What differs from machine to machine (the version, the directories, the
// bytes free) is put in fixed words first. Every JSON document is also
// parsed as JSON.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "host/bounded_text.h"
#include "records/source_record.h"
#include "scratch_dir.h"
#include "sha256.h"
#include "tool_runs.h"
#include "undo/undo_file.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;
using testing_support::Sha256Hex;

// A name of a byte that is not UTF-8, an escape sequence, a bell, a quote and a tab.
const std::string OddName = "\xff\x1b]0;\a\"\t.OLD";
// The same with a newline, for what plyedit does not take.
const std::string OddNameLine = "\xff\x1b]0;\a\n\"\t.OLD";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "a-a" into "aa-aa" and ends. An empty search text would
// match at every position, so it is turned away first.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Two lower-case digits a byte, high half first, so byte 0xFF gives "ff". The casts matter where
// char is signed: 0xFF would be -1 there, and the shift would give an index outside Digits.
std::string Hex(const std::string& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += Digits[static_cast<unsigned char>(c) >> 4];
        hex += Digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// Each number between before and after becomes N.
void ReplaceNumbers(std::string& text, const std::string& before, const std::string& after) {
    // The search is for one side only: before if it is given, and then after is not looked at. A
    // caller that wants the number in front of a text passes an empty before.
    const std::string key = before.empty() ? after : before;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // With before given, the digits are read forward from its end. Without it, start is where
        // after begins and the digits are read backward: in " 123 are free" the key is at 4, start
        // moves to 1, and the result is " N are free".
        std::size_t start = at + before.size();
        std::size_t end = start;
        if (before.empty()) {
            while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
        } else {
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        }
        // No digits beside the key, so there is nothing to replace. This also passes over a key
        // that is found a second time once its number has become N.
        if (start == end) continue;
        text.replace(start, end - start, "N");
        // The text may have become shorter, so the search goes on from the replaced number; the
        // old position could lie behind the next match.
        at = start;
    }
}

// Sample records whose texts hold every byte of the code page, the quote
// and the backslash among them, and whose first record is out of range
// when asked.
Bytes PlayerFile(bool outOfRange) {
    // The seed is fixed because the pinned digests depend on each byte of these records.
    auto sources = SampleRecords(3, 23);
    // The three texts take 60 bytes each: 0x00 to 0x3B in the first record, 0x7F to 0xBA in the
    // second and 0xC4 to 0xFF in the third.
    for (std::size_t i = 0; i < 60; ++i) {
        sources[0].Top.Text21.Chars[i] = static_cast<std::uint8_t>(i);
        sources[1].Top.Text21.Chars[i] = static_cast<std::uint8_t>(0x7F + i);
        sources[2].Top.Text21.Chars[i] = static_cast<std::uint8_t>(0xC4 + i % 60);
    }
    // The lengths are set to match, so that all 60 characters count as text and not as leftovers
    // behind a shorter one.
    sources[0].Top.Text21.Length = 60;
    sources[1].Top.Text21.Length = 60;
    sources[2].Top.Text21.Length = 60;
    // Both characters have to be escaped inside a JSON string.
    sources[1].Top.Text6.Chars[0] = '"';
    sources[1].Top.Text6.Chars[1] = '\\';
    // The value goes into the last of the three records, so a check must read that far to find it.
    if (outOfRange) sources[2].SecondTable[2].Code471 = 9;
    return StoredBytes(sources);
}

// One type for both sides: Run collects what was measured, and ExpectPins takes the expected list
// in the same form.
struct Pin {
    std::string What;
    std::string Digest;
};

// A test calls Run once for each output and ExpectPins once at the end. Run compares no digests
// itself, so one test run shows every digest that differs. Googletest builds a new fixture for
// each test, so directories and lists start out empty.
class OutputPins : public ::testing::Test {
protected:
    ScratchDir dir;
    // Holds what a test puts on the child's path in place of the build directory. It is kept apart
    // from dir so that the directory the programs work in does not change with it.
    ScratchDir bin;
    std::vector<Pin> pins;
    std::vector<std::string> transcripts;  // to show where a digest differs

    // Runs the program in the directory and notes the digest of what it wrote.
    void Run(const std::string& what, const char* program, const std::vector<std::string>& arguments, bool json,
             const std::string& path = "") {
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        // This sets only the path the child sees. The program itself is started from the build
        // directory in any case, so a test can hide the interpreter without hiding the tool.
        options.Path = path.empty() ? BinDirectory().string() : path;
        options.Arguments = arguments;
        const ChildResult r = RunChild(BinDirectory() / program, options);
        if (json) {
            // Every document is one line: plyview's records one per line, the others one in all.
            EXPECT_TRUE(!r.Output.empty() && r.Output.back() == '\n') << what;
            // Cuts the output at each newline and parses the pieces one by one. A last piece
            // without a newline would not be parsed, which is why the check above asks for one at
            // the end.
            std::size_t start = 0;
            for (std::size_t end = r.Output.find('\n'); end != std::string::npos; end = r.Output.find('\n', start)) {
                const std::string line = r.Output.substr(start, end - start);
                EXPECT_TRUE(nlohmann::json::accept(line)) << what << ": " << line.substr(0, 200);
                start = end + 1;
            }
        }
        // Status and both streams go into one digest, with a separator between the streams, so a
        // message that moves from one stream to the other changes it.
        std::string transcript = "status " + std::to_string(r.Status) + "\n" + r.Output + "\n--\n" + r.Errors;
        // The match includes the member name and the quotes, so the same digits elsewhere in the
        // output stay as they are.
        ReplaceAll(transcript, "\"version\":\"" PLYCONV_VERSION "\"", "\"version\":\"VERSION\"");
        ReplaceAll(transcript, Hex(bin.Path().string()), "BINHEX");  // in a name's "_hex" member
        ReplaceAll(transcript, bin.Path().string(), "BIN");
        ReplaceAll(transcript, BinDirectory().string(), "BUILD");
        ReplaceAll(transcript, dir.Path().string(), "DIR");
        // The two forms of the free space: in the text the number stands before the words, in JSON
        // behind the member name.
        ReplaceNumbers(transcript, "", " are free");
        ReplaceNumbers(transcript, "\"bytes_free\":", "");
        // The digest is taken after all replacements, so changing one of them, or adding one that
        // matches, changes the pins. Both lists grow together, which lets ExpectPins show
        // transcripts[i] for pins[i].
        pins.push_back({what, Sha256Hex(Bytes(transcript.begin(), transcript.end()))});
        transcripts.push_back(transcript);
    }

    void ExpectPins(const std::vector<Pin>& expected) {
        // ASSERT, because the loop indexes both lists by the same number and must not run when
        // their lengths differ.
        ASSERT_EQ(pins.size(), expected.size());
        for (std::size_t i = 0; i < pins.size(); ++i) {
            EXPECT_EQ(pins[i].What, expected[i].What);
            // On a difference the message shows the measured digest and the first 600 characters
            // of the transcript, after the replacements.
            EXPECT_EQ(pins[i].Digest, expected[i].Digest) << pins[i].What << ":\n" << transcripts[i].substr(0, 600);
        }
    }
};

TEST_F(OutputPins, PlyviewsRecordsFieldsAndDifferences) {
    dir.WriteFile("PLAYERS.QZT", PlayerFile(false));
    Run("source json", "plyview", {"--json", "PLAYERS.QZT"}, true);
    Run("source text", "plyview", {"PLAYERS.QZT"}, false);
    Run("source offsets", "plyview", {"--offsets", "--record", "1", "PLAYERS.QZT"}, false);
    // ASSERT, because the runs that follow read the converted PLAYERS.QZT and the PLAYERS.OLD that
    // this one leaves.
    ASSERT_EQ(RunTool(Tool::A, dir.Path(), {"--keep-original"}).Status, 0);
    Run("a json", "plyview", {"--json", "PLAYERS.QZT"}, true);
    Run("a text", "plyview", {"--record", "0-1", "PLAYERS.QZT"}, false);
    Run("a fields json", "plyview",
        {"--json", "--fields", "Text21,SecondTable[*].Code471,FirstTable[1].Bytes98[*],FirstTable[2].Bytes98", "PLAYERS.QZT"}, true);
    Run("a fields text", "plyview", {"--fields", "Text21,SecondTable[*].Code471", "PLAYERS.QZT"}, false);
    Run("a diff json", "plyview", {"--diff", "--json", "PLAYERS.OLD", "PLAYERS.QZT"}, true);
    Run("a diff text", "plyview", {"--diff", "PLAYERS.OLD", "PLAYERS.QZT"}, false);
    // A copy and not a rename: PLAYERS.OLD is needed again below as the input for the other tool.
    fs::copy_file(dir.Path() / "PLAYERS.OLD", dir.Path() / OddNameLine);
    Run("a diff record json", "plyview", {"--diff", "--json", "--record", "2", OddNameLine, "PLAYERS.QZT"}, true);
    Run("a diff record text", "plyview", {"--diff", "--record", "2", OddNameLine, "PLAYERS.QZT"}, false);
    Run("odd name json", "plyview", {"--diff", "--json", OddNameLine, "PLAYERS.QZT"}, true);
    Run("source of odd name json", "plyview", {"--json", "--record", "1", OddNameLine}, true);
    // Puts the source file back under its own name, so that the second tool converts the same
    // input as the first. It also clears PLAYERS.OLD away before --keep-original makes a new one.
    fs::remove(dir.Path() / "PLAYERS.QZT");
    fs::rename(dir.Path() / "PLAYERS.OLD", dir.Path() / "PLAYERS.QZT");
    ASSERT_EQ(RunTool(Tool::B, dir.Path(), {"--keep-original"}).Status, 0);
    Run("b json", "plyview", {"--json", "--record", "1", "PLAYERS.QZT"}, true);
    Run("b diff json", "plyview", {"--diff", "--json", "PLAYERS.OLD", "PLAYERS.QZT"}, true);
    // Reads the converted file with the source layout named on the command line, which pins what
    // plyview makes of a file under a layout that is not its own.
    Run("b as source json", "plyview", {"--json", "--layout", "source", "--record", "2", "PLAYERS.QZT"}, true);
    // Compared by position, so the entries must stand in the order of the Run calls above; a new
    // Run needs its entry at the same place.
    ExpectPins({
        {"source json", "42d657f45fa5c78aa773befbfd9b84c669fd015f34269824f3f49bcc2a90cb00"},
        {"source text", "415e5b2d148b06f9fea55eb4aa0b4213c1856eff316f67c79d57cce756aa3b1b"},
        {"source offsets", "63c1437ef1deec74b4db6ac925ded4e4044f4b4829958eb4274db0a276432444"},
        {"a json", "2ef1d0cc522b3a96469f11396951de50e7eb0d0a9354bd2b2275491d3fbf81e3"},
        {"a text", "5debbfd05d76ee9a6c2a73470a179636a51a81a079ea966480caa71e8973e9a3"},
        {"a fields json", "20204c397f0009f5c7b54f8600cfcd64f9834ef31ace3ceda9c5e9b1a8521378"},
        {"a fields text", "f42c788ea84a9e3f99c1a98f9b202c8ac94ffd35f95d4bcea4627925414d5578"},
        {"a diff json", "828703aa5c609d839ee1a88a42cfe103ffc01077d3f8328117a38b9eacabdca6"},
        {"a diff text", "c632f7b900a467ab73daa9edcabe057c57c673d7d31ef63d782b479955a61f9a"},
        {"a diff record json", "8a0b1a57c192def59f995817cdc9b2098b2573f5d2331e554ced93a53b3bfb76"},
        {"a diff record text", "b433ab946b3dec534e6f852baa039c53d9b9e41ed50fe09790113170ce83995f"},
        {"odd name json", "a36b0c28ced4a81e0df8a36522ddefaefd5576f924f7e8adaad6ca4371a40017"},
        {"source of odd name json", "f4f9aa564277326f3500950f7802c9100178cf4c46a0ad40961bdc88d0dd7775"},
        {"b json", "daa5b46cb650d0823b3c400eb606d5e06a88af167543f2c34a1d355f9b149755"},
        {"b diff json", "a37044dc5102716f43c16ec69db41ce5429e189b40b46501734d88434ec9bc13"},
        {"b as source json", "b092ed75c4dd49f34e22a7cf75d8105adf5ec5dca22121d921b29680066c3883"},
    });
}

TEST_F(OutputPins, TheCheckReports) {
    dir.WriteFile("PLAYERS.QZT", PlayerFile(false));
    Run("a clean", "plyconva", {"--check", "--json"}, true);
    // The interpreter is copied into a directory with an odd name, and that directory becomes the
    // whole path. Its name can then reach the report, also in the hexadecimal form that Run
    // replaces with BINHEX.
    fs::create_directory(bin.Path() / OddNameLine);
    fs::copy_file(BinDirectory() / "command.com", bin.Path() / OddNameLine / "command.com");
    Run("b odd interpreter path", "plyconvb", {"--check", "--json"}, true, (bin.Path() / OddNameLine).string());
    // Here the path is the parent directory. The copy of command.com lies one level below it, so a
    // search of the path does not find it.
    Run("a without interpreter", "plyconva", {"--check", "--json"}, true, bin.Path().string());
    dir.WriteFile("PLAYERS.QZT", PlayerFile(true));
    Run("a findings", "plyconva", {"--check", "--json"}, true);
    Run("b findings", "plyconvb", {"--check", "--json"}, true);
    Run("a findings text", "plyconva", {"--check"}, false);
    // The valid file is put back, because the conversion on the next line must succeed for the two
    // runs on a converted file.
    dir.WriteFile("PLAYERS.QZT", PlayerFile(false));
    ASSERT_EQ(RunTool(Tool::A, dir.Path(), {"--keep-original"}).Status, 0);
    Run("b of converted", "plyconvb", {"--check", "--json"}, true);
    Run("a of converted forced", "plyconva", {"--check", "--json", "--force"}, true);
    {
        // WriteUndoFile is given no directory, so the test enters the scratch directory before it
        // writes.
        dir.Enter();
        undo::UndoRecord record;
        // An undo file in this state stands for an edit that began and did not finish, which the
        // last check has to report. The odd name is stored in it so that the report must cope with
        // those bytes.
        record.State = undo::UndoState::Begun;
        record.File = platform::BoundedText<255>(OddName);
        platform::HostErrorCode error = 0;
        platform::FileInfo created;
        ASSERT_TRUE(undo::WriteUndoFile(record, created, error)) << error;
    }
    Run("a unfinished edit", "plyconva", {"--check", "--json"}, true);
    ExpectPins({
        {"a clean", "125aaa5a45be3cfb8cf3c3dd39fcb89d62ffdda974fe9c9e8967e73b5fdf0904"},
        {"b odd interpreter path", "a359c5d6fc4bf713687f7a2e518e719722b84173e1c9b514a4d2d7f71466400b"},
        {"a without interpreter", "c9dc18f43ac04572dbfa7b73987cdb2443bee14fe8a0df409968626e7fd38054"},
        {"a findings", "a9ad8664f922d79bbab459ca601275260ddfe6839e45c4a1d94b11be8a0d5852"},
        {"b findings", "6f77709c4b134319ff9e7a278eeb646fb86660a5a08a654072f55800d75e1c5c"},
        {"a findings text", "eb3aafb1b752c1fe91d777803347482cc17e2c2ee38eea5f89c0229ed6dfc678"},
        {"b of converted", "db19b4222a919585b11f31f248af1f7f41f86a25282fe2e8db0426685a34ef29"},
        {"a of converted forced", "35d54cec5b398f5a5ed6be52c3c7ec7e0bf7ba25032e37a6551820df3f6e4493"},
        {"a unfinished edit", "58799de3443f16570607f3a853dfa1ef48618f12925e4626806502803d901403"},
    });
}

}  // namespace
