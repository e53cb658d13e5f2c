// What the look for a converted layout costs, counted in the host's reads
// and writes: a file whose record 0 carries no signature is read once (its
// record 0 twice), a converted file is read to its end and nothing is
// written, and a file that only begins converted is read as far as it looks
// converted, then converted.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
using testing_support::Operation;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

class LayoutReads : public ::testing::TestWithParam<Tool> {};

TEST_P(LayoutReads, OnlyAFileThatBeginsConvertedIsReadAheadAndARefusalWritesNothing) {
    const Tool tool = GetParam();
    constexpr long Records = 5;
    const auto sources = SampleRecords(Records);
    Bytes beginsConverted = ExpectedOutput(Tool::A, sources);
    const Bytes other = StoredBytes(SampleRecords(Records, 8));
    std::memcpy(beginsConverted.data() + 3 * RecordSize, other.data() + 3 * RecordSize, RecordSize);
    struct Case {
        const char* What;
        Bytes File;
        int Status;
        long Reads;
        bool Writes;
    };
    const Case cases[] = {
        {"a source file", StoredBytes(sources), 0, Records + 1, true},
        {"layout A", ExpectedOutput(Tool::A, sources), 65, Records, false},
        {"layout B", ExpectedOutput(Tool::B, sources), 65, Records, false},
        // Records 0..2 carry layout A's signature, record 3 does not. Read as
        // source records, layout A's are out of PLYCONVB's ranges.
        {"converted up to record 3", beginsConverted, tool == Tool::A ? 0 : 201, 4 + Records, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", c.File);
        FaultHost host(BinDirectory());
        int status = -1;
        {
            ScopedHost scoped(host);
            status = RunInProcess(tool);
        }
        host.CloseLeftOpen();
        EXPECT_EQ(status, c.Status) << host.Console;
        if (status == 201) continue;  // stopped inside the loop
        EXPECT_EQ(host.PerOperation[Operation::Read], c.Reads);
        EXPECT_EQ(host.PerOperation[Operation::Write] != 0, c.Writes);
        EXPECT_EQ(host.PerOperation[Operation::Create] != 0, c.Writes);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, LayoutReads, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
