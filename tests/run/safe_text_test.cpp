// Text that cannot break a terminal, a document or a shell, on the real
// programs: file names of any bytes (not UTF-8, ESC, newline, a quote, C1
// controls) in every JSON document parse as JSON and name the file (its
// bytes in hex beside a name that is not UTF-8), and on a terminal or in a
// message show no raw control byte; the mend command --check prints is one
// shell command line that zsh's and bash's failglob take as it is, which a
// planted file cannot change.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "host/bounded_text.h"
#include "records/source_record.h"
#include "scratch_dir.h"
#include "tool_runs.h"
#include "undo/undo_file.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using nlohmann::json;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;

// A name, what its JSON string reads back as, its bytes in hex when the
// name is not UTF-8 (else empty), and how a terminal line shows it.
struct Name {
    std::string Raw;
    std::string Json;
    std::string Hex;
    std::string Shown;
};

const std::vector<Name> Names = {
    {"\xff.OLD", "\xEF\xBF\xBD.OLD", "ff2e4f4c44", "\\377.OLD"},
    {"\x1b[2J.OLD", "\x1b[2J.OLD", "", "\\033[2J.OLD"},
    {"a\nb.OLD", "a\nb.OLD", "", "a\\nb.OLD"},
    {"a\"b.OLD", "a\"b.OLD", "", "a\"b.OLD"},
    {"\xc3\xa9t\xc3\xa9.OLD", "\xc3\xa9t\xc3\xa9.OLD", "", "\xc3\xa9t\xc3\xa9.OLD"},  // UTF-8 stays as it is
    {"\xc0\xaf.OLD", "\xEF\xBF\xBD\xEF\xBF\xBD.OLD", "c0af2e4f4c44", "\\300\\257.OLD"},  // an overlong '/'
    {"\xc2\x9b" "31m.OLD", "\xc2\x9b" "31m.OLD", "", "\\302\\23331m.OLD"},              // C1 CSI, in UTF-8
    {"\xff\x1b]0;\a\n\"\t.OLD", "\xEF\xBF\xBD\x1b]0;\a\n\"\t.OLD", "ff1b5d303b070a22092e4f4c44",
     "\\377\\033]0;\\a\\n\"\\t.OLD"},
};

// Every byte printable ASCII, lines ended by LF.
void ExpectPlainText(const std::string& text, const std::string& what) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c >= 0x20 && c < 0x7f)) continue;
        ADD_FAILURE() << what << ": byte " << static_cast<int>(c) << " at " << i << " of\n" << text;
        return;
    }
}

ChildResult RunProgram(const fs::path& directory, const char* program, std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = directory;
    options.Path = BinDirectory().string();
    options.Arguments = std::move(arguments);
    return RunChild(BinDirectory() / program, options);
}

// A converted PLAYERS.QZT with its original beside it.
void Convert(const ScratchDir& dir) {
    dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(3)));
    ASSERT_EQ(RunTool(Tool::A, dir.Path(), {"--keep-original"}).Status, 0);
}

TEST(SafeText, PlyviewDiffNamesAnyFileInJsonAndOnTheTerminal) {
    ScratchDir dir;
    Convert(dir);
    for (const Name& n : Names) {
        SCOPED_TRACE(n.Shown);
        fs::copy_file(dir.Path() / "PLAYERS.OLD", dir.Path() / n.Raw);
        for (const bool oneRecord : {false, true}) {
            std::vector<std::string> arguments = {"--diff", "--json", n.Raw, "PLAYERS.QZT"};
            if (oneRecord) arguments.insert(arguments.begin(), {"--record", "1"});
            const ChildResult r = RunProgram(dir.Path(), "plyview", arguments);
            ASSERT_EQ(r.Status, 0) << r.Errors;
            ASSERT_TRUE(json::accept(r.Output)) << r.Output.substr(0, 200);
            const json doc = json::parse(r.Output);
            EXPECT_EQ(doc.at("old").at("file").get<std::string>(), n.Json);
            if (n.Hex.empty()) {
                EXPECT_FALSE(doc.at("old").contains("file_hex"));
            } else {
                EXPECT_EQ(doc.at("old").at("file_hex").get<std::string>(), n.Hex);
            }
            EXPECT_EQ(doc.at("new").at("file"), "PLAYERS.QZT");
            EXPECT_FALSE(doc.at("new").contains("file_hex"));
        }
        const ChildResult text = RunProgram(dir.Path(), "plyview", {"--diff", n.Raw, "PLAYERS.QZT"});
        ASSERT_EQ(text.Status, 0) << text.Errors;
        const std::string header = text.Output.substr(0, text.Output.find("\nNEW ") + 1);
        EXPECT_EQ(header, "OLD " + n.Shown + ": the source layout, 3 records\n");
        if (n.Raw.find('\xc3') == std::string::npos) ExpectPlainText(header, "the header");
        fs::remove(dir.Path() / n.Raw);
    }
}

TEST(SafeText, ErrorLinesShowNamesEscaped) {
    ScratchDir dir;
    Convert(dir);
    for (const Name& n : Names) {
        if (n.Raw.find('\xc3') != std::string::npos) continue;  // printable: shown as it is
        SCOPED_TRACE(n.Shown);
        struct Case {
            const char* Program;
            std::vector<std::string> Arguments;
            bool Partial;  // the file exists, holding a partial record
            int Status;
            std::string Line;  // on standard error (command.com: on standard output)
            bool Converted = false;  // the file exists, a copy of the converted PLAYERS.QZT
        };
        const Case cases[] = {
            {"plyview", {n.Raw}, false, 1, "plyview: cannot open " + n.Shown + ": No such file or directory\n"},
            {"plyview", {n.Raw}, true, 1, "plyview: " + n.Shown + " is 100 bytes, not a whole number of 18688-byte "
                                          "records; the last 100 bytes are not shown\n"},
            {"plyview", {n.Raw}, false, 0, "plyview: " + n.Shown + ": layout A (what plyconva writes)", true},
            {"plyview", {"--diff", n.Raw, "PLAYERS.QZT"}, false, 1,
             "plyview: cannot open " + n.Shown + ": No such file or directory\n"},
            {"plyview", {"--layout", n.Raw, "PLAYERS.OLD"}, false, 64, "plyview: unknown layout '" + n.Shown + "'\n"},
            {"plyview", {"--" + n.Raw}, false, 64, "plyview: unknown option '--" + n.Shown + "'\n"},
            {"plyedit", {"--record", "1", "--set", "Value19=1", n.Raw}, false,
             n.Raw.find('\n') == std::string::npos ? 1 : 64,
             n.Raw.find('\n') == std::string::npos ? "plyedit: cannot open " + n.Shown + " (DOS error 2)\n"
                                                   : "plyedit: '" + n.Shown + "' does not name a file\n"},
            {"plyedit", {"--record", "1", "--set", n.Raw + "=1", "PLAYERS.OLD"}, false, 64,
             "plyedit: no field " + n.Shown + " in the source layout; the nearest names are "},
            {"plyedit", {"--record", n.Raw, "--set", "Value19=1", "PLAYERS.OLD"}, false, 64,
             "plyedit: record number '" + n.Shown + "' is not a number\n"},
            {"plyconva", {n.Raw}, false, 64, "plyconva: unexpected argument '" + n.Shown + "'\n"},
            {"make-players", {"no/such/" + n.Raw, "1"}, false, 1,
             "make-players: cannot create no/such/" + n.Shown + ": No such file or directory\n"},
            {"command.com", {"/c", "del", n.Raw}, false, n.Raw.find('\t') == std::string::npos ? 1 : 2,
             n.Raw.find('\t') == std::string::npos ? "del " + n.Shown + ": file not found\n" : "Usage: command.com"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Program + std::string(" ") + c.Arguments.front());
            if (c.Partial) dir.WriteFile(n.Raw, Bytes(100, 0x41));
            if (c.Converted) fs::copy_file(dir.Path() / "PLAYERS.QZT", dir.Path() / n.Raw);
            const ChildResult r = RunProgram(dir.Path(), c.Program, c.Arguments);
            EXPECT_EQ(r.Status, c.Status) << r.Errors;
            const std::string& said = std::string(c.Program) == "command.com" ? r.Output : r.Errors;
            EXPECT_NE(said.find(c.Line), std::string::npos) << c.Line << "\n" << said;
            ExpectPlainText(r.Errors, "standard error");
            ExpectPlainText(r.Output, "standard output");
            if (c.Partial || c.Converted) fs::remove(dir.Path() / n.Raw);
        }
    }
}

TEST(SafeText, PlyeditsLinesShowTheNameEscaped) {
    for (const Name& n : Names) {
        if (n.Raw.find('\n') != std::string::npos || n.Raw.find('\xc3') != std::string::npos) continue;
        SCOPED_TRACE(n.Shown);
        ScratchDir dir;
        const Bytes original = StoredBytes(SampleRecords(3));
        dir.WriteFile(n.Raw, original);
        const ChildResult edit = RunProgram(dir.Path(), "plyedit", {"--record", "1", "--set", "Value19=4660", n.Raw});
        ASSERT_EQ(edit.Status, 0) << edit.Errors;
        EXPECT_NE(edit.Output.find(n.Shown + ": record 1 written; plyedit --undo " + n.Shown + " puts it back as it was\n"),
                  std::string::npos)
            << edit.Output;
        ExpectPlainText(edit.Output, "the edit's lines");
        const ChildResult undo = RunProgram(dir.Path(), "plyedit", {"--undo", n.Raw});
        ASSERT_EQ(undo.Status, 0) << undo.Errors;
        EXPECT_EQ(undo.Output, n.Shown + ": record 1 put back as it was before the edit\n");
        EXPECT_EQ(dir.ReadFile(n.Raw), original);
    }
}

// An unfinished edit of a file of such a name: the converters' line and
// advice, the JSON report and plyedit's refusal name it safely. (plyedit
// edits no name with a newline, and its undo file holds none.)
TEST(SafeText, AnUnfinishedEditOfAnyNameIsNamedSafely) {
    for (const Name& n : Names) {
        if (n.Raw.find('\xc3') != std::string::npos || n.Raw.find('\n') != std::string::npos) continue;
        SCOPED_TRACE(n.Shown);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(2)));
        {
            dir.Enter();
            undo::UndoRecord record;
            record.State = undo::UndoState::Begun;
            record.File = platform::BoundedText<255>(n.Raw);
            platform::HostErrorCode error = 0;
            platform::FileInfo created;
            ASSERT_TRUE(undo::WriteUndoFile(record, created, error)) << error;
        }
        for (const Tool tool : {Tool::A, Tool::B}) {
            const ChildResult text = RunTool(tool, dir.Path(), {"--check"});
            EXPECT_EQ(text.Status, 77);
            EXPECT_EQ(text.Output, "plyedit-undo.rec: the edit of " + n.Shown + " did not finish\n");
            EXPECT_NE(text.Errors.find("Run plyedit --undo " + n.Shown + " to put back"), std::string::npos) << text.Errors;
            ExpectPlainText(text.Errors, "the advice");
            const ChildResult report = RunTool(tool, dir.Path(), {"--check", "--json"});
            EXPECT_EQ(report.Status, 77);
            ASSERT_TRUE(json::accept(report.Output)) << report.Output;
            EXPECT_EQ(json::parse(report.Output).at("lines"),
                      json::array({"plyedit-undo.rec: the edit of " + n.Shown + " did not finish"}));
        }
        const ChildResult refused = RunProgram(dir.Path(), "plyedit", {"--record", "0", "--set", "Value19=1", "PLAYERS.QZT"});
        EXPECT_EQ(refused.Status, 77);
        EXPECT_NE(refused.Errors.find("the edit of " + n.Shown + " did not finish; nothing was touched. Run plyedit --undo " +
                                      n.Shown + " first\n"),
                  std::string::npos)
            << refused.Errors;
        ExpectPlainText(refused.Errors, "plyedit's refusal");
    }
}

// The interpreter found on PATH, in a directory of any name: --check's
// line shows its path escaped, and its JSON report stays JSON.
TEST(SafeText, TheInterpretersPathIsShownEscaped) {
    for (const Name& n : Names) {
        if (n.Raw.find('\xc3') != std::string::npos) continue;
        SCOPED_TRACE(n.Shown);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(2)));
        ScratchDir bin;
        fs::create_directory(bin.Path() / n.Raw);
        fs::copy_file(BinDirectory() / "command.com", bin.Path() / n.Raw / "command.com");
        const std::string path = (bin.Path() / n.Raw).string();
        const std::string shown = bin.Path().string() + "/" + n.Shown + "/command.com";
        for (const Tool tool : {Tool::A, Tool::B}) {
            const ChildResult text = RunTool(tool, dir.Path(), {"--check"}, path);
            EXPECT_EQ(text.Status, 0) << text.Output;
            EXPECT_NE(text.Output.find("\ncommand.com: " + shown + "\n"), std::string::npos) << text.Output;
            ExpectPlainText(text.Output, "the report");
            const ChildResult report = RunTool(tool, dir.Path(), {"--check", "--json"}, path);
            ASSERT_TRUE(json::accept(report.Output)) << report.Output;
            std::string says;
            const json doc = json::parse(report.Output);
            for (const json& check : doc.at("checks")) {
                if (check.at("check").get<std::string>() == "command.com") says = check.at("says").get<std::string>();
            }
            EXPECT_EQ(says, shown);
        }
    }
}

// The mend command --check prints, in its text and its JSON, run as the
// operator runs it: through bash with failglob (and zsh, where there is
// one), in a directory with files planted whose names its field would match
// as a pattern. It reaches plyedit as the same words, and with a value in
// place of the range it sets the field.
TEST(SafeText, TheMendCommandIsOneCommandLineForTheShell) {
    auto sources = SampleRecords(4);
    sources[3].SecondTable[2].Code471 = 9;
    const Bytes original = StoredBytes(sources);
    const std::size_t byte = 3 * RecordSize + offsetof(records::SourcePlayerRecord, SecondTable) +
                             sizeof(records::SourceEntry2) + offsetof(records::SourceEntry2, Code471);
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", original);
    const ChildResult text = RunTool(Tool::A, dir.Path(), {"--check"});
    ASSERT_EQ(text.Status, 201);
    const std::size_t at = text.Output.find("  plyedit ");
    ASSERT_NE(at, std::string::npos) << text.Output;
    const std::string printed = text.Output.substr(at + 2, text.Output.find('\n', at) - at - 2);
    const ChildResult report = RunTool(Tool::A, dir.Path(), {"--check", "--json"});
    ASSERT_TRUE(json::accept(report.Output)) << report.Output;
    const std::string mend = json::parse(report.Output).at("findings").at(0).at("mend").get<std::string>();
    EXPECT_EQ(mend, printed);

    std::vector<std::vector<std::string>> shells = {{"/bin/bash", "-c"}, {"/bin/bash", "-O", "failglob", "-c"}};
    for (const char* zsh : {"/bin/zsh", "/usr/bin/zsh"}) {
        if (fs::exists(zsh)) shells.push_back({zsh, "-c"});
    }
    const std::string words = "--record\n3\n--set\nSecondTable[2].Code471=0..3\nPLAYERS.QZT\n";
    for (const char* planted : {"", "SecondTable2.Code471=1", "SecondTable2.Code471=0..3"}) {
        if (*planted != '\0') dir.WriteFile(planted, {});
        for (const auto& shell : shells) {
            std::string invoked;
            for (std::size_t i = 0; i < shell.size(); ++i) invoked += (i == 0 ? "" : " ") + shell[i];
            SCOPED_TRACE(invoked + " with " + (*planted ? planted : "nothing") + " planted");
            ChildOptions options;
            options.WorkingDirectory = dir.Path();
            options.Path = BinDirectory().string() + ":/usr/bin:/bin";
            options.Arguments.assign(shell.begin() + 1, shell.end());
            // The words the shell makes of it.
            options.Arguments.push_back("plyedit() { printf '%s\\n' \"$@\"; }; " + printed);
            const ChildResult echoed = RunChild(shell.front(), options);
            EXPECT_EQ(echoed.Status, 0) << echoed.Errors;
            EXPECT_EQ(echoed.Output, words);
            // The command with a value chosen, for real.
            std::string chosen = printed;
            chosen.replace(chosen.find("0..3"), 4, "1");
            options.Arguments.back() = chosen;
            const ChildResult mended = RunChild(shell.front(), options);
            EXPECT_EQ(mended.Status, 0) << mended.Errors;
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT").at(byte), 1);
            dir.WriteFile("PLAYERS.QZT", original);
            fs::remove(dir.Path() / "plyedit-undo.rec");
        }
    }
}

}  // namespace
