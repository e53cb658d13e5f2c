// What one record costs in host calls. On a file server every call is a
// round trip, so the loop asks for nothing that an open has answered: both
// files are still opened and closed for every record, and nothing else is
// asked. Counted as the difference of two runs, so that start-up, the count
// and the swap cancel.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

using namespace tool_runs;
using fault_runs::RunInProcess;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::OperationName;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

using CallCounts = std::map<std::string, long>;

struct Counted {
    CallCounts Calls;
    std::vector<FaultHost::OpenCall> Opens;
    long CachedOpens = 0;
};

// One clean in-process run over a player file of that many records.
Counted RunOver(Tool tool, int records, const std::vector<const char*>& arguments) {
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(records)));
    FaultHost host(BinDirectory());
    int status = -1;
    {
        ScopedHost scoped(host);
        status = RunInProcess(tool, arguments);
    }
    host.CloseLeftOpen();
    EXPECT_EQ(status, 0) << host.Console;
    Counted counted;
    for (const auto& [operation, calls] : host.PerOperation) counted.Calls[OperationName(operation)] = calls;
    counted.Opens = host.Opens;
    for (const FaultHost::OpenCall& open : host.Opens) counted.CachedOpens += open.CachedInfo ? 1 : 0;
    return counted;
}

class RecordCost : public ::testing::TestWithParam<Tool> {};

TEST_P(RecordCost, ARecordCostsItsOpensItsClosesItsReadAndItsWriteAndNothingElse) {
    const struct Case {
        const char* What;
        std::vector<const char*> Arguments;
        CallCounts PerRecord;
    } cases[] = {
        {"conversion", {}, {{"Close", 2}, {"Open", 2}, {"Read", 1}, {"Write", 1}}},
        {"--check", {"--check"}, {{"Close", 1}, {"Open", 1}, {"Read", 1}}},
    };
    constexpr int Few = 3;
    constexpr int More = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Counted few = RunOver(GetParam(), Few, c.Arguments);
        const Counted more = RunOver(GetParam(), More, c.Arguments);
        CallCounts extra = more.Calls;
        for (const auto& [operation, calls] : few.Calls) extra[operation] -= calls;
        CallCounts perRecord;
        for (const auto& [operation, calls] : extra) {
            if (calls == 0) continue;
            EXPECT_EQ(calls % (More - Few), 0) << operation;
            perRecord[operation] = calls / (More - Few);
        }
        EXPECT_EQ(perRecord, c.PerRecord);
        // Every open the extra records make takes the description the open brought.
        EXPECT_EQ(more.CachedOpens - few.CachedOpens, extra["Open"]);
    }
}

// The descriptions the identity checks start from and end with are fetched
// whole: the count's open of the player file and the first open of the
// backup file, and the holds before the swap; the opens between take what
// the open brought.
TEST_P(RecordCost, TheFirstAndLastOpenOfEachFileFetchItsDescription) {
    const Counted run = RunOver(GetParam(), 3, {});
    for (const char* file : {"PLAYERS.QZT", "PLAYERS.BAK"}) {
        SCOPED_TRACE(file);
        std::vector<bool> cached;
        for (const FaultHost::OpenCall& open : run.Opens) {
            if (open.File == file && !open.Create) cached.push_back(open.CachedInfo);
        }
        ASSERT_GE(cached.size(), 4U);
        EXPECT_FALSE(cached.front()) << "the first open";
        EXPECT_FALSE(cached.back()) << "the hold before the swap";
        for (std::size_t i = 1; i + 1 < cached.size(); ++i) EXPECT_TRUE(cached[i]) << "open " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, RecordCost, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
