// What one record costs in host calls. On a file server every call is a
// round trip, so the loop asks for nothing that an open has answered: both
// files are still opened and closed for every record, and nothing else is
// asked. Of the three existence tests a record once cost, the player
// file's (before its open) and the backup file's two (before the write,
// and before its open) are all answered by the opens themselves: a name is
// looked at only when its open fails. The seeks are positions, no call.
// The read of each record after the first is made ahead, on the helper
// thread, with the same three calls. Counted as the difference of two runs,
// so that start-up, the count and the swap cancel.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/checksum.h"
#include "child_process.h"
#include "fault_host.h"
#include "in_process_edit.h"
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
    CallCounts Ahead;  // of them, the calls made ahead on the helper thread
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
    for (const auto& [operation, calls] : host.AheadPerOperation) counted.Ahead[OperationName(operation)] = calls;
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
        // The calls made ahead for so many extra records: each record of a
        // conversion after the first, every other record of --check (the
        // loop reads one while the helper reads the next).
        CallCounts AheadForTheExtraRecords;
    } cases[] = {
        {"conversion", {}, {{"Close", 2}, {"Open", 2}, {"Read", 1}, {"Write", 1}}, {{"Close", 2}, {"Open", 2}, {"Read", 2}}},
        {"--check", {"--check"}, {{"Close", 1}, {"Open", 1}, {"Read", 1}}, {{"Close", 1}, {"Open", 1}, {"Read", 1}}},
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
        CallCounts ahead = more.Ahead;
        for (const auto& [operation, calls] : few.Ahead) ahead[operation] -= calls;
        EXPECT_EQ(ahead, c.AheadForTheExtraRecords);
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

// A whole-file checksum reads its file in pieces of checksum::ReadPiece
// bytes into one buffer, with an edit's record in place when it has one.
TEST(WholeFileChecksum, ReadsByTheMegabyte) {
    const Bytes bytes = StoredBytes(SampleRecords(300));
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    const long pieces = static_cast<long>((bytes.size() + checksum::ReadPiece - 1) / checksum::ReadPiece);
    ASSERT_GT(pieces, 2);
    Bytes patched = bytes;
    const Bytes record(RecordSize, 0x5a);
    const std::int64_t at = 100 * static_cast<std::int64_t>(RecordSize);
    std::copy(record.begin(), record.end(), patched.begin() + at);
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", bytes);
    FaultHost host(BinDirectory());
    ScopedHost scoped(host);
    platform::FileInfo info;
    const platform::HostFile file = host.OpenFile("PLAYERS.QZT", platform::OpenRequest{}, info);
    ASSERT_NE(file, platform::NoFile);
    checksum::Digest whole;
    ASSERT_TRUE(checksum::ChecksumFile(file, size, RecordSize, nullptr, whole));
    EXPECT_EQ(host.PerOperation[testing_support::Operation::Read], pieces);
    EXPECT_EQ(whole, checksum::ChecksumOf(bytes.data(), bytes.size()));
    checksum::Digest edited;
    ASSERT_EQ(checksum::SumOpenFile(file, size, RecordSize, nullptr, {at, record.data(), record.size()}, edited),
              checksum::FileSum::Whole);
    EXPECT_EQ(host.PerOperation[testing_support::Operation::Read], 2 * pieces);
    EXPECT_EQ(edited, checksum::ChecksumOf(patched.data(), patched.size()));
    checksum::Digest beyond;
    EXPECT_EQ(checksum::SumOpenFile(file, size + 1, RecordSize, nullptr, {}, beyond), checksum::FileSum::Shorter);
    (void)host.CloseFile(file);
}

// plyedit's edit and its undo each sum the whole file (the edit twice: before
// the undo file is written and again just before its write): their reads grow
// by the pieces, not by the records.
TEST(WholeFileChecksum, PlyeditsReadsGrowWithTheMegabytesNotTheRecords) {
    const auto readsOf = [](int records, bool undo) {
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(records)));
        const auto run = [](const std::vector<const char*>& arguments) {
            FaultHost host(BinDirectory());
            host.LockForReal = false;
            int status = -1;
            {
                ScopedHost scoped(host);
                status = fault_runs::RunEditInProcess(arguments);
            }
            host.CloseLeftOpen();
            EXPECT_EQ(status, 0) << host.Console;
            return host.PerOperation[testing_support::Operation::Read];
        };
        const long edit = run({"--record", "1", "--set", "Value19=4660", "PLAYERS.QZT"});
        return undo ? run({"--undo", "PLAYERS.QZT"}) : edit;
    };
    const auto piecesOf = [](int records) {
        return static_cast<long>((static_cast<std::size_t>(records) * RecordSize + checksum::ReadPiece - 1) /
                                 checksum::ReadPiece);
    };
    constexpr int Few = 40;
    constexpr int More = 300;
    const long morePieces = piecesOf(More) - piecesOf(Few);
    EXPECT_EQ(readsOf(More, false) - readsOf(Few, false), 2 * morePieces) << "the edit";
    EXPECT_EQ(readsOf(More, true) - readsOf(Few, true), morePieces) << "the undo";
}

INSTANTIATE_TEST_SUITE_P(BothTools, RecordCost, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
