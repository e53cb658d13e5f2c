// A stop signal arriving before each call of a whole run in turn, the tools
// run in this process. Before the swap, the run stops at the next record
// boundary with one line that says where, and PLAYERS.QZT is unchanged; from
// the swap on, the run goes on to its end. The dry run and --finish-swap
// stop before they change anything, or not at all.
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "host/host.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using fault_runs::RunInProcess;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::Operation;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

constexpr int Records = 3;
constexpr int Signal = SIGTERM;
constexpr int StoppedStatus = 128 + Signal;
constexpr char Record[] = "plyconv-finished.rec";

// SIGTERM arrives just before the chosen counted call (0: never). The hold
// is the run time's to keep; this process's own signals are left alone.
class SignalHost : public FaultHost {
public:
    SignalHost(long at) : FaultHost(BinDirectory()) {
        Plan.While = [this, at] {
            if (++seen_ == at) platform::NotedStopSignal.store(Signal);
            return false;
        };
    }
    void HoldStopSignals(bool hold) override { Holds.push_back(hold); }

    std::vector<bool> Holds;

private:
    long seen_ = 0;
};

struct Outcome {
    int Status = -1;
    std::string Console;
    std::vector<bool> Holds;
    long Calls = 0;
};

Outcome RunWithSignalAt(Tool tool, long at, const std::vector<const char*>& arguments = {}) {
    SignalHost host(at);
    Outcome outcome;
    {
        ScopedHost scoped(host);
        outcome.Status = RunInProcess(tool, arguments);
    }
    host.CloseLeftOpen();
    outcome.Console = host.Console;
    outcome.Holds = host.Holds;
    outcome.Calls = host.Calls;
    return outcome;
}

// Where the runs of a sweep stopped: the record of each stop in order, and
// the first call from which the run went on to its end.
struct Sweep {
    std::vector<int> StoppedAt;
    long FirstCompleted = 0;
};

class StopSignalSweep : public ::testing::TestWithParam<Tool> {
protected:
    const std::vector<records::SourcePlayerRecord> sources = SampleRecords(Records);
    const Bytes original = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(GetParam(), sources);
    const std::string tool = ProgramName(GetParam());

    // A run may stop (true) only while nothing later has gone on to the end.
    static void Note(Sweep& sweep, long at, bool stopped, int record) {
        if (stopped) {
            EXPECT_EQ(sweep.FirstCompleted, 0) << "stopped after a signal at an earlier call let the run go on";
            sweep.StoppedAt.push_back(record);
        } else if (sweep.FirstCompleted == 0) {
            sweep.FirstCompleted = at;
        }
    }
};

TEST_P(StopSignalSweep, AConversionStopsAtTheNextRecordUntilTheSwapAndNotOnceItBegins) {
    long total = 0;
    {
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        const Outcome clean = RunWithSignalAt(GetParam(), 0);
        ASSERT_EQ(clean.Status, 0) << clean.Console;
        ASSERT_EQ(clean.Console, Swapped);
        total = clean.Calls;
    }
    const std::regex inLoop(tool + ": stopped by signal 15 at record ([0-9]+) of 3: PLAYERS\\.QZT is unchanged; "
                                   "(PLAYERS\\.BAK is partial \\(converted only up to record ([0-9]+)\\) and must not be "
                                   "used|no record was converted)\\.\n");
    // Before the loop, in the look for a converted layout, which reads records too.
    const std::string beforeLoop = tool + ": stopped by signal 15; nothing was changed.\n";
    const std::string afterLoop = tool + ": stopped by signal 15 after all 3 records, before the swap: PLAYERS.QZT is "
                                         "unchanged; PLAYERS.BAK must not be used. Run again to convert.\n";
    Sweep sweep;
    for (long at = 1; at <= total; ++at) {
        SCOPED_TRACE(testing::Message() << "signal before call " << at << " of " << total);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        const Outcome r = RunWithSignalAt(GetParam(), at);
        EXPECT_EQ(r.Holds, (std::vector<bool>{true, false})) << "held from the start, let through at the end";
        const bool stopped = r.Status == StoppedStatus;
        std::smatch m;
        int record = Records;
        if (stopped) {
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
            EXPECT_FALSE(dir.Exists(Record));
            if (std::regex_match(r.Console, m, inLoop)) {
                record = std::stoi(m[1]);
                if (m[3].matched) {
                    EXPECT_EQ(std::stoi(m[3]), record - 1);
                }
                // Every record before the boundary is in PLAYERS.BAK, converted; none after it.
                const Bytes backup = dir.Exists("PLAYERS.BAK") ? dir.ReadFile("PLAYERS.BAK") : Bytes{};
                EXPECT_EQ(backup, Bytes(converted.begin(), converted.begin() + record * static_cast<long>(RecordSize)));
            } else if (r.Console == beforeLoop) {
                record = -1;
                EXPECT_FALSE(dir.Exists("PLAYERS.BAK"));
            } else {
                EXPECT_EQ(r.Console, afterLoop);
            }
        } else {
            EXPECT_EQ(r.Status, 0);
            EXPECT_EQ(r.Console, Swapped) << "once the swap began, it goes on";
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        }
        if (!sweep.StoppedAt.empty() && stopped) {
            EXPECT_GE(record, sweep.StoppedAt.back()) << "a later signal never stops earlier";
        }
        Note(sweep, at, stopped, record);
        if (HasFailure()) return;
    }
    std::cout << tool << ": " << total << " calls; a signal before call 1.." << sweep.FirstCompleted - 1
              << " stops the run, from call " << sweep.FirstCompleted << " on the swap goes on\n";
    // The run stopped at every boundary: before the loop, before record 0,
    // between records, after the last.
    for (int record = -1; record <= Records; ++record) {
        EXPECT_NE(std::find(sweep.StoppedAt.begin(), sweep.StoppedAt.end(), record), sweep.StoppedAt.end()) << record;
    }
    EXPECT_GT(sweep.FirstCompleted, 0);
}

TEST_P(StopSignalSweep, TheDryRunStopsAtTheNextRecordOrEndsItsReportAndChangesNothing) {
    long total = 0;
    {
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        const Outcome clean = RunWithSignalAt(GetParam(), 0, {"--check"});
        ASSERT_EQ(clean.Status, 0) << clean.Console;
        total = clean.Calls;
    }
    const std::regex stop(tool + ": --check stopped by signal 15 at record ([0-9]+) of 3; nothing was changed\\.\n");
    Sweep sweep;
    for (long at = 1; at <= total; ++at) {
        SCOPED_TRACE(testing::Message() << "signal before call " << at << " of " << total);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        const Snapshot before = Take(dir.Path());
        const Outcome r = RunWithSignalAt(GetParam(), at, {"--check"});
        EXPECT_EQ(Take(dir.Path()), before);
        const bool stopped = r.Status == StoppedStatus;
        std::smatch m;
        int record = Records;
        if (stopped) {
            // The report so far, then the stop: its last line.
            const std::size_t last = r.Console.rfind('\n', r.Console.size() - 2);
            const std::string line = r.Console.substr(last == std::string::npos ? 0 : last + 1);
            ASSERT_TRUE(std::regex_match(line, m, stop)) << r.Console;
            record = std::stoi(m[1]);
            EXPECT_EQ(r.Console.find("check: a conversion now"), std::string::npos) << r.Console;
        } else {
            EXPECT_EQ(r.Status, 0);
            EXPECT_NE(r.Console.find("check: a conversion now would end with exit status 0\n"), std::string::npos)
                << r.Console;
        }
        Note(sweep, at, stopped, record);
        if (HasFailure()) return;
    }
    EXPECT_FALSE(sweep.StoppedAt.empty());
    EXPECT_GT(sweep.FirstCompleted, 0);
}

TEST_P(StopSignalSweep, FinishSwapStopsBeforeItChangesAnythingOrCompletesTheSwap) {
    // The conversion waits in PLAYERS.BAK: the rename could not be started.
    ScratchDir split;
    {
        split.Enter();
        split.WriteFile("PLAYERS.QZT", original);
        FaultHost host(BinDirectory());
        host.Plan.Only = Operation::RunProgram;
        host.Plan.First = 2;
        int status = -1;
        {
            ScopedHost scoped(host);
            status = RunInProcess(GetParam());
        }
        host.CloseLeftOpen();
        ASSERT_EQ(status, 3) << host.Console;
        EXPECT_NE(host.Console.find(tool + ": the interpreter could not be started for its ren (DOS error 31); PLAYERS.QZT "
                                           "was deleted but PLAYERS.BAK was not renamed; it holds the whole conversion. "
                                           "Run " + tool + " --finish-swap to install it.\n"),
                  std::string::npos)
            << host.Console;
        ASSERT_FALSE(split.Exists("PLAYERS.QZT"));
        ASSERT_TRUE(split.Exists(Record));
    }
    // Each run in a copy of it: this process holds the lock of the directory it ran in.
    const auto copyOfSplit = [&split](const ScratchDir& into) {
        for (const std::string& name : Entries(split.Path())) into.WriteFile(name, split.ReadFile(name));
    };
    long total = 0;
    {
        ScratchDir dir;
        dir.Enter();
        copyOfSplit(dir);
        const Outcome clean = RunWithSignalAt(GetParam(), 0, {"--finish-swap"});
        ASSERT_EQ(clean.Status, 0) << clean.Console;
        ASSERT_EQ(clean.Console, Swapped);
        total = clean.Calls;
    }
    Sweep sweep;
    for (long at = 1; at <= total; ++at) {
        SCOPED_TRACE(testing::Message() << "signal before call " << at << " of " << total);
        ScratchDir dir;
        dir.Enter();
        copyOfSplit(dir);
        const Snapshot before = Take(dir.Path());
        const Outcome r = RunWithSignalAt(GetParam(), at, {"--finish-swap"});
        const bool stopped = r.Status == StoppedStatus;
        if (stopped) {
            EXPECT_EQ(r.Console, tool + ": stopped by signal 15 before the swap; nothing was changed.\n");
            EXPECT_EQ(Take(dir.Path()), before);
        } else {
            EXPECT_EQ(r.Status, 0);
            EXPECT_EQ(r.Console, Swapped);
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        }
        Note(sweep, at, stopped, 0);
        if (HasFailure()) return;
    }
    EXPECT_FALSE(sweep.StoppedAt.empty());
    EXPECT_GT(sweep.FirstCompleted, 0);
}

INSTANTIATE_TEST_SUITE_P(BothTools, StopSignalSweep, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
