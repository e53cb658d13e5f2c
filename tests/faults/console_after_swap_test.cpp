// A console that cannot be written once the swap has begun, in-process:
// the swap's report line is the first write that fails, so the run-time
// error ends the program before the swap's own end could judge it. The end
// of the program judges it then: a swap that replaced the player file is
// completed all the same, and the status is what completing it leaves, the
// console's error or 74 when the directory could not be synced after the
// rename (the finished-conversion record stays, and --finish-swap
// completes the swap).
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "run/run_state.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::Forever;
using testing_support::Operation;
using testing_support::ScratchDir;

bool SwapStarted() { return run::Run.Conversion.SwapStarted; }

// Standard output fails every write with the error given once the swap has begun.
class ConsoleFailsInTheSwap : public FaultHost {
public:
    using FaultHost::FaultHost;
    int OutputFails = ENOSPC;
    long long WriteStream(platform::Stream stream, const void* buffer, std::size_t count) override {
        if (stream == platform::Stream::Output && SwapStarted()) return FailingWith(OutputFails, -1LL);
        return TestHost::WriteStream(stream, buffer, count);
    }
};

class ConsoleAfterTheSwap : public ::testing::TestWithParam<Tool> {};

TEST_P(ConsoleAfterTheSwap, EndsWithWhatCompletingTheSwapLeaves) {
    const std::string tool = ProgramName(GetParam());
    const auto sources = SampleRecords(3);
    const std::string replaced = "The player file was converted and replaced; only the console could not be written.";
    const std::string unsynced = "PLAYERS.QZT was replaced by the converted file, but the directory could not be "
                                 "synced: the swap may not survive a power cut. Run " +
                                 tool + " --finish-swap once the disk is sound: it checks and completes it.";
    struct Case {
        const char* What;
        int OutputFails;
        int Code;  // the console's run-time error
        bool Interpreter;
        bool SyncFails;  // every directory sync from the swap on
        int Status;
        std::string Advice;
        bool Converted;   // PLAYERS.QZT is the converted file
        bool RecordStays; // the finished-conversion record is still there
    } cases[] = {
        {"standard output full", ENOSPC, 101, true, false, 101, replaced, true, false},
        {"standard output closed", EBADF, 6, true, false, 6, replaced, true, false},
        // The swap is done but not durable: 74 says so and what to do, not the console's error.
        {"standard output full, the sync after the rename fails", ENOSPC, 101, true, true, 74, unsynced, true, true},
        {"standard output closed, the sync after the rename fails", EBADF, 6, true, true, 74, unsynced, true, true},
        {"standard output full, no interpreter", ENOSPC, 101, false, false, 101,
         "The console could not be written; see which of PLAYERS.QZT and PLAYERS.BAK is there.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        ScratchDir empty;
        ConsoleFailsInTheSwap host(c.Interpreter ? BinDirectory() : empty.Path());
        host.OutputFails = c.OutputFails;
        host.LockForReal = false;  // --finish-swap runs as a child afterwards
        if (c.SyncFails) {
            host.Plan.First = 1;
            host.Plan.Count = Forever;
            host.Plan.Only = Operation::FlushDirectory;
            host.Plan.While = &SwapStarted;
        }
        const int status = fault_runs::RunUnder(host, GetParam());
        EXPECT_EQ(status, c.Status) << host.Console;
        EXPECT_EQ(host.Console, "Runtime error " + std::to_string(c.Code) + " at standard output.\r\n" + tool + ": " +
                                    c.Advice + "\n");
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT") == ExpectedOutput(GetParam(), sources), c.Converted);
        EXPECT_EQ(dir.Exists("plyconv-finished.rec"), c.RecordStays);
        if (c.Status != 74) continue;
        // The disk sound again, --finish-swap checks the files and completes the swap.
        const testing_support::ChildResult r = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
        EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ConsoleAfterTheSwap, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
