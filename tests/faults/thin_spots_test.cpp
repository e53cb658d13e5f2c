// The thin spots of a run, each as a table: the retry of every record
// operation when access is denied, the bound on a critical-error handler
// that keeps answering "retry", a failing shortening or flush of the
// backup file, and the swap's status decided from the files.
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "dos/interrupts.h"
#include "dos/dos_files.h"
#include "recfile/record_access.h"
#include "run/run_state.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using fault_runs::RunInProcess;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::FaultPlan;
using testing_support::Forever;
using testing_support::Operation;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

constexpr char Player[] = "PLAYERS.QZT";
constexpr char Backup[] = "PLAYERS.BAK";

// After the count: the record operations and what follows them.
bool AfterTheCount() { return run::Run.RecordCount > 0; }

struct Outcome {
    int Status = -1;
    std::string Console;
    std::vector<unsigned> Sleeps;
    long Matched = 0, Failed = 0, MatchedAfterFailure = 0;
    bool HasPlayer = false, HasBackup = false;
    Bytes PlayerBytes, BackupBytes;
};

// What follows the console line: the advice line on standard error, if any.
std::string AdviceAfter(const std::string& console, const std::string& line) {
    return console.size() > line.size() ? console.substr(line.size()) : std::string();
}

// The advice after a fatal error that left PLAYERS.BAK partial.
std::string PartialBackupAdvice(Tool tool, int record) {
    return std::string(ProgramName(tool)) + ": PLAYERS.QZT is unchanged; PLAYERS.BAK is partial (it ends before record " +
           std::to_string(record) +
           ") and must not be used. Mend the cause and run again.\n";
}

void AnswerRetry(platform::DosRegisters& registers) { registers.AX.Low = platform::CriticalRetry; }

// One in-process run of the tool over original in a fresh directory.
Outcome RunWith(Tool tool, const Bytes& original, const FaultPlan& plan, const fs::path& interpreter = BinDirectory(),
                platform::InterruptHandler critical = nullptr) {
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile(Player, original);
    FaultHost host(interpreter);
    host.Plan = plan;
    Outcome out;
    {
        ScopedHost scoped(host);
        if (critical != nullptr) platform::SetInterruptHandler(platform::CriticalErrorVector, critical);
        out.Status = RunInProcess(tool);
    }
    host.CloseLeftOpen();
    out.Console = host.Console;
    out.Sleeps = host.Sleeps;
    out.Matched = host.Matched;
    out.Failed = host.Failed;
    out.MatchedAfterFailure = host.MatchedAfterFailure;
    out.HasPlayer = dir.Exists(Player);
    out.HasBackup = dir.Exists(Backup);
    if (out.HasPlayer) out.PlayerBytes = dir.ReadFile(Player);
    if (out.HasBackup) out.BackupBytes = dir.ReadFile(Backup);
    return out;
}

struct RecordOperation {
    const char* What;
    Operation Call;
    const char* File;
};

// Every host call a record operation of the loop or of the finish makes.
// Positioning is not among them: a record is read and written at its
// offset in the one call, and a seek only moves the file's own position,
// so no host call is left there to deny.
const RecordOperation RecordOperations[] = {
    {"open of PLAYERS.QZT", Operation::Open, Player},
    {"read of PLAYERS.QZT", Operation::Read, Player},
    {"open of PLAYERS.BAK", Operation::Open, Backup},
    {"write of PLAYERS.BAK", Operation::Write, Backup},
    {"shortening of PLAYERS.BAK", Operation::SetFileSize, Backup},
    {"flush of PLAYERS.BAK", Operation::FlushFile, Backup},
};

FaultPlan Denied(const RecordOperation& op, long count) {
    FaultPlan plan;
    plan.First = 1;
    plan.Count = count;
    plan.Error = EACCES;
    plan.Only = op.Call;
    plan.File = op.File;
    plan.While = &AfterTheCount;
    return plan;
}

class ThinSpots : public ::testing::TestWithParam<Tool> {
protected:
    std::vector<records::SourcePlayerRecord> sources = SampleRecords(3);
    Bytes original = StoredBytes(sources);
    Bytes converted = ExpectedOutput(GetParam(), sources);
};

void ExpectBackOffs(const std::vector<unsigned>& sleeps, std::size_t count) {
    EXPECT_EQ(sleeps.size(), count);
    for (const unsigned ms : sleeps) {
        EXPECT_GE(ms, 500U);
        EXPECT_LE(ms, 999U);
    }
}

TEST_P(ThinSpots, ARecordOperationDeniedThreeTimesIsRetriedAndTheRunCompletes) {
    for (const RecordOperation& op : RecordOperations) {
        SCOPED_TRACE(op.What);
        FaultPlan none = Denied(op, 0);
        none.First = 0;
        const Outcome clean = RunWith(GetParam(), original, none);
        ASSERT_EQ(clean.Status, 0) << clean.Console;
        ASSERT_GT(clean.Matched, 0) << "the run makes that call";

        const Outcome r = RunWith(GetParam(), original, Denied(op, 3));
        EXPECT_EQ(r.Status, 0) << r.Console;
        // The notice of the retry on standard error, then the swap's report.
        EXPECT_EQ(r.Console, std::string(ProgramName(GetParam())) + ": " + op.File +
                                 ": access denied, retrying for up to 50 seconds\n" + Swapped);
        EXPECT_EQ(r.Failed, 3);
        // The same calls as the clean run and three more: the first operation took four attempts.
        EXPECT_EQ(r.Matched, clean.Matched + 3);
        EXPECT_GE(r.MatchedAfterFailure, 1);
        ExpectBackOffs(r.Sleeps, 3);
        EXPECT_TRUE(r.HasPlayer && !r.HasBackup);
        EXPECT_EQ(r.PlayerBytes, converted);
    }
}

TEST_P(ThinSpots, ARecordOperationDeniedEveryTimeGivesUpAfterFiftyRetries) {
    const std::regex unableToLock("Fatal Error - Unable to lock file (PLAYERS\\.QZT|PLAYERS\\.BAK) Code - (-?[0-9]+)\r\n");
    for (const RecordOperation& op : RecordOperations) {
        SCOPED_TRACE(op.What);
        const Outcome r = RunWith(GetParam(), original, Denied(op, Forever));
        EXPECT_EQ(r.Status, recfile::FatalErrorStatus) << r.Console;
        std::smatch line;
        ASSERT_TRUE(std::regex_search(r.Console, line, unableToLock)) << r.Console;
        EXPECT_EQ(line[1].str(), op.File);
        std::cout << op.What << ": " << "Fatal Error - Unable to lock file " << line[1].str() << " Code - " << line[2].str() << "\n";
        EXPECT_EQ(r.Failed, 1 + recfile::RetryLimit) << "the first attempt and fifty retries";
        EXPECT_EQ(r.MatchedAfterFailure, 0) << "nothing more of it after giving up";
        ExpectBackOffs(r.Sleeps, recfile::RetryLimit);
        EXPECT_TRUE(r.HasPlayer);
        EXPECT_EQ(r.PlayerBytes, original);
    }
}

TEST_P(ThinSpots, AFailingShorteningOrFlushOfTheBackupIsAFatalWriteError) {
    const struct Case {
        const char* What;
        Operation Call;
        int Error;
        int Code;
    } cases[] = {
        {"shortening, device error", Operation::SetFileSize, EIO, 162},
        {"shortening, disk full", Operation::SetFileSize, ENOSPC, 101},
        {"flush, device error", Operation::FlushFile, EIO, 162},
        {"flush, disk full", Operation::FlushFile, ENOSPC, 101},
        {"flush, quota", Operation::FlushFile, EDQUOT, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FaultPlan plan;
        plan.First = 1;
        plan.Error = c.Error;
        plan.Only = c.Call;
        plan.File = Backup;
        const Outcome r = RunWith(GetParam(), original, plan);
        EXPECT_EQ(r.Failed, 1);
        EXPECT_EQ(r.Status, recfile::FatalErrorStatus);
        EXPECT_EQ(r.Console, "Fatal Error - Error writing file PLAYERS.BAK Code - " + std::to_string(c.Code) + "\r\n");
        EXPECT_TRUE(r.Sleeps.empty()) << "not retried";
        EXPECT_TRUE(r.HasPlayer);
        EXPECT_EQ(r.PlayerBytes, original);
        EXPECT_EQ(r.BackupBytes, converted) << "every record was written before";
    }
}

TEST_P(ThinSpots, ACriticalErrorHandlerThatAnswersRetryIsBoundedInARun) {
    const struct Case {
        const char* What;
        Operation Call;
        const char* File;
        long Count;
        int Status;
        const char* Line;
    } cases[] = {
        {"write fails three times", Operation::Write, Backup, 3, 0, Swapped},
        {"read fails three times", Operation::Read, Player, 3, 0, Swapped},
        {"write fails every time", Operation::Write, Backup, Forever, 1,
         "Fatal Error - Error writing file PLAYERS.BAK Code - 162\r\n"},
        {"read fails every time", Operation::Read, Player, Forever, 1,
         "Fatal Error - Error reading file PLAYERS.QZT Code - 162\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FaultPlan plan;
        plan.First = 1;
        plan.Count = c.Count;
        plan.Error = EIO;
        plan.Only = c.Call;
        plan.File = c.File;
        plan.While = &AfterTheCount;
        const Outcome r = RunWith(GetParam(), original, plan, BinDirectory(), &AnswerRetry);
        EXPECT_EQ(r.Status, c.Status) << r.Console;
        const std::string line = c.Line;
        EXPECT_EQ(r.Console.substr(0, line.size()), line);
        // A write that fails for good leaves a partial PLAYERS.BAK, and the advice says so.
        const bool partial = c.Status != 0 && c.File == Backup;
        EXPECT_EQ(AdviceAfter(r.Console, line), partial ? PartialBackupAdvice(GetParam(), 0) : "") << r.Console;
        EXPECT_TRUE(r.Sleeps.empty()) << "a critical retry does not back off";
        if (c.Count == Forever) {
            EXPECT_EQ(r.Failed, 1 + platform::CriticalRetryLimit);
            EXPECT_EQ(r.PlayerBytes, original);
        } else {
            EXPECT_EQ(r.Failed, c.Count);
            EXPECT_EQ(r.PlayerBytes, converted);
        }
    }
}

TEST_P(ThinSpots, TheSwapStatusIsDecidedFromTheFiles) {
    const struct Case {
        const char* What;
        const char* Script;  // the interpreter on PATH, run in the player directory
        int Status;
        const char* Report;
        bool PlayerConverted, BackupLeft;
    } cases[] = {
        {"does nothing and exits 0", "exit 0", 3, "Exec successful. Child process exit code = 0\r\nAll Done!\r\n", false,
         true},
        {"only deletes and exits 0", "[ \"$2\" = del ] && rm -f PLAYERS.QZT; exit 0", 3,
         "Exec successful. Child process exit code = 0\r\nAll Done!\r\n", false, true},
        {"swaps and exits 1", "[ \"$2\" = ren ] && mv PLAYERS.BAK PLAYERS.QZT; exit 1", 0,
         "Exec successful. Child process exit code = 1\r\nAll Done!\r\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir outside;
        PlantInterpreter(outside.Path(), c.Script);
        const Outcome r = RunWith(GetParam(), original, FaultPlan{}, outside.Path());
        EXPECT_EQ(r.Status, c.Status) << r.Console;
        EXPECT_EQ(r.Console.substr(0, std::string(c.Report).size()), c.Report) << r.Console;
        EXPECT_EQ(r.HasBackup, c.BackupLeft);
        if (c.PlayerConverted) {
            EXPECT_EQ(r.PlayerBytes, converted);
        } else if (r.HasPlayer) {
            EXPECT_EQ(r.PlayerBytes, original);
            EXPECT_EQ(r.BackupBytes, converted);
        } else {
            EXPECT_EQ(r.BackupBytes, converted);
        }
    }
}

// A close releases the handle whatever it answers, so a denied close is
// made once and ends the run as the denial it was (code 5), never as a
// retry that finds the file no longer open (code 103). The backup file's
// first close, right after its creation, is not looked at: the open that
// follows reports; the close of the record written is the one that ends
// the run.
TEST_P(ThinSpots, ADeniedCloseIsNotReportedAsAFileThatIsNotOpen) {
    const struct Case {
        const char* File;
        long Failed;  // closes denied before the run ends
    } cases[] = {{Player, 1}, {Backup, 2}};
    for (const Case& c : cases) {
        for (const long count : {3L, Forever}) {
            SCOPED_TRACE(testing::Message() << c.File << ", denied " << (count == 3 ? "three times" : "every time"));
            const RecordOperation op{"close", Operation::Close, c.File};
            const Outcome r = RunWith(GetParam(), original, Denied(op, count));
            EXPECT_EQ(r.Status, recfile::FatalErrorStatus) << r.Console;
            const std::string line = std::string("Fatal Error - Error closing file ") + c.File + " Code - 5\r\n";
            EXPECT_EQ(r.Console.substr(0, line.size()), line);
            // The backup file was opened: the advice says what it holds.
            EXPECT_EQ(AdviceAfter(r.Console, line), c.File == Backup ? PartialBackupAdvice(GetParam(), 0) : "") << r.Console;
            EXPECT_EQ(r.Failed, c.Failed) << "one attempt at the record's close";
            EXPECT_EQ(r.MatchedAfterFailure, 0) << "no close of it after the denied one";
            EXPECT_TRUE(r.Sleeps.empty()) << "a close is not retried";
            EXPECT_TRUE(r.HasPlayer);
            EXPECT_EQ(r.PlayerBytes, original);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ThinSpots, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
