// Both programs end to end on real files: what the user sees on the console,
// the exit status and the files left behind. The converted files are held
// against the pinned digests of what each tool makes of the same input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "convert_a/convert_a.h"
#include "convert_b/convert_b.h"
#include "sample_players.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using records::SourcePlayerRecord;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;
using namespace tool_runs;

// Runs each test once per tool, as a child process in a scratch directory of its own. GoogleTest
// builds a new fixture object for every test, so no files carry over from one test to the next;
// tests whose cases must start clean build another ScratchDir inside their loop.
class ProgramRun : public ::testing::TestWithParam<Tool> {
protected:
    // The program is started by its full path, so the PATH given here decides only which
    // command.com it can find. The working directory matters because the tools look for
    // PLAYERS.QZT there by its bare name.
    ChildResult Run(const std::string& path) {
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Path = path;
        return RunChild(BinDirectory() / ProgramName(GetParam()), options);
    }
    // With the project's command.com on PATH.
    ChildResult Run() { return Run(BinDirectory().string()); }
    // With a PATH that holds no interpreter.
    ChildResult RunWithoutInterpreter() {
        fs::create_directories(dir.Path() / "empty");
        return Run((dir.Path() / "empty").string());
    }
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no argument, and hides the function in tool_runs.
    std::vector<std::string> Entries() const { return tool_runs::Entries(dir.Path()); }

    ScratchDir dir;
};

TEST_P(ProgramRun, ConvertsAndReplacesThePlayerFile) {
    // Both passes share one directory, so the seven-record input is written over the converted
    // one-record file that the first pass left.
    for (const int count : {1, 7}) {
        SCOPED_TRACE(count);
        const auto sources = SampleRecords(count);
        dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        const ChildResult r = Run();
        EXPECT_EQ(r.Output, Swapped);
        EXPECT_EQ(r.Errors, "");
        EXPECT_EQ(r.Status, 0);
        // The exact list also rules out a leftover PLAYERS.BAK or any other file of the run.
        EXPECT_EQ(Entries(), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
    }
}

TEST_P(ProgramRun, ConvertsALowerCasePlayerFile) {
    const auto sources = SampleRecords(2);
    dir.WriteFile("players.qzt", StoredBytes(sources));
    const ChildResult r = Run();
    EXPECT_EQ(r.Output, Swapped);
    EXPECT_EQ(r.Status, 0);
    // The result carries the upper-case name whatever the case of the input's name, and the
    // lower-case original must be gone.
    EXPECT_EQ(Entries(), std::vector<std::string>{"PLAYERS.QZT"});
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
}

TEST_P(ProgramRun, WithoutAnInterpreterBothFilesRemainAndTheStatusSaysSo) {
    const auto sources = SampleRecords(3);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    // A command.com planted in the player directory is not run: only PATH is searched.
    PlantInterpreter(dir.Path(), "touch PLANTED_RAN; rm -f PLAYERS.QZT");
    const ChildResult r = RunWithoutInterpreter();
    EXPECT_EQ(r.Output, NoInterpreter);
    EXPECT_EQ(r.Status, 3);
    EXPECT_FALSE(dir.Exists("PLANTED_RAN"));
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), StoredBytes(sources));
    // The conversion is finished before the interpreter is needed, so the backup already holds
    // every converted record while the player file is still the original.
    EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), ExpectedOutput(GetParam(), sources));
}

TEST_P(ProgramRun, AnInterpreterThatFailsIsReportedAndTheStatusSaysSo) {
    const auto sources = SampleRecords(1);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    // PATH names only this directory, so the planted script is the one found. It exits with 4 and
    // touches no file, which separates the interpreter's status, shown on the console, from the
    // tool's own status of 3.
    PlantInterpreter(dir.Path() / "bin", "exit 4");
    const ChildResult r = Run((dir.Path() / "bin").string());
    EXPECT_EQ(r.Output, "Exec successful. Child process exit code = 4\r\nAll Done!\r\n");
    EXPECT_EQ(r.Status, 3);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), StoredBytes(sources));
    EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), ExpectedOutput(GetParam(), sources));
}

TEST_P(ProgramRun, ALongerLeftoverBackupIsOverwrittenAndShortened) {
    const auto sources = SampleRecords(2);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    // Five records of filler against a two-record result: if the old length were kept, three
    // records of 0xEE would follow the converted ones and the comparison below would fail. Running
    // without an interpreter keeps the backup in place to be read.
    dir.WriteFile("PLAYERS.BAK", Bytes(5 * RecordSize, 0xEE));
    const ChildResult r = RunWithoutInterpreter();
    EXPECT_EQ(r.Status, 3);
    EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), ExpectedOutput(GetParam(), sources));
}

TEST_P(ProgramRun, ReadFailuresEndWithTheFatalLineAndLeaveThePlayerFile) {
    // An empty file fails at record 0; a partial last record fails when reached.
    struct Case {
        int WholeRecords;
        std::size_t PartialBytes;
    };
    // An empty file, three whole records followed by 100 bytes, and one whole record followed by a
    // second that is a single byte short.
    for (const Case c : {Case{0, 0}, Case{3, 100}, Case{1, RecordSize - 1}}) {
        SCOPED_TRACE(c.WholeRecords);
        ScratchDir scratch;
        const auto sources = SampleRecords(c.WholeRecords);
        Bytes input = StoredBytes(sources);
        input.insert(input.end(), c.PartialBytes, 0x11);
        scratch.WriteFile("PLAYERS.QZT", input);
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Path = BinDirectory().string();
        const ChildResult r = RunChild(BinDirectory() / ProgramName(GetParam()), options);
        EXPECT_EQ(r.Output, ReadFailed);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), input);
        if (c.WholeRecords == 0) {
            EXPECT_FALSE(scratch.Exists("PLAYERS.BAK"));
        } else {
            // Whole records ahead of the partial one are converted and stay in the backup; the
            // partial one adds nothing to it. With 3 records and 100 bytes, the backup is exactly
            // three records long.
            EXPECT_EQ(scratch.ReadFile("PLAYERS.BAK"), ExpectedOutput(GetParam(), sources));
        }
    }
}

TEST_P(ProgramRun, ARangeErrorStopsBeforeTheRecordIsWritten) {
    auto sources = SampleRecords(4);
    // One above the top of the range 0..3. The message must give the same two indexes as used
    // here, with records counted from 0, so the third record is reported as record 2.
    sources[2].SecondTable[3].Code471 = 4;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    const ChildResult r = Run();
    EXPECT_EQ(r.Output, "Runtime error 201 at record 2, SecondTable[3].Code471 = 4 outside 0..3.\r\n");
    EXPECT_EQ(r.Status, 201);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), StoredBytes(sources));
    // Only records 0 and 1 come before the bad one, so the expected backup is cut to them. Record
    // 3 is valid but never reached.
    sources.resize(2);
    EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), ExpectedOutput(GetParam(), sources));
}

TEST_P(ProgramRun, ThePlayerFileThatCannotBeCountedStopsBeforeAnythingIsWritten) {
    struct Case {
        const char* Name;
        std::string Output;
        int Status;
    } cases[] = {
        {"missing", "Runtime error 2 at PLAYERS.QZT.\r\n", 2},
        {"too many records", "Runtime error 201 at PLAYERS.QZT, 32769 records.\r\n", 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir scratch;
        const fs::path player = scratch.Path() / "PLAYERS.QZT";
        // The case's name also selects the setup, so a changed name must be changed here too;
        // otherwise no file is made and the run reports a missing one.
        if (std::string(c.Name) == "too many records") {
            // Sparse: one byte past the largest file the run can number.
            scratch.WriteFile("PLAYERS.QZT", {});
            // 32768 whole records would be numbered 0..32767. The extra byte starts one more, and
            // a started record counts as a whole one, which gives the 32769 in the expected
            // message.
            fs::resize_file(player, 32768 * RecordSize + 1);
        }
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Path = BinDirectory().string();
        const ChildResult r = RunChild(BinDirectory() / ProgramName(GetParam()), options);
        EXPECT_EQ(r.Output, c.Output);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_FALSE(scratch.Exists("PLAYERS.BAK"));
    }
}

TEST_P(ProgramRun, AConsoleThatCannotBeWrittenIsARunTimeErrorStop) {
    // The first console line is the swap's report; its failed write stops the
    // run, after the swap: the file is converted, and the status says the
    // console failed, never 0.
    struct Case {
        const char* What;
        bool Closed;
        const char* Device;
        // The first line expected on standard error; its number is also the exit status.
        const char* Line;
        int Status;
    } cases[] = {
        {"closed", true, "", "Runtime error 6 at standard output.\r\n", 6},
        {"full", false, "/dev/full", "Runtime error 101 at standard output.\r\n", 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        const auto sources = SampleRecords(2);
        scratch.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Path = BinDirectory().string();
        options.CloseStdout = c.Closed;
        // Opening /dev/full succeeds but each write to it fails for lack of space, unlike the
        // closed case, where there is no stream to write to.
        options.StdoutFile = c.Device;
        const ChildResult r = RunChild(BinDirectory() / ProgramName(GetParam()), options);
        // The whole of standard error is compared, so the error line must come first, followed by
        // the tool's note that the swap was done, and nothing else.
        EXPECT_EQ(r.Errors, std::string(c.Line) + ProgramName(GetParam()) +
                                ": The player file was converted and replaced; only the console could not be written.\n");
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(tool_runs::Entries(scratch.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
    }
}

// The last argument names each instance after its program instead of by a number. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothTools, ProgramRun, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
