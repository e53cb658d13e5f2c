// The read made ahead is speculative: whatever it meets other than a clean
// whole record is dropped and the record is read again in order, so a run
// whose reads made ahead fail gives the console, the waits, the status and
// the files of the run in which nothing made ahead failed.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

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
using fault_runs::RunInProcess;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::FaultPlan;
using testing_support::Forever;
using testing_support::Operation;
using testing_support::OperationName;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

constexpr int Records = 4;

// A fault host that, beside its plan, refuses every open the read made
// ahead makes (access denied): no read made ahead is ever taken.
class RefusingAhead : public FaultHost {
public:
    using FaultHost::FaultHost;
    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override {
        if (OnHelperThread()) return FailingWith(EACCES, platform::NoFile);
        return FaultHost::OpenFile(path, request, info);
    }
};

struct Outcome {
    int Status = -1;
    std::string Console;
    std::vector<unsigned> Sleeps;
    std::map<std::string, Bytes> Files;
    long Failed = 0;
    long AheadCalls = 0;
};

// One in-process run over a fresh directory, under host (a FaultHost).
template <class Host>
Outcome RunUnder(Tool tool, const std::vector<const char*>& arguments, const FaultPlan& plan,
                 const std::function<void(Host&)>& aim = {}) {
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(Records)));
    Host host(BinDirectory());
    host.Plan = plan;
    if (aim) aim(host);
    Outcome outcome;
    {
        ScopedHost scoped(host);
        outcome.Status = RunInProcess(tool, arguments);
    }
    host.CloseLeftOpen();
    // The free bytes the room line tells move with the disk between runs.
    static const std::regex freeBytes("[0-9]+ are free");
    outcome.Console = std::regex_replace(host.Console, freeBytes, "N are free");
    outcome.Sleeps = host.Sleeps;
    for (const std::string& name : Entries(dir.Path())) outcome.Files[name] = dir.ReadFile(name);
    outcome.Failed = host.Failed;
    for (const auto& [operation, calls] : host.AheadPerOperation) outcome.AheadCalls += calls;
    return outcome;
}

void ExpectSame(const Outcome& run, const Outcome& expected) {
    EXPECT_EQ(run.Status, expected.Status) << run.Console;
    EXPECT_EQ(run.Console, expected.Console);
    EXPECT_EQ(run.Sleeps, expected.Sleeps) << "the waits, and the pseudo-random sequence they draw";
    EXPECT_TRUE(run.Files == expected.Files) << "the files left";
}

struct Mode {
    const char* What;
    std::vector<const char*> Arguments;
};
const Mode Modes[] = {{"conversion", {}}, {"--check", {"--check"}}};

class ReadAhead : public ::testing::TestWithParam<Tool> {};

// Each call of the reads made ahead fails in turn, once or from there on,
// as a device error or as access denied: each is dropped, and the record is
// read in order, meeting nothing. No retry line, no wait.
TEST_P(ReadAhead, AFaultOnlyTheReadAheadMeetsChangesNothing) {
    for (const Mode& mode : Modes) {
        SCOPED_TRACE(mode.What);
        const Outcome clean = RunUnder<FaultHost>(GetParam(), mode.Arguments, {});
        ASSERT_EQ(clean.Status, 0) << clean.Console;
        ASSERT_TRUE(clean.Sleeps.empty());
        // Conversion: records 1..3 are read ahead; --check: records 1 and 3.
        ASSERT_EQ(clean.AheadCalls, mode.Arguments.empty() ? 3 * (Records - 1) : 3 * (Records / 2));
        for (const long count : {1L, Forever}) {
            for (const int error : {EIO, EACCES}) {
                for (long n = 1; n <= clean.AheadCalls; ++n) {
                    SCOPED_TRACE(testing::Message() << "call " << n << " made ahead fails "
                                                    << (count == 1 ? "once" : "from there on") << ", errno " << error);
                    FaultPlan plan;
                    plan.First = n;
                    plan.Count = count;
                    plan.Error = error;
                    const Outcome run = RunUnder<FaultHost>(GetParam(), mode.Arguments, plan, [](FaultHost& host) {
                        host.Plan.While = [&host] { return host.OnHelperThread(); };
                    });
                    EXPECT_GE(run.Failed, 1) << "the read made ahead met the fault";
                    ExpectSame(run, clean);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// Where the record loop meets a fault, it meets it exactly as without reads
// made ahead: the same retries, the same waits drawn in the same order, the
// same stop. The run to match is the same run with every read made ahead
// refused, so that each record is read in order. A fault of the player
// file lasts from a record on, on whichever thread meets it; one of the
// backup file is counted among the loop's own calls.
TEST_P(ReadAhead, TheSequentialRunsRetriesAndStopsAreKept) {
    struct Case {
        const char* What;
        Operation Only;
        const char* File;
        int FromRecord;  // -1: from call First of the loop's own, Count calls
        long First;
        long Count;
        int Error;
    };
    const Case cases[] = {
        {"reads refused from record 2 on", Operation::Read, "PLAYERS.QZT", 2, 1, Forever, EACCES},
        {"reads failing from record 1 on", Operation::Read, "PLAYERS.QZT", 1, 1, Forever, EIO},
        {"opens of the player file refused from record 3 on", Operation::Open, "PLAYERS.QZT", 3, 1, Forever, EACCES},
        {"closes of the player file failing from record 2 on", Operation::Close, "PLAYERS.QZT", 2, 1, Forever, EIO},
        {"a write of record 1 refused three times", Operation::Write, "PLAYERS.BAK", -1, 2, 3, EACCES},
        {"an open of the backup file refused at record 2", Operation::Open, "PLAYERS.BAK", -1, 3, 1, EACCES},
        {"a write of record 2 failing", Operation::Write, "PLAYERS.BAK", -1, 3, Forever, EIO},
        {"a close of the backup file failing", Operation::Close, "PLAYERS.BAK", -1, 2, 1, EIO},
    };
    for (const Mode& mode : Modes) {
        for (const Case& c : cases) {
            if (!mode.Arguments.empty() && std::string(c.File) == "PLAYERS.BAK") continue;
            SCOPED_TRACE(testing::Message() << mode.What << ": " << c.What);
            FaultPlan plan;
            plan.Only = c.Only;
            plan.File = c.File;
            plan.First = c.First;
            plan.Count = c.Count;
            plan.Error = c.Error;
            const int from = c.FromRecord;
            const auto aim = [from](FaultHost& host) {
                if (from >= 0) {
                    // The read made ahead of a record runs while the one before it is converted.
                    host.Plan.While = [&host, from] {
                        return run::Run.RecordCount > 0 && run::Run.RecordNumber + (host.OnHelperThread() ? 1 : 0) >= from;
                    };
                } else {
                    host.Plan.While = [&host] { return !host.OnHelperThread(); };
                }
            };
            const Outcome sequential = RunUnder<RefusingAhead>(GetParam(), mode.Arguments, plan, aim);
            const Outcome ahead = RunUnder<FaultHost>(GetParam(), mode.Arguments, plan, aim);
            EXPECT_GE(sequential.Failed, 1) << "the case meets a fault";
            EXPECT_NE(sequential.Console.find(sequential.Status == 0 ? "retrying" : "Error"), std::string::npos)
                << sequential.Console;
            EXPECT_GE(ahead.Failed, 1);
            ExpectSame(ahead, sequential);
            if (HasFailure()) return;
        }
    }
}

// Another program writes record 2 while the run waits to write record 1:
// the read of record 2 made before that wait is older than the sequential
// run's read, and is not taken.
template <class Base>
class WritingDuringTheWait : public Base {
public:
    using Base::Base;
    void SleepMilliseconds(unsigned ms) override {
        Base::SleepMilliseconds(ms);
        if (written_) return;
        written_ = true;
        const Bytes update(RecordSize, 0x44);
        std::fstream file("PLAYERS.QZT", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(2 * RecordSize);
        file.write(reinterpret_cast<const char*>(update.data()), static_cast<std::streamsize>(update.size()));
    }

private:
    bool written_ = false;
};

TEST_P(ReadAhead, ARecordReadBeforeAWaitIsReadAgain) {
    FaultPlan plan;
    plan.Only = Operation::Write;
    plan.File = "PLAYERS.BAK";
    plan.First = 2;
    plan.Error = EACCES;
    const auto mainOnly = [](FaultHost& host) { host.Plan.While = [&host] { return !host.OnHelperThread(); }; };
    const Outcome sequential = RunUnder<WritingDuringTheWait<RefusingAhead>>(GetParam(), {}, plan, mainOnly);
    const Outcome ahead = RunUnder<WritingDuringTheWait<FaultHost>>(GetParam(), {}, plan, mainOnly);
    ASSERT_EQ(sequential.Sleeps.size(), 1U) << sequential.Console;
    ExpectSame(ahead, sequential);
}

// What only the read made ahead meets, once, at its first read: the name
// held another file at that moment (put back before the record is read
// in order), or the file ended early. Dropped: the run is the clean one.
enum class Meets { AnotherFile, AShortRead, NoByte };

class MeetingOnce : public FaultHost {
public:
    MeetingOnce(const std::filesystem::path& interpreterDirectory, Meets meets)
        : FaultHost(interpreterDirectory), meets_(meets) {}
    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override {
        if (OnHelperThread() && !done_ && meets_ == Meets::AnotherFile) {
            done_ = true;
            return FaultHost::OpenFile("other.qzt", request, info);
        }
        return FaultHost::OpenFile(path, request, info);
    }
    long long ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) override {
        if (OnHelperThread() && !done_ && meets_ != Meets::AnotherFile) {
            done_ = true;
            if (meets_ == Meets::NoByte) return 0;
            return FaultHost::ReadAt(file, buffer, count / 2, offset);
        }
        return FaultHost::ReadAt(file, buffer, count, offset);
    }

    [[nodiscard]] bool Met() const { return done_; }

private:
    Meets meets_;
    bool done_ = false;
};

TEST_P(ReadAhead, AnotherFileOrAShortReadMetOnlyAheadIsDropped) {
    const Bytes other = StoredBytes(SampleRecords(Records, 99));
    for (const Mode& mode : Modes) {
        for (const Meets meets : {Meets::AnotherFile, Meets::AShortRead, Meets::NoByte}) {
            SCOPED_TRACE(testing::Message() << mode.What << ", meets " << static_cast<int>(meets));
            const auto plant = [&other](FaultHost&) { ScratchDir::WriteFileAt("other.qzt", other); };
            Outcome clean = RunUnder<FaultHost>(GetParam(), mode.Arguments, {}, plant);
            ScratchDir dir;
            dir.Enter();
            dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(Records)));
            dir.WriteFile("other.qzt", other);
            MeetingOnce host(BinDirectory(), meets);
            Outcome run;
            {
                ScopedHost scoped(host);
                run.Status = RunInProcess(GetParam(), mode.Arguments);
            }
            host.CloseLeftOpen();
            static const std::regex freeBytes("[0-9]+ are free");
            run.Console = std::regex_replace(host.Console, freeBytes, "N are free");
            run.Sleeps = host.Sleeps;
            for (const std::string& name : Entries(dir.Path())) run.Files[name] = dir.ReadFile(name);
            ASSERT_EQ(clean.Status, 0) << clean.Console;
            EXPECT_TRUE(host.Met());
            ExpectSame(run, clean);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ReadAhead, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
