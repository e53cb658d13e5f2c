// What an operator types, on the real programs: options that never convert
// by surprise, the dry run whose status is the conversion's, the original
// kept, the install tree, and a long PATH.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "records/source_record.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;


// The suite is value-parameterized on the tool, so each test body runs once for each program and
// GetParam() tells which one. What differs between the two goes through ProgramName and
// ExpectedOutput.
class OperatorOptions : public ::testing::TestWithParam<Tool> {
protected:
    // GoogleTest builds a new fixture object for each test, so this directory starts fresh every
    // time. Tests that loop over several states make a ScratchDir inside the loop instead, since
    // one case's files would otherwise leak into the next.
    ScratchDir dir;
};

// Both a player file and a backup are in place before the snapshot, so a conversion started by
// mistake would show up as a changed directory. The snapshot has to follow the two writes, and it
// is compared again after each command line rather than once at the end, which ties a change to
// the arguments that caused it.
TEST_P(OperatorOptions, HelpVersionAndEveryUsageErrorTouchNoFile) {
    const std::string name = ProgramName(GetParam());
    dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(2)));
    dir.WriteFile("PLAYERS.BAK", Bytes(RecordSize, 7));
    const Snapshot before = Take(dir.Path());
    const std::string usage = "Usage: " + name + " [--check]";
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string OutputHas;  // on standard output ("" when nothing is written there)
        std::string ErrorsHas;  // the line on standard error of a usage error
    };
    // Several rows pin precedence. An unknown option wins even after --help, so the usage text
    // must not be printed before the whole command line has been read. A conflict message names
    // --finish-swap first in whichever order the two options were typed. Option names are
    // case-sensitive, so --Check is unknown.
    const Case cases[] = {
        {{"-h"}, 0, usage, ""},
        {{"--help"}, 0, usage, ""},
        {{"--check", "--help"}, 0, usage, ""},
        {{"--version"}, 0, name + " " + PLYCONV_VERSION + "\n", ""},
        {{"--bogus"}, 64, "", "unknown option '--bogus'"},
        {{"-x"}, 64, "", "unknown option '-x'"},
        {{"PLAYERS.QZT"}, 64, "", "unexpected argument 'PLAYERS.QZT'"},
        {{"--check", "extra"}, 64, "", "unexpected argument 'extra'"},
        {{"--force", "-"}, 64, "", "unexpected argument '-'"},
        {{"--Check"}, 64, "", "unknown option '--Check'"},
        {{"--check=yes"}, 64, "", "option '--check' takes no value"},
        // After "--" every word is an argument, which the tools take none of.
        {{"--", "--check"}, 64, "", "unexpected argument '--check'"},
        {{"--help", "--bogus"}, 64, "", "unknown option '--bogus'"},
        // Known options that cannot go together say so.
        {{"--finish-swap", "--force"}, 64, "", "option '--finish-swap' cannot be used with '--force'"},
        {{"--check", "--finish-swap"}, 64, "", "option '--finish-swap' cannot be used with '--check'"},
        {{"--finish-swap", "--keep-original"}, 64, "", "option '--finish-swap' cannot be used with '--keep-original'"},
    };
    for (const Case& c : cases) {
        // The trace shows at most the first two words and reads Arguments[0] unconditionally, so a
        // row with an empty argument list must not be added to the table.
        SCOPED_TRACE(c.Arguments[0] + (c.Arguments.size() > 1 ? " " + c.Arguments[1] : ""));
        const ChildResult r = RunTool(GetParam(), dir.Path(), c.Arguments);
        EXPECT_EQ(r.Status, c.Status);
        // An empty expectation means the stream must be wholly empty, not that it goes unchecked.
        // Help and version therefore write nothing to standard error, and usage errors write
        // nothing to standard output.
        if (c.OutputHas.empty()) {
            EXPECT_EQ(r.Output, "");
        } else {
            EXPECT_NE(r.Output.find(c.OutputHas), std::string::npos) << r.Output;
        }
        if (c.ErrorsHas.empty()) {
            EXPECT_EQ(r.Errors, "");
        } else {
            // One line that says what is wrong, and where to look.
            EXPECT_EQ(r.Errors.rfind(name + ": " + c.ErrorsHas + "\n", 0), 0U) << r.Errors;
            EXPECT_NE(r.Errors.find("Try '" + name + " --help' for more information."), std::string::npos) << r.Errors;
            // Exactly two newlines: the error line matched at position 0 above, and the hint. Any
            // further diagnostic line would fail here even though both searches succeed.
            EXPECT_EQ(std::count(r.Errors.begin(), r.Errors.end(), '\n'), 2) << r.Errors;
        }
        EXPECT_EQ(Take(dir.Path()), before);
    }
}

// A file for the dry run, and what the directory holds besides it.
struct CheckCase {
    const char* What;
    // Fills a new directory for the case. The lambdas capture the sample records by reference, so
    // they may be called only while the test body that declares those records is running.
    std::function<void(ScratchDir&)> Make;
    // When false, the tool gets a PATH whose one directory is empty, so command.com can't be
    // found.
    bool WithInterpreter;
    int Status;
    std::string Said;  // a line the dry run prints
};

// Each case runs the dry run and then the real conversion in the same directory. This works only
// because the dry run is first shown to have left the directory as it was; otherwise the second
// status would belong to a different starting state.
TEST_P(OperatorOptions, TheDryRunChangesNothingAndEndsAsTheConversionThenDoes) {
    const Tool tool = GetParam();
    const auto sources = SampleRecords(3);
    auto bad = sources;
    // Table indices start at 1 and record indices at 0. With records of 18688 bytes and
    // second-table entries 612 bytes apart, this field lies at 18688 + 3259 + 612 = 22559, the
    // byte the expected line gives; 3259 is the same field's offset in entry 1.
    bad[1].SecondTable[2].Code471 = 7;
    const CheckCase cases[] = {
        {"clean", [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", StoredBytes(sources)); }, true, 0,
         "fields: every field of every record is in range"},
        {"bad code", [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", StoredBytes(bad)); }, true, 201,
         "record 1, SecondTable[2].Code471 = 7 outside 0..3, byte 22559\n"
         "  plyedit --record 1 --set 'SecondTable[2].Code471=0..3' PLAYERS.QZT\n"},
        {"partial record",
         [&](ScratchDir& d) {
             Bytes b = StoredBytes(sources);
             // Three records take 56064 bytes, so the file becomes 56164 bytes long and 100 bytes
             // remain after the last whole record.
             b.resize(b.size() + 100, 1);
             d.WriteFile("PLAYERS.QZT", b);
         },
         true, 1, "it ends in a partial record of 100 bytes"},
        {"missing", [](ScratchDir&) {}, true, 2, "Runtime error 2 at PLAYERS.QZT."},
        // Either converted layout stops either tool before its first record.
        {"converted to layout A", [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", ExpectedOutput(Tool::A, sources)); },
         true, 65, "layout: PLAYERS.QZT is already in layout A"},
        {"converted to layout B", [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", ExpectedOutput(Tool::B, sources)); },
         true, 65, "layout: PLAYERS.QZT is already in layout B"},
        {"no interpreter", [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", StoredBytes(sources)); }, false, 3,
         "command.com: not found on PATH"},
        {"leftover backup",
         [&](ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", StoredBytes(sources));
             // Five records of 18688 bytes make the 93440 bytes in the expected line. That is
             // longer than the three-record player file, which is why the message speaks of
             // shortening the backup as well as overwriting it.
             d.WriteFile("PLAYERS.BAK", Bytes(5 * RecordSize, 9));
         },
         true, 0, "PLAYERS.BAK: there, 93440 bytes: the conversion overwrites and shortens it"},
        {"refused link",
         [&](ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", StoredBytes(sources));
             // The link's target lies outside the scratch directory. Both runs must end with 77 on
             // finding the link, and the dry run has to name it as the cause.
             fs::create_symlink("/etc/hostname", d.Path() / "PLAYERS.BAK");
         },
         true, 77, "PLAYERS.BAK is a symbolic link"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        c.Make(scratch);
        // The empty directory is a sibling of the scratch directory, not a child. Inside it, the
        // directory would be part of the snapshot and of what the tool sees. Its name derives from
        // the scratch name, which keeps it distinct for each case.
        fs::create_directories(scratch.Path() / ".." / (scratch.Path().filename().string() + "-empty"));
        const std::string path =
            c.WithInterpreter ? BinDirectory().string() : (scratch.Path().string() + "-empty");
        // Taken after Make and before the dry run, so the comparison covers the dry run alone. The
        // real run comes after that comparison because it may rewrite the player file.
        const Snapshot before = Take(scratch.Path());
        const ChildResult check = RunTool(tool, scratch.Path(), {"--check"}, path);
        EXPECT_EQ(check.Status, c.Status);
        EXPECT_NE(check.Output.find(c.Said), std::string::npos) << check.Output;
        EXPECT_EQ(Take(scratch.Path()), before) << "the dry run changed the directory";
        const ChildResult real = RunTool(tool, scratch.Path(), {}, path);
        // The real status is compared with the dry run's own status, not with the table, so this
        // is the check that the prediction holds. Together with the earlier comparison it also
        // ties the conversion to the expected number.
        EXPECT_EQ(real.Status, check.Status) << real.Output;
        fs::remove_all(scratch.Path().string() + "-empty");
    }
}

// Files of every odd size: the dry run's predicted status is the status the
// conversion then ends with. Only whole records, one at least, convert; an
// empty file and a partial last record (however few bytes it has) stop the
// run with the fatal read error, and the player file stays as it was.
TEST_P(OperatorOptions, TheDryRunPredictsTheStatusOfAFileOfAnySize) {
    const Tool tool = GetParam();
    const struct Case {
        const char* What;
        // Zero gives a file made of the Partial bytes alone, or an empty file when that is zero
        // too.
        int Whole;
        std::size_t Partial;  // bytes after the whole records
        int Status;
    } cases[] = {
        {"empty", 0, 0, 1},
        {"a partial record alone", 0, 100, 1},
        {"a record but one byte", 0, RecordSize - 1, 1},
        {"one record", 1, 0, 0},
        {"one record and 5 bytes", 1, 5, 1},
        {"one record and a record but one byte", 1, RecordSize - 1, 1},
        {"three records", 3, 0, 0},
        {"three records and 29 bytes", 3, 29, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        Bytes input = StoredBytes(SampleRecords(c.Whole));
        // The filler is appended after the stored records, so whole records keep their offsets.
        // One record and 5 bytes, for instance, makes 18693 bytes, and the expected status is 1
        // although the first record is complete.
        input.insert(input.end(), c.Partial, 0x11);
        scratch.WriteFile("PLAYERS.QZT", input);
        const ChildResult check = RunTool(tool, scratch.Path(), {"--check"});
        EXPECT_EQ(check.Status, c.Status) << check.Output;
        // The sentence is searched with its final newline. Without it, a predicted status of 1
        // would also match a line that ended in 10 or 127.
        EXPECT_NE(check.Output.find("check: a conversion now would end with exit status " + std::to_string(c.Status) +
                                    "\n"),
                  std::string::npos)
            << check.Output;
        const ChildResult real = RunTool(tool, scratch.Path());
        EXPECT_EQ(real.Status, check.Status) << real.Output << real.Errors;
        if (c.Status == 0) {
            EXPECT_EQ(real.Output, Swapped);
            // SampleRecords is called a second time here, so the test relies on it returning the
            // same records for the same count.
            EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), ExpectedOutput(tool, SampleRecords(c.Whole)));
        } else {
            EXPECT_EQ(real.Output, ReadFailed);
            // A failed read must leave the file byte for byte as written, including the whole
            // records before the partial one: with three records and 29 bytes, none of the three
            // may have been converted in place.
            EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), input);
        }
    }
}

// Every code a conversion checks, in every entry: the finding's byte is
// the field's offset in the source layout, counted from the start of the
// file, and the command after it names the field and its range.
TEST_P(OperatorOptions, TheDryRunNamesTheByteOfEveryRangedField) {
    using records::SourceEntry1;
    using records::SourceEntry2;
    using records::SourcePlayerRecord;
    // One row for each checked field. The lower bound is 0 in all of them, so only the upper one
    // is stored. A field added to the tools' range checks needs a row here to be covered.
    struct Ranged {
        const char* Name;
        bool First;           // in FirstTable, else SecondTable
        // For FirstTable the offset is taken within FirstEntryHead and then added to the start of
        // a SourceEntry1, so it is right only while that head sits at the very beginning of the
        // entry.
        std::size_t InEntry;  // offset in the entry
        int High;
        // Tool A checks only two of these fields. The others are skipped for it, because a bad
        // value there would not give the 201 this test expects.
        bool CheckedByA;
    };
    const Ranged fields[] = {
        {"Code509", true, offsetof(records::FirstEntryHead, Code509), 13, false},
        {"Code475", false, offsetof(SourceEntry2, Code475), 32, false},
        {"Code476", false, offsetof(SourceEntry2, Code476), 21, false},
        {"Code471", false, offsetof(SourceEntry2, Code471), 3, true},
        {"Code481", false, offsetof(SourceEntry2, Code481), 3, true},
    };
    const Tool tool = GetParam();
    for (const Ranged& f : fields) {
        if (tool == Tool::A && !f.CheckedByA) continue;
        auto sources = SampleRecords(3);
        // Record k - 1 holds the bad value in entry k: one finding per record.
        const auto entryAt = [&f](std::size_t k) {
            return f.First ? offsetof(SourcePlayerRecord, FirstTable) + (k - 1) * sizeof(SourceEntry1)
                           : offsetof(SourcePlayerRecord, SecondTable) + (k - 1) * sizeof(SourceEntry2);
        };
        for (std::size_t k = 1; k <= 3; ++k) {
            // Writing through an unsigned char pointer lets one loop reach any field by its
            // offset, whatever the field's type. It is valid C++ because character types may alias
            // any object.
            auto* record = reinterpret_cast<unsigned char*>(&sources[k - 1]);
            const std::size_t entry = entryAt(k);
            // As a signed byte 0xC8 is 200 - 256 = -56. That is below the lower bound of 0, so the
            // same value is out of range for every row, whatever its High.
            record[entry + f.InEntry] = 0xC8;  // -56
        }
        ScratchDir scratch;
        scratch.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        const ChildResult r = RunTool(tool, scratch.Path(), {"--check"});
        EXPECT_EQ(r.Status, 201);
        for (std::size_t k = 1; k <= 3; ++k) {
            // Whole records before this one, then the entry, then the field. For Code471 with k =
            // 2 that is 18688 + 3871 = 22559, the figure the dry-run cases above spell out
            // literally.
            const std::size_t byte = (k - 1) * RecordSize + entryAt(k) + f.InEntry;
            const std::string name = std::string(f.First ? "FirstTable[" : "SecondTable[") + std::to_string(k) + "]." + f.Name;
            const std::string range = "0.." + std::to_string(f.High);
            // The finding and its command are matched as one string, so the command must directly
            // follow its own finding. The record number counts from 0 while the table index counts
            // from 1.
            const std::string expected = "record " + std::to_string(k - 1) + ", " + name + " = -56 outside " + range +
                                         ", byte " + std::to_string(byte) + "\n  plyedit --record " +
                                         std::to_string(k - 1) + " --set '" + name + "=" + range + "' PLAYERS.QZT\n";
            EXPECT_NE(r.Output.find(expected), std::string::npos) << expected << r.Output;
            // The byte named holds the value found.
            EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT").at(byte), 0xC8);
        }
    }
}

// The offsets here are written out as literals, not computed from the structures, so a change in
// the source layout shows up even if offsetof changes with it. For example, record 2 and entry 5
// give 2 * 18688 + 3259 + 4 * 612 = 43083.
TEST_P(OperatorOptions, TheDryRunNamesEveryBadField) {
    // Record 1 is left clean, so the dry run has to carry on past a good record as well as past a
    // bad one to reach the later findings.
    auto sources = SampleRecords(4);
    sources[0].SecondTable[1].Code471 = 4;
    sources[2].SecondTable[5].Code471 = 0xFF;  // -1 as a signed code
    sources[3].SecondTable[3].Code471 = 100;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    const ChildResult r = RunTool(GetParam(), dir.Path(), {"--check"});
    EXPECT_EQ(r.Status, 201);
    // Each finding names the byte in the file, then the command that mends it.
    for (const char* line : {"record 0, SecondTable[1].Code471 = 4 outside 0..3, byte 3259\n"
                             "  plyedit --record 0 --set 'SecondTable[1].Code471=0..3' PLAYERS.QZT\n",
                             "record 2, SecondTable[5].Code471 = -1 outside 0..3, byte 43083\n"
                             "  plyedit --record 2 --set 'SecondTable[5].Code471=0..3' PLAYERS.QZT\n",
                             "record 3, SecondTable[3].Code471 = 100 outside 0..3, byte 60547\n"
                             "  plyedit --record 3 --set 'SecondTable[3].Code471=0..3' PLAYERS.QZT\n"}) {
        EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
    }
    // The conversion itself stops at the first, and says where to find them all.
    const ChildResult real = RunTool(GetParam(), dir.Path(), {});
    EXPECT_EQ(real.Status, 201);
    EXPECT_NE(real.Errors.find(std::string("Run ") + ProgramName(GetParam()) + " --check to list every bad field."),
              std::string::npos)
        << real.Errors;
}

TEST_P(OperatorOptions, KeepOriginalLeavesPlayersOldAndNeverOverwritesIt) {
    const auto sources = SampleRecords(2);
    const Bytes original = StoredBytes(sources);
    dir.WriteFile("PLAYERS.QZT", original);
    const ChildResult r = RunTool(GetParam(), dir.Path(), {"--keep-original"});
    // Stops the test here on failure, since the files read below would then not be the result of a
    // finished conversion.
    ASSERT_EQ(r.Status, 0) << r.Output << r.Errors;
    EXPECT_EQ(r.Output, Swapped);
    // The complete list of names is compared, so a PLAYERS.BAK left behind after a successful run
    // would fail the test.
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"PLAYERS.OLD", "PLAYERS.QZT"}));
    EXPECT_EQ(dir.ReadFile("PLAYERS.OLD"), original);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));

    // A PLAYERS.OLD in any case is there: refused before anything is written.
    ScratchDir other;
    other.WriteFile("PLAYERS.QZT", original);
    // The lower-case name must count as the same file, although a case-sensitive file system would
    // let both names exist side by side. The message still prints PLAYERS.OLD in capitals, and the
    // three bytes must survive, which the snapshot comparison covers.
    other.WriteFile("players.old", {1, 2, 3});
    const Snapshot before = Take(other.Path());
    const ChildResult refused = RunTool(GetParam(), other.Path(), {"--keep-original"});
    EXPECT_EQ(refused.Status, 73);
    EXPECT_NE(refused.Output.find("PLAYERS.OLD exists already"), std::string::npos) << refused.Output;
    EXPECT_EQ(Take(other.Path()), before);
}

TEST_P(OperatorOptions, ALongPathWithTheInterpreterLastIsSearchedToItsEnd) {
    const auto sources = SampleRecords(1);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    // Each entry ends in the length of the string so far: number0, then number31, then number63.
    // No two entries are alike, and the loop runs until there are at least 2000 characters, so the
    // one useful directory begins beyond that point. A search that cut PATH at a shorter fixed
    // length would miss the interpreter.
    std::string path;
    while (path.size() < 2000) path += "/nonexistent/directory/number" + std::to_string(path.size()) + ":";
    path += BinDirectory().string();
    const ChildResult r = RunTool(GetParam(), dir.Path(), {}, path);
    EXPECT_EQ(r.Output, Swapped);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
}

// Tests of this suite defined further down are instantiated as well, because GoogleTest expands
// the parameters when it registers the tests at start-up, not at this line. The program name
// becomes part of the test name, so it must be unique and consist of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(BothTools, OperatorOptions, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

// Installs into an empty prefix and converts from there, so a program or manual page missing from
// the install rules is noticed even when the build directory has everything.
TEST(InstallTree, HoldsTheProgramsAndConvertsWithOnlyItsBinOnPath) {
    ScratchDir prefix;
    // The paths are quoted for the shell, so spaces in them do no harm. Only standard output is
    // discarded; messages on standard error still reach the test log.
    const std::string command = std::string("\"") + PLYCONV_CMAKE + "\" --install \"" + PLYCONV_BUILD_DIR +
                                "\" --prefix \"" + prefix.Path().string() + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path bin = prefix.Path() / "bin";
    // Every program needs its own compressed manual page, the interpreter included: command.com
    // goes with command.com.1.gz.
    for (const char* program : {"plyconva", "plyconvb", "plyview", "command.com", "make-players"}) {
        EXPECT_TRUE(fs::exists(bin / program)) << program;
        EXPECT_TRUE(fs::exists(prefix.Path() / "share/man/man1" / (std::string(program) + ".1.gz"))) << program;
    }
    EXPECT_TRUE(fs::exists(prefix.Path() / "share/doc/plyconv/README.md"));
    EXPECT_TRUE(fs::exists(prefix.Path() / "share/doc/plyconv/manual.md.gz"));
    ScratchDir dir;
    const auto sources = SampleRecords(2);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    // RunChild is called directly because the program must be the installed one. PATH holds
    // nothing but the installed bin directory, so the conversion can succeed only if the
    // command.com found there works too.
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = bin.string();
    const ChildResult r = RunChild(bin / "plyconvb", options);
    EXPECT_EQ(r.Output, Swapped);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(Tool::B, sources));
}

}  // namespace

namespace {

// --check --json: one document, whatever the run finds, with the findings
// as data, the checks made and the status the run ends with, which is the
// status of --check without it.
TEST_P(OperatorOptions, TheDryRunAsOneJsonDocument) {
    using nlohmann::json;
    const Tool tool = GetParam();
    auto sources = SampleRecords(3);
    auto bad = sources;
    bad[2].SecondTable[4].Code481 = 0xFE;
    // SecondTable[4] is the fourth entry, so three entries precede it, and record 2 has two whole
    // records before it. The value is compared with the finding's offset member, which counts from
    // the start of the file.
    const std::size_t badByte = 2 * RecordSize + offsetof(records::SourcePlayerRecord, SecondTable) +
                                3 * sizeof(records::SourceEntry2) + offsetof(records::SourceEntry2, Code481);
    struct Case {
        const char* What;
        Bytes File;  // empty: no PLAYERS.QZT
        int Status;
        std::size_t Findings;
        // Compared with whole elements of the lines array, so it has to be the complete line; a
        // fragment, as the text-form tests accept, would not match.
        std::string Line;  // one of its console lines
    };
    const Case cases[] = {
        {"clean", StoredBytes(sources), 0, 0, "fields: every field of every record is in range"},
        {"a bad code", StoredBytes(bad), 201, 1, "check: a conversion now would end with exit status 201"},
        {"no player file", {}, 2, 0, "Runtime error 2 at PLAYERS.QZT."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        if (!c.File.empty()) scratch.WriteFile("PLAYERS.QZT", c.File);
        // The text form runs first on the same directory, and its status is the reference for the
        // JSON form: asking for JSON must not alter the outcome.
        const ChildResult text = RunTool(tool, scratch.Path(), {"--check"});
        const ChildResult r = RunTool(tool, scratch.Path(), {"--check", "--json"});
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Status, text.Status);
        // The whole of standard output must be a single JSON document. A stray line before or
        // after it would be rejected here, which also keeps parse below from throwing.
        ASSERT_TRUE(json::accept(r.Output)) << r.Output;
        const json doc = json::parse(r.Output);
        EXPECT_EQ(doc.at("tool"), ProgramName(tool));
        EXPECT_EQ(doc.at("status"), c.Status);
        // Has to be an ASSERT, because the first finding is indexed below and an empty array has
        // no element 0.
        ASSERT_EQ(doc.at("findings").size(), c.Findings);
        const auto lines = doc.at("lines").get<std::vector<std::string>>();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.Line), lines.end()) << doc.at("lines");
        if (c.Findings == 1) {
            const json& f = doc.at("findings")[0];
            EXPECT_EQ(f.at("record"), 2);
            EXPECT_EQ(f.at("field"), "SecondTable[4].Code481");
            EXPECT_EQ(f.at("value"), -2);
            EXPECT_EQ(f.at("range"), json::array({0, 3}));
            EXPECT_EQ(f.at("offset"), badByte);
            EXPECT_EQ(f.at("mend"), "plyedit --record 2 --set 'SecondTable[4].Code481=0..3' PLAYERS.QZT");
        }
        // With no player file only the status, the findings and the lines are examined, not the
        // set of checks.
        if (c.File.empty()) continue;
        // The checks the report names, each once or more.
        std::set<std::string> checks;
        for (const json& check : doc.at("checks")) checks.insert(check.at("check").get<std::string>());
        for (const char* name : {"PLAYERS.QZT", "PLAYERS.BAK", "access", "room", "layout", "command.com", "check"}) {
            EXPECT_EQ(checks.count(name), 1U) << name;
        }
    }
    // Without --check it is a usage error.
    const ChildResult alone = RunTool(tool, dir.Path(), {"--json"});
    EXPECT_EQ(alone.Status, 64);
    EXPECT_NE(alone.Errors.find("--json is for the report of --check"), std::string::npos) << alone.Errors;
}

// Every member of the --check --json document, present and of its type, in
// each state: the head, each finding, and each check's verdict and figures
// by its label; and which checks fail in which state.
TEST_P(OperatorOptions, EveryMemberOfTheJsonReportIsThereWithItsType) {
    using nlohmann::json;
    const Tool tool = GetParam();
    const auto sources = SampleRecords(3);
    auto bad = sources;
    bad[1].SecondTable[2].Code471 = 7;
    bad[2].SecondTable[4].Code481 = 0xFE;
    enum Type { Number, Boolean, Text, NumberOrNull, TextOrNull };
    // Integers only: a figure written as 3.0 would fail, because is_number_integer is false for
    // floating-point values. The nullable kinds accept null but not a missing member, whose
    // absence is caught separately by name.
    const auto typed = [](const json& value, Type type) {
        switch (type) {
        case Number: return value.is_number_integer();
        case Boolean: return value.is_boolean();
        case Text: return value.is_string();
        case NumberOrNull: return value.is_number_integer() || value.is_null();
        case TextOrNull: return value.is_string() || value.is_null();
        }
        // Reached only for a value outside the enumerators; each enumerator returns from the
        // switch.
        return false;
    };
    // Lists the figures beyond the three members every check has: check, ok and says. The table is
    // used in both directions: a label or member that is not listed fails, and so does a listed
    // one that is absent. A new figure in the report therefore needs an entry here.
    const std::map<std::string, std::vector<std::pair<std::string, Type>>> figures = {
        {"PLAYERS.QZT", {{"records", Number}, {"record_size", Number}, {"bytes", Number}, {"partial_bytes", Number}}},
        {"layout", {{"converted", TextOrNull}, {"forced", Boolean}}},
        {"fields", {{"checked", Boolean}, {"findings", NumberOrNull}}},
        {"PLAYERS.BAK", {{"exists", Boolean}, {"bytes", NumberOrNull}}},
        {"access", {{"file", TextOrNull}}},
        {"room", {{"bytes_needed", Number}, {"bytes_free", NumberOrNull}}},
        {"command.com", {{"path", TextOrNull}}},
        {"check", {{"status", Number}}},
    };
    struct Case {
        const char* What;
        // Always written to disk, unlike in the previous test: an empty value here means a player
        // file of zero bytes, not a missing one.
        Bytes File;
        std::function<void(ScratchDir&)> Also;
        bool WithInterpreter;
        int Status;
        // The closing check fails whenever the status is not 0, so each such row lists it along
        // with its cause. In the converted state fields fails too, although there are no findings:
        // its count is null there, not 0.
        std::set<std::string> Failing;  // the checks whose "ok" is false
        std::size_t Findings;
    };
    const auto nothing = [](ScratchDir&) {};
    const Case cases[] = {
        {"clean", StoredBytes(sources), nothing, true, 0, {}, 0},
        {"bad codes", StoredBytes(bad), nothing, true, 201, {"fields", "check"}, 2},
        {"converted", ExpectedOutput(Tool::A, sources), nothing, true, 65, {"layout", "fields", "check"}, 0},
        {"no interpreter", StoredBytes(sources), nothing, false, 3, {"command.com", "check"}, 0},
        {"leftover backup", StoredBytes(sources), [](ScratchDir& d) { d.WriteFile("PLAYERS.BAK", Bytes(100, 9)); },
         true, 0, {}, 0},
        {"empty", Bytes{}, nothing, true, 1, {"PLAYERS.QZT", "check"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        scratch.WriteFile("PLAYERS.QZT", c.File);
        c.Also(scratch);
        fs::create_directories(scratch.Path().string() + "-empty");
        const std::string path = c.WithInterpreter ? BinDirectory().string() : scratch.Path().string() + "-empty";
        const ChildResult r = RunTool(tool, scratch.Path(), {"--check", "--json"}, path);
        // Removed straight after the run, before the first ASSERT. An ASSERT leaves the test
        // function at once, and the directory lies outside the scratch directory.
        fs::remove_all(scratch.Path().string() + "-empty");
        EXPECT_EQ(r.Status, c.Status);
        ASSERT_TRUE(json::accept(r.Output)) << r.Output;
        const json doc = json::parse(r.Output);
        EXPECT_EQ(doc.at("format"), 2);
        EXPECT_EQ(doc.at("tool"), ProgramName(tool));
        EXPECT_EQ(doc.at("version"), PLYCONV_VERSION);
        EXPECT_EQ(doc.at("status"), c.Status);
        ASSERT_TRUE(doc.at("lines").is_array());
        for (const json& line : doc.at("lines")) EXPECT_TRUE(line.is_string());
        ASSERT_EQ(doc.at("findings").size(), c.Findings);
        for (const json& f : doc.at("findings")) {
            for (const char* name : {"record", "value", "offset"}) EXPECT_TRUE(typed(f.at(name), Number)) << name;
            for (const char* name : {"field", "mend"}) EXPECT_TRUE(typed(f.at(name), Text)) << name;
            // Only the shape of the range is looked at here; its two values are compared in the
            // test before.
            EXPECT_TRUE(f.at("range").is_array() && f.at("range").size() == 2U);
        }
        std::set<std::string> labels;
        std::set<std::string> failing;
        for (const json& check : doc.at("checks")) {
            const std::string label = check.at("check").get<std::string>();
            SCOPED_TRACE(label);
            labels.insert(label);
            // Must stop the test on an unknown label, since figures.at(label) below would throw
            // for it.
            ASSERT_TRUE(figures.count(label));
            ASSERT_TRUE(typed(check.at("ok"), Boolean));
            EXPECT_TRUE(typed(check.at("says"), Text));
            // The members are the verdict, the text and the label's figures, no more.
            EXPECT_EQ(check.size(), 3U + figures.at(label).size()) << check;
            for (const auto& [name, type] : figures.at(label)) {
                ASSERT_TRUE(check.contains(name)) << name;
                EXPECT_TRUE(typed(check.at(name), type)) << name << " " << check.at(name);
            }
            if (!check.at("ok").get<bool>()) failing.insert(label);
        }
        // Every check, in every state that reaches the report.
        for (const auto& [label, members] : figures) EXPECT_TRUE(labels.count(label)) << label << " missing";
        EXPECT_EQ(failing, c.Failing);

        // Returns a copy of the first check with the label, or null if there is none. Calling at()
        // on that null throws, so a missing check ends the test with an exception and not with a
        // quiet pass.
        const auto check = [&](const std::string& label) {
            for (const json& one : doc.at("checks")) {
                if (one.at("check") == label) return one;
            }
            return json();
        };
        // Integer division counts whole records only: 56064 / 18688 = 3, and an empty file gives
        // 0.
        EXPECT_EQ(check("PLAYERS.QZT").at("records"), c.File.size() / RecordSize);
        EXPECT_EQ(check("PLAYERS.QZT").at("bytes"), c.File.size());
        EXPECT_EQ(check("PLAYERS.QZT").at("record_size"), RecordSize);
        EXPECT_EQ(check("check").at("status"), c.Status);
        // Null exactly when the file is already converted. A count of 0 would claim that the
        // fields had been checked and found in range, so the two must stay distinct.
        EXPECT_EQ(check("fields").at("findings").is_null(), c.Status == 65);
        if (!check("fields").at("findings").is_null()) {
            EXPECT_EQ(check("fields").at("findings"), c.Findings);
        }
        const json room = check("room");
        // An existing backup's bytes are subtracted, as the conversion overwrites that file: with
        // 100 bytes there, three records need 56064 - 100 = 55964 more.
        EXPECT_EQ(room.at("bytes_needed"), c.File.size() - (std::string(c.What) == "leftover backup" ? 100U : 0U));
        EXPECT_EQ(check("PLAYERS.BAK").at("exists"), std::string(c.What) == "leftover backup");
        EXPECT_EQ(check("command.com").at("path").is_null(), !c.WithInterpreter);
        if (c.WithInterpreter) {
            EXPECT_EQ(check("command.com").at("path"), (BinDirectory() / "command.com").string());
        }
    }
}

// Each check of --check --json is the text form's line, exactly: the
// report's "LABEL: TEXT" lines, in order, are the checks' labels and texts,
// in every state the report covers, and every line of the document is a
// line of the text form, in the same order.
TEST_P(OperatorOptions, EachCheckOfTheJsonReportIsTheTextFormsLine) {
    using nlohmann::json;
    const Tool tool = GetParam();
    const auto sources = SampleRecords(3);
    auto bad = sources;
    bad[1].SecondTable[2].Code471 = 7;
    bad[2].SecondTable[4].Code481 = 0xFE;
    struct Case {
        const char* What;
        std::function<void(ScratchDir&)> Make;
        // Given to both runs between --check and, for the second run, --json.
        std::vector<std::string> Options;
        bool WithInterpreter;
    };
    const auto plain = [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", StoredBytes(sources)); };
    const Case cases[] = {
        {"clean", plain, {}, true},
        {"bad codes", [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", StoredBytes(bad)); }, {}, true},
        {"partial record",
         [&](ScratchDir& d) {
             Bytes b = StoredBytes(sources);
             b.resize(b.size() + 100, 1);
             d.WriteFile("PLAYERS.QZT", b);
         },
         {}, true},
        {"empty", [](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", {}); }, {}, true},
        {"converted to layout A", [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", ExpectedOutput(Tool::A, sources)); },
         {}, true},
        {"converted to layout B, with --force",
         [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", ExpectedOutput(Tool::B, sources)); }, {"--force"}, true},
        {"no interpreter", plain, {}, false},
        {"leftover backup",
         [&](ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", StoredBytes(sources));
             d.WriteFile("PLAYERS.BAK", Bytes(5 * RecordSize, 9));
         },
         {}, true},
        {"kept original there already",
         [&](ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", StoredBytes(sources));
             // The file is empty, so its mere existence has to stop a run with --keep-original.
             d.WriteFile("PLAYERS.OLD", {});
         },
         {"--keep-original"}, true},
    };
    // Used to pick the check lines out of the text form. The part before the first ": " must equal
    // a label exactly, so a finding such as "record 1, SecondTable[2]..." isn't mistaken for the
    // check labelled record.
    const std::vector<std::string> labels = {"PLAYERS.QZT", "PLAYERS.BAK", "record",      "fields", "access",
                                             "room",        "layout",      "command.com", "check"};
    std::size_t withChecks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        c.Make(scratch);
        fs::create_directories(scratch.Path().string() + "-empty");
        const std::string path = c.WithInterpreter ? BinDirectory().string() : scratch.Path().string() + "-empty";
        std::vector<std::string> arguments = c.Options;
        arguments.insert(arguments.begin(), "--check");
        const ChildResult text = RunTool(tool, scratch.Path(), arguments, path);
        arguments.push_back("--json");
        const ChildResult report = RunTool(tool, scratch.Path(), arguments, path);
        fs::remove_all(scratch.Path().string() + "-empty");
        EXPECT_EQ(report.Status, text.Status);
        ASSERT_TRUE(json::accept(report.Output)) << report.Output;
        // The free room changes between the two runs as other programs write.
        const auto steady = [](const std::string& output) {
            return std::regex_replace(output, std::regex("[0-9]+ are free"), "M are free");
        };
        const json doc = json::parse(steady(report.Output));
        const std::string textOutput = steady(text.Output);

        std::vector<std::string> lines;
        std::string expected;  // the text form's "LABEL: TEXT" lines
        for (std::size_t at = 0; at < textOutput.size();) {
            std::size_t end = textOutput.find('\n', at);
            // A last line without a newline is still taken. Setting the position to end + 1 then
            // goes past the size, which ends the loop.
            if (end == std::string::npos) end = textOutput.size();
            std::string line = textOutput.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            at = end + 1;
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos &&
                std::find(labels.begin(), labels.end(), line.substr(0, colon)) != labels.end()) {
                expected += line + "\n";
            }
        }
        std::string checks;
        for (const json& check : doc.at("checks")) {
            checks += check.at("check").get<std::string>() + ": " + check.at("says").get<std::string>() + "\n";
        }
        // One comparison covers labels, texts, order and repetitions, since both sides are joined
        // in the order in which they were found.
        EXPECT_EQ(checks, expected) << textOutput;
        // Counts the cases whose text form has at least one check line. Without this count, a
        // report with no checks at all on either side would pass the comparison above as two empty
        // strings.
        if (!expected.empty()) ++withChecks;
        // The document's lines are the text form's, the findings' own lines
        // among them: two each, one where no mend is given (a converted file).
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        EXPECT_EQ(doc.at("lines").get<std::vector<std::string>>(), lines) << text.Output;
        std::size_t findingLines = 0;
        for (const json& finding : doc.at("findings")) findingLines += finding.at("mend").get<std::string>().empty() ? 1U : 2U;
        std::size_t unlabelled = 0;
        for (const std::string& line : lines) {
            // The conditional applies to the whole "or", so a line adds 1 if it starts either way.
            // The space after "record" matters: a check line starting with "record:" isn't
            // counted. Two findings with a command each must give 4.
            unlabelled += line.rfind("record ", 0) == 0 || line.rfind("  plyedit ", 0) == 0 ? 1U : 0U;
        }
        EXPECT_EQ(unlabelled, findingLines) << text.Output;
    }
    // All but the stop before the report (PLAYERS.OLD there) have checks.
    EXPECT_EQ(withChecks, std::size(cases) - 1);
}

}  // namespace
