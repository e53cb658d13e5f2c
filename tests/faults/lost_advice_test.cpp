// An advice line that standard error cannot take, in-process: a run that
// would have ended with 0 (the conversion done after a retried record)
// ends with the code of the lost write, its work done; a run that writes no
// advice, or that ends with a failure of its own, keeps its status.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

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
using testing_support::FaultPlan;
using testing_support::Operation;
using testing_support::ScratchDir;

// Standard error fails every write with the error given; 0 takes them.
class FullErrors : public FaultHost {
public:
    using FaultHost::FaultHost;
    int ErrorsFail = 0;
    long long WriteStream(platform::Stream stream, const void* buffer, std::size_t count) override {
        if (stream == platform::Stream::Error && ErrorsFail != 0) return FailingWith(ErrorsFail, -1LL);
        return TestHost::WriteStream(stream, buffer, count);
    }
};

bool AfterTheCount() { return run::Run.RecordCount > 0; }

class LostAdvice : public ::testing::TestWithParam<Tool> {};

TEST_P(LostAdvice, ARunThatWouldEndWellEndsWithTheLostWritesCode) {
    const auto sources = SampleRecords(3);
    struct Case {
        const char* What;
        int ErrorsFail;
        bool Retried;  // a record read is denied three times: the retry's notice on standard error
        bool Interpreter;
        int Status;
        bool Converted;
    };
    const Case cases[] = {
        {"no advice, standard error full", ENOSPC, false, true, 0, true},
        {"a notice, standard error fine", 0, true, true, 0, true},
        {"a notice, standard error full", ENOSPC, true, true, 101, true},
        {"a failure's advice, standard error full", ENOSPC, false, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        ScratchDir empty;
        FullErrors host(c.Interpreter ? BinDirectory() : empty.Path());
        host.ErrorsFail = c.ErrorsFail;
        if (c.Retried) {
            host.Plan.First = 1;
            host.Plan.Count = 3;
            host.Plan.Error = EACCES;
            host.Plan.Only = Operation::Read;
            host.Plan.File = "PLAYERS.QZT";
            host.Plan.While = &AfterTheCount;
        }
        const int status = fault_runs::RunUnder(host, GetParam());
        EXPECT_EQ(status, c.Status) << host.Console;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT") == ExpectedOutput(GetParam(), sources), c.Converted);
    }
}

// Standard output fails every write once a write was failed on purpose: a
// console whose file lies on the disk that filled.
class ConsoleOnTheFullDisk : public FaultHost {
public:
    using FaultHost::FaultHost;
    long long WriteStream(platform::Stream stream, const void* buffer, std::size_t count) override {
        if (stream == platform::Stream::Output && Failed > 0) return FailingWith(ENOSPC, -1LL);
        return TestHost::WriteStream(stream, buffer, count);
    }
};

// A full disk that also takes the fatal line: the console's run-time error
// ends the run, and what the full disk left is still said. Any other fatal
// error whose line is lost says no more than the run-time error.
TEST_P(LostAdvice, AFullDiskThatTakesTheFatalLineStillSaysWhatItLeft) {
    const auto sources = SampleRecords(3);
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "disk full" : "device error");
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        ConsoleOnTheFullDisk host(BinDirectory());
        host.Plan.First = 2;
        host.Plan.Count = 100;
        host.Plan.Error = full ? ENOSPC : EIO;
        host.Plan.Only = Operation::Write;
        host.Plan.File = "PLAYERS.BAK";
        const int status = fault_runs::RunUnder(host, GetParam());
        const std::string advice = "PLAYERS.BAK did not fit: the disk is full";
        EXPECT_EQ(status, 101) << host.Console;
        EXPECT_NE(host.Console.find("Runtime error 101 at standard output.\r\n"), std::string::npos) << host.Console;
        EXPECT_EQ(host.Console.find(advice) != std::string::npos, full) << host.Console;
        if (full) {
            EXPECT_LT(host.Console.find("Runtime error 101"), host.Console.find(advice));
        }
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), StoredBytes(sources));
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, LostAdvice, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
