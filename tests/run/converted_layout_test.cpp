// A player file converted already, on the real programs: either tool knows
// both converted layouts, refuses them before it writes anything (no
// PLAYERS.BAK), says which layout it found, and --check predicts it; --force
// converts the file as if it held source records, mangling them. A file that only looks
// converted at its first record is read twice and converted.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record_invariants.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::ChildResult;
using testing_support::ScratchDir;

// The bytes of a file read back as source records, as --force reads them.
std::vector<records::SourcePlayerRecord> AsSource(const Bytes& file) {
    std::vector<records::SourcePlayerRecord> records(file.size() / RecordSize);
    for (std::size_t i = 0; i < records.size(); ++i) std::memcpy(&records[i], file.data() + i * RecordSize, RecordSize);
    return records;
}

bool AcceptedBy(Tool tool, const std::vector<records::SourcePlayerRecord>& records) {
    return std::all_of(records.begin(), records.end(), [tool](const records::SourcePlayerRecord& r) {
        return tool == Tool::A ? invariants::AcceptedByA(r) : invariants::AcceptedByB(r);
    });
}

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class ConvertedLayout : public ::testing::TestWithParam<Tool> {};

TEST_P(ConvertedLayout, EitherLayoutIsRefusedBeforeAnythingIsWrittenUnlessForced) {
    const Tool tool = GetParam();
    constexpr int Records = 40;
    const auto sources = SampleRecords(Records);
    struct Case {
        Tool Layout;
        bool LeftoverBackup;  // a PLAYERS.BAK of an earlier run is there
    };
    const Case cases[] = {{Tool::A, false}, {Tool::B, false}, {Tool::A, true}, {Tool::B, true}};
    for (const Case& c : cases) {
        const char letter = c.Layout == Tool::A ? 'A' : 'B';
        SCOPED_TRACE(std::string("layout ") + letter + (c.LeftoverBackup ? ", leftover PLAYERS.BAK" : ""));
        const Bytes converted = ExpectedOutput(c.Layout, sources);
        const Bytes leftover(3 * RecordSize, 0x5A);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", converted);
        if (c.LeftoverBackup) dir.WriteFile("PLAYERS.BAK", leftover);
        const std::vector<std::string> entries = Entries(dir.Path());
        const std::string found = std::string("PLAYERS.QZT is already in layout ") + letter + " (what " +
                                  ProgramName(c.Layout) + " writes): each of its " + std::to_string(Records) +
                                  " records carries that layout's signature";

        const ChildResult check = RunTool(tool, dir.Path(), {"--check"});
        EXPECT_EQ(check.Status, 65) << check.Output;
        EXPECT_NE(check.Output.find("layout: " + found + "\n"), std::string::npos) << check.Output;
        EXPECT_NE(check.Output.find("fields: not checked"), std::string::npos) << check.Output;
        EXPECT_EQ(check.Output.find("outside"), std::string::npos) << "no field is listed";
        EXPECT_LE(Lines(check.Output), 10u) << check.Output;

        const ChildResult run = RunTool(tool, dir.Path());
        EXPECT_EQ(run.Status, 65) << run.Output << run.Errors;
        EXPECT_EQ(run.Output, found + "\n");
        EXPECT_EQ(Lines(run.Errors), 1u) << run.Errors;
        EXPECT_NE(run.Errors.find("Nothing was written"), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find("To go back to the source layout use PLAYERS.OLD or your backup, never --force"),
                  std::string::npos)
            << run.Errors;
        EXPECT_EQ(run.Errors.find("all the same"), std::string::npos) << "no invitation to convert twice";
        EXPECT_EQ(Entries(dir.Path()), entries) << "no PLAYERS.BAK is made";
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        if (c.LeftoverBackup) {
            EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), leftover);
        }

        // Forced, the file is converted as a source file, range checks and all.
        const auto asSource = AsSource(converted);
        const bool accepted = AcceptedBy(tool, asSource);
        const ChildResult forcedCheck = RunTool(tool, dir.Path(), {"--check", "--force"});
        EXPECT_NE(forcedCheck.Output.find("layout: " + found +
                                          "; --force converts its bytes as if they were source records, mangling "
                                          "them\n"),
                  std::string::npos)
            << forcedCheck.Output;
        const ChildResult forced = RunTool(tool, dir.Path(), {"--force"});
        EXPECT_EQ(forced.Status, forcedCheck.Status) << forced.Output;
        if (accepted) {
            EXPECT_EQ(forced.Status, 0) << forced.Output << forced.Errors;
            EXPECT_EQ(forced.Output, Swapped);
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(tool, asSource));
        } else {
            EXPECT_EQ(forced.Status, 201) << forced.Output << forced.Errors;
            EXPECT_EQ(forced.Output.rfind("Runtime error 201 at record ", 0), 0u) << forced.Output;
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        }
    }
}

// Record 0 carries a signature, a later record does not: the file is not
// converted already, and the conversion runs as on any source file.
TEST_P(ConvertedLayout, AFileThatOnlyBeginsConvertedIsConverted) {
    const Tool tool = GetParam();
    for (const Tool layout : {Tool::A, Tool::B}) {
        SCOPED_TRACE(std::string("layout ") + ProgramName(layout));
        auto sources = AsSource(ExpectedOutput(layout, SampleRecords(6)));
        sources[4] = SampleRecords(5, 99)[4];  // one record as the application writes it
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        const bool accepted = AcceptedBy(tool, sources);
        const ChildResult check = RunTool(tool, dir.Path(), {"--check"});
        EXPECT_NE(check.Output.find("layout: PLAYERS.QZT does not look converted\n"), std::string::npos)
            << check.Output;
        const ChildResult run = RunTool(tool, dir.Path());
        EXPECT_EQ(run.Status, check.Status) << run.Output;
        EXPECT_EQ(run.Status, accepted ? 0 : 201) << run.Output << run.Errors;
        if (accepted) {
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(tool, sources));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ConvertedLayout, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
