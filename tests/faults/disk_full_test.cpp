// The real programs with too little room for PLAYERS.BAK: a file-size limit
// makes a write past it fail as on a full disk, whether the program was
// started with SIGXFSZ ignored or at its default (which would end it
// silently: the tools ignore it themselves). The run stops with the fatal
// write error before the swap, PLAYERS.QZT as it was, and says why; --check
// predicts it; a run with room afterwards converts it.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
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

class DiskFull : public ::testing::TestWithParam<Tool> {};

TEST_P(DiskFull, AWriteThatDoesNotFitIsAFatalWriteErrorAndTheOriginalStays) {
    constexpr int Records = 6;
    const auto sources = SampleRecords(Records);
    const Bytes source = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(GetParam(), sources);
    const std::string full = "Fatal Error - Error writing file PLAYERS.BAK Code - 101\r\n";
    struct Case {
        const char* What;
        unsigned long long Limit;  // bytes a file may hold
        bool Fits;
    } cases[] = {
        {"room for less than a record", 1000, false},
        {"room for three records exactly", 3 * RecordSize, false},
        {"room for three and a half records", 3 * RecordSize + RecordSize / 2, false},
        {"room for one record less than needed", (Records - 1) * RecordSize, false},
        {"room for the whole file", Records * RecordSize, true},
    };
    for (const Case& c : cases) {
        for (const bool defaultSignal : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (defaultSignal ? ", SIGXFSZ at its default" : ", SIGXFSZ ignored"));
            ScratchDir scratch;
            scratch.WriteFile("PLAYERS.QZT", source);
            ChildOptions options;
            options.WorkingDirectory = scratch.Path();
            options.Path = BinDirectory().string();
            options.FileSizeLimit = c.Limit;
            options.DefaultFileSizeSignal = defaultSignal;
            options.Arguments = {"--check"};
            const ChildResult check = RunChild(BinDirectory() / ProgramName(GetParam()), options);
            options.Arguments.clear();
            const ChildResult r = RunChild(BinDirectory() / ProgramName(GetParam()), options);
            EXPECT_EQ(check.Status, r.Status) << check.Output;
            if (c.Fits) {
                EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
                EXPECT_EQ(r.Output, Swapped);
                EXPECT_EQ(Entries(scratch.Path()), std::vector<std::string>{"PLAYERS.QZT"});
                EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), converted);
                continue;
            }
            EXPECT_EQ(r.Status, 1) << r.Output << r.Errors;
            EXPECT_EQ(r.Output, full) << r.Errors;
            EXPECT_NE(r.Errors.find("PLAYERS.BAK did not fit"), std::string::npos) << r.Errors;
            EXPECT_NE(r.Errors.find("ulimit -f"), std::string::npos) << r.Errors;
            const std::string stopsAt = "the conversion stops at record " + std::to_string(c.Limit / RecordSize) + " ";
            EXPECT_NE(check.Output.find(stopsAt), std::string::npos) << check.Output;
            EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), source);
            // What did fit holds the records converted so far, whole or cut at the limit.
            const Bytes partial = scratch.ReadFile("PLAYERS.BAK");
            EXPECT_LE(partial.size(), c.Limit);
            EXPECT_LT(partial.size(), converted.size());
            EXPECT_TRUE(std::equal(partial.begin(), partial.end(), converted.begin()));

            options.FileSizeLimit.reset();
            const ChildResult again = RunChild(BinDirectory() / ProgramName(GetParam()), options);
            EXPECT_EQ(again.Status, 0) << again.Output << again.Errors;
            EXPECT_EQ(Entries(scratch.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), converted);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, DiskFull, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
