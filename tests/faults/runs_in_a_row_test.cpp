// Runs in a row in one process, in-process: each starts from the state a
// fresh program has, whatever the run before it left behind (a kill in the
// record loop, a fatal error after the retries ran out), so each ends as it
// ends alone. Between the runs in a row only the host changes, never the
// program's state.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
using testing_support::Forever;
using testing_support::Killed;
using testing_support::Operation;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

bool AfterTheCount() { return run::Run.RecordCount > 0; }

// The disk's free room, which other processes change from run to run, the
// same for every run: --check reports it.
class SteadyRoom : public FaultHost {
public:
    using FaultHost::FaultHost;
    bool FreeBytes(const char*, std::uint64_t& bytes) override {
        bytes = std::uint64_t{1} << 30;
        return true;
    }
};

struct Step {
    const char* What;
    std::vector<const char*> Arguments;
    FaultPlan Plan;
    bool BadField = false;  // a record with a code out of its range: --check lists it
};

// What a run left: its status (-1 when it was killed), its console, and
// the names and bytes in its directory.
struct Outcome {
    int Status = -1;
    std::string Console;
    std::vector<std::string> Names;
    std::vector<Bytes> Contents;
};

// The steps, each in a directory of its own with the same player file.
std::vector<Step> Steps() {
    FaultPlan killed;  // at the second record's write
    killed.First = 2;
    killed.Only = Operation::Write;
    killed.File = "PLAYERS.BAK";
    killed.Kill = true;
    FaultPlan deniedForever;  // every read of a record: the retries run out
    deniedForever.First = 1;
    deniedForever.Count = Forever;
    deniedForever.Error = EACCES;
    deniedForever.Only = Operation::Read;
    deniedForever.File = "PLAYERS.QZT";
    deniedForever.While = &AfterTheCount;
    FaultPlan deniedThrice = deniedForever;  // retried, then the run completes
    deniedThrice.Count = 3;
    return {
        {"killed while converting", {}, killed},
        {"denied until the retries run out", {}, deniedForever},
        {"denied three times", {}, deniedThrice},
        {"killed while checking", {"--check"}, [] {
             FaultPlan plan;
             plan.First = 2;
             plan.Only = Operation::Read;
             plan.File = "PLAYERS.QZT";
             plan.While = &AfterTheCount;
             plan.Kill = true;
             return plan;
         }()},
        {"killed while checking, as JSON", {"--check", "--json"}, [] {
             FaultPlan plan;
             plan.First = 2;
             plan.Only = Operation::Read;
             plan.File = "PLAYERS.QZT";
             plan.While = &AfterTheCount;
             plan.Kill = true;
             return plan;
         }()},
        {"a check", {"--check"}, {}},
        {"a check that finds a bad field", {"--check"}, {}, true},
        {"a conversion", {}, {}},
        {"a conversion again", {}, {}},
    };
}

// Runs the step in the directory under the host; the program's state is
// whatever the process holds.
Outcome RunStep(Tool tool, const Step& step, const ScratchDir& dir, SteadyRoom& host) {
    Outcome out;
    try {
        out.Status = fault_runs::RunInProcess(tool, step.Arguments);
    } catch (const Killed&) {
        out.Status = -1;
    }
    host.CloseLeftOpen();
    out.Console = host.Console;
    out.Names = Entries(dir.Path());
    for (const std::string& name : out.Names) out.Contents.push_back(dir.ReadFile(name));
    return out;
}

class RunsInARow : public ::testing::TestWithParam<Tool> {};

TEST_P(RunsInARow, EachEndsAsItEndsAlone) {
    const Bytes player = StoredBytes(SampleRecords(4));
    std::vector<records::SourcePlayerRecord> bad = SampleRecords(4);
    bad[1].SecondTable[2].Code471 = 9;
    const Bytes badPlayer = StoredBytes(bad);
    const std::vector<Step> steps = Steps();
    std::vector<Outcome> alone;
    for (const Step& step : steps) {
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", step.BadField ? badPlayer : player);
        SteadyRoom host(BinDirectory());
        host.Plan = step.Plan;
        ScopedHost scoped(host);
        alone.push_back(RunStep(GetParam(), step, dir, host));
    }
    // The same steps one after another, the program's state carried over:
    // only the host is put in place for each.
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    std::vector<std::unique_ptr<SteadyRoom>> hosts;
    for (const Step& step : steps) {
        dirs.push_back(std::make_unique<ScratchDir>());
        hosts.push_back(std::make_unique<SteadyRoom>(BinDirectory()));
        hosts.back()->Plan = step.Plan;
    }
    std::vector<Outcome> inARow;
    {
        ScopedHost scoped(*hosts.front());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            dirs[i]->Enter();
            dirs[i]->WriteFile("PLAYERS.QZT", steps[i].BadField ? badPlayer : player);
            (void)platform::SetHost(hosts[i].get());
            inARow.push_back(RunStep(GetParam(), steps[i], *dirs[i], *hosts[i]));
        }
    }
    // Each directory goes back to the one entered before it: the last first.
    while (!dirs.empty()) dirs.pop_back();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].What);
        EXPECT_EQ(inARow[i].Status, alone[i].Status) << inARow[i].Console;
        EXPECT_EQ(inARow[i].Console, alone[i].Console);
        EXPECT_EQ(inARow[i].Names, alone[i].Names);
        EXPECT_TRUE(inARow[i].Contents == alone[i].Contents);
    }
    // What each leaves, for the row to mean something.
    EXPECT_EQ(alone[0].Status, -1);
    EXPECT_EQ(alone[1].Status, 1);
    EXPECT_EQ(alone[2].Status, 0);
    EXPECT_EQ(alone[3].Status, -1);
    EXPECT_EQ(alone[4].Status, -1);
    EXPECT_EQ(alone[5].Status, 0);
    EXPECT_EQ(alone[6].Status, 201);
    EXPECT_EQ(alone[6].Console.find('{'), std::string::npos) << alone[6].Console;
    EXPECT_EQ(alone[7].Status, 0);
}

INSTANTIATE_TEST_SUITE_P(BothTools, RunsInARow, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
