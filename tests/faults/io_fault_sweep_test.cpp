// Every file and process call of a whole run fails in turn: once, or from
// there on, as a device error or as access denied. Whatever call fails, the
// player file is the original or the converted one, or (only when the
// failure fell between the delete and the rename) the converted file waits
// complete in PLAYERS.BAK; the status and the console say which.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using fault_runs::RunInProcess;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::Forever;
using testing_support::Operation;
using testing_support::OperationName;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

// The first three are the outcomes the sweep accepts; Other is whatever fits none of them and
// fails the run that left it.
enum class EndState { Original, Converted, SplitSwap, Other };

const char* EndStateName(EndState state) {
    switch (state) {
        case EndState::Original: return "original";
        case EndState::Converted: return "converted";
        case EndState::SplitSwap: return "split swap";
        case EndState::Other: return "other";
    }
    return "?";
}

// A split swap counts only with the finished-conversion record beside it:
// that is what lets --finish-swap complete it.
EndState EndStateOf(const ScratchDir& dir, const Bytes& original, const Bytes& converted) {
    // An entry under any other name decides the result before a file is read, so a leftover file
    // fails the sweep even when the player file is good.
    for (const std::string& name : Entries(dir.Path())) {
        if (name != "PLAYERS.QZT" && name != "PLAYERS.BAK" && name != "plyconv-finished.rec") return EndState::Other;
    }
    const bool player = dir.Exists("PLAYERS.QZT");
    const bool backup = dir.Exists("PLAYERS.BAK");
    // The original counts even with a PLAYERS.BAK beside it, since a conversion stopped partway
    // can leave one. The converted file counts only when the backup is gone, because the rename
    // takes it away.
    if (player && dir.ReadFile("PLAYERS.QZT") == original) return EndState::Original;
    if (player && !backup && dir.ReadFile("PLAYERS.QZT") == converted) return EndState::Converted;
    if (!player && backup && dir.ReadFile("PLAYERS.BAK") == converted && dir.Exists("plyconv-finished.rec")) {
        return EndState::SplitSwap;
    }
    return EndState::Other;
}

// The lines a stop before the swap shows.
constexpr const char* StopLines[] = {
    "during the conversion\n",
    "was written while it was converted",
    "another conversion is running in this directory\n",
    "is ambiguous",
    ", not a regular file\n",
    "hard links",
    "belongs to user",
    "is already in layout ",
    "plyconv-finished.rec cannot be read",
    "plyedit-undo.rec cannot be read",
};

// Whether the console holds the line the status calls for.
bool ConsoleMatches(int status, const std::string& console) {
    const auto has = [&console](const std::string& text) { return console.find(text) != std::string::npos; };
    switch (status) {
        case 3:
            // Status 3 has two accepted consoles: this one, where nothing was swapped and the
            // finished record is named, or the swap report that it falls through to.
            if (has("plyconv-finished.rec ") && has(": nothing was swapped\n") && !has("All Done!")) return true;
            [[fallthrough]];
        case 0:
        case 74: {
            // The report must start a line and be followed directly by All Done!, both ended by CR
            // LF. The interpreter's exit code may be any number, so this shows that the swap was
            // reported, not that it worked.
            static const std::regex swapReport(
                "(^|\n)(Exec successful\\. Child process exit code = [0-9]+|Dos error #[0-9]+)\r\nAll Done!\r\n");
            return std::regex_search(console, swapReport);
        }
        case 1: return has("Fatal Error - ") && has(" Code - ");
        case 65:
        case 75:
        case 76:
        // These statuses stop the run before the swap, so one of the stop lines must be there and
        // All Done! must not.
        case 77: return std::any_of(std::begin(StopLines), std::end(StopLines), has) && !has("All Done!");
        // The space after the number keeps a status from matching a longer one: 20 does not pass
        // on a console that says 201.
        default: return has("Runtime error " + std::to_string(status) + " ");
    }
}

struct Mode {
    const char* Name;
    long Count;
};
constexpr Mode Once{"once", 1};
constexpr Mode FromThereOn{"from there on", Forever};

using SweepCase = std::tuple<Tool, long, int>;  // tool, how many calls fail, errno

class IoFaultSweep : public ::testing::TestWithParam<SweepCase> {};

// One clean run records the sequence of host calls; then the run is repeated once for each call in
// it, with that call failing. This relies on the runs being deterministic: call n must be the same
// operation in both.
TEST_P(IoFaultSweep, EveryFailingCallLeavesOneOfTheThreeEndStates) {
    const auto [tool, count, error] = GetParam();
    const auto sources = SampleRecords(3);
    const Bytes original = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(tool, sources);

    // A clean run first: how many calls it makes, and where the interpreter runs.
    std::vector<Operation> clean;
    {
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        FaultHost host(BinDirectory());
        int status = -1;
        {
            ScopedHost scoped(host);
            status = RunInProcess(tool);
        }
        // Counted before CloseLeftOpen, which would hide a file the run forgot. The failing runs
        // below are not held to this.
        EXPECT_EQ(host.OpenFiles(), 0U) << "a run that completes closes every file it opened";
        host.CloseLeftOpen();
        ASSERT_EQ(status, 0) << host.Console;
        ASSERT_EQ(host.Console, Swapped);
        ASSERT_EQ(EndStateOf(dir, original, converted), EndState::Converted);
        clean = host.Sequence;
    }
    const long total = static_cast<long>(clean.size());
    std::vector<long> spawns;  // call numbers (from 1) of each RunProgram
    // The vector counts from 0 and the fault plan from 1, so an entry at index 4 is call 5.
    for (long i = 0; i < total; ++i) {
        if (clean[static_cast<std::size_t>(i)] == Operation::RunProgram) spawns.push_back(i + 1);
    }
    // The split swap check below reads spawns[0] and spawns[1], so any other count has to end the
    // test here.
    ASSERT_EQ(spawns.size(), 2U) << "the swap runs the interpreter twice: delete, then rename";

    std::map<EndState, int> states;
    std::map<int, int> statuses;
    int convertedNotZero = 0;
    std::ostringstream notable;
    for (long n = 1; n <= total; ++n) {
        const Operation failing = clean[static_cast<std::size_t>(n - 1)];
        SCOPED_TRACE(testing::Message() << "call " << n << " of " << total << " (" << OperationName(failing)
                                        << ") fails " << (count == 1 ? Once.Name : FromThereOn.Name) << " with errno "
                                        << error);
        // Directory and host are new for each n, so no file, lock or call count carries over from
        // the previous failure.
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        FaultHost host(BinDirectory());
        host.Plan.First = n;
        host.Plan.Count = count;
        host.Plan.Error = error;
        int status = -1;
        {
            ScopedHost scoped(host);
            status = RunInProcess(tool);
        }
        host.CloseLeftOpen();
        // At least one, not exactly one: when calls fail from there on, those made after call n
        // fail too.
        ASSERT_GE(host.Failed, 1) << "the run makes the same calls as the clean one up to the failing one";
        ASSERT_EQ(host.FirstFailure, failing);

        const EndState state = EndStateOf(dir, original, converted);
        ++states[state];
        ++statuses[status];
        EXPECT_NE(state, EndState::Other) << "status " << status << ", entries " << testing::PrintToString(Entries(dir.Path()))
                                          << "\n" << host.Console;
        // If the two spawns were calls 40 and 42, only n = 41 or 42 could leave this state: a
        // failure at 40 means the delete never ran, and one after 42 comes when the rename is
        // done.
        if (state == EndState::SplitSwap) {
            // The delete has run, the rename has not.
            EXPECT_GT(n, spawns[0]) << host.Console;
            EXPECT_LE(n, spawns[1]) << host.Console;
        }
        if (status == 0 || status == 74) {
            EXPECT_EQ(state, EndState::Converted) << host.Console;
        }
        // Status 0 may leave the finished record behind only if the console tells the user how to
        // remove it.
        if (status == 0 && host.Console.find("--finish-swap removes it") == std::string::npos) {
            EXPECT_FALSE(dir.Exists("plyconv-finished.rec")) << host.Console;
        }
        // Status 3 is left out because it does not settle the end state; the checks on the state
        // and the console still cover it.
        if (status != 0 && status != 3 && status != 74) {
            EXPECT_EQ(state, EndState::Original) << "status " << status << "\n" << host.Console;
        }
        // Not a failure in itself: the swap can succeed and a later call fail. These runs are only
        // listed in the report.
        if (state == EndState::Converted && status != 0) {
            ++convertedNotZero;
            notable << "  call " << n << " (" << OperationName(failing) << "): converted, status " << status << "\n";
        }
        if (status == 0 && host.Console != Swapped) {
            notable << "  call " << n << " (" << OperationName(failing) << "): status 0 after " << host.Console;
        }
        EXPECT_TRUE(ConsoleMatches(status, host.Console)) << "status " << status << "\n" << host.Console;
        if (state != EndState::Original && dir.Exists("plyconv-finished.rec")) {
            // Whatever the failure left, --finish-swap makes the conversion the
            // player file (in a copy: this process still holds the lock).
            ScratchDir copy;
            // The copy is finished by the real program in a child process, without the fault host,
            // so it meets none of the planned failures.
            for (const std::string& name : Entries(dir.Path())) copy.WriteFile(name, dir.ReadFile(name));
            const testing_support::ChildResult finished = RunTool(tool, copy.Path(), {"--finish-swap"});
            EXPECT_EQ(finished.Status, 0) << finished.Output << finished.Errors;
            EXPECT_EQ(EndStateOf(copy, original, converted), EndState::Converted) << finished.Output;
            EXPECT_FALSE(copy.Exists("plyconv-finished.rec")) << finished.Output;
        }
        // A fatal assertion inside a called helper returns only from that helper; this ends the
        // sweep as well.
        if (HasFatalFailure()) return;
    }

    std::ostringstream report;
    report << "sweep " << ProgramName(tool) << " " << (count == 1 ? Once.Name : FromThereOn.Name) << " errno " << error
           << ": runs=" << total;
    // Indexing the map adds a missing state as 0, so all four appear in the report.
    for (const EndState s : {EndState::Original, EndState::Converted, EndState::SplitSwap, EndState::Other}) {
        report << " " << EndStateName(s) << "=" << states[s];
    }
    report << " | statuses:";
    for (const auto& [status, times] : statuses) report << " " << status << "x" << times;
    report << " | converted with a status other than 0: " << convertedNotZero << "\n";
    std::cout << report.str() << notable.str();
    // Without these three the sweep could pass while never reaching one of the accepted outcomes,
    // for example if no failure fell between the delete and the rename.
    EXPECT_GT(states[EndState::Original], 0);
    EXPECT_GT(states[EndState::Converted], 0);
    EXPECT_GT(states[EndState::SplitSwap], 0);
}

// Test names may hold only letters, digits and underscores, so the mode is spelled out here
// instead of using Mode's name with its spaces. A count of 1 with EIO ends in _Once_EIO.
std::string SweepName(const ::testing::TestParamInfo<SweepCase>& info) {
    const auto [tool, count, error] = info.param;
    return std::string(ProgramName(tool)) + (count == 1 ? "_Once_" : "_FromThereOn_") + (error == EIO ? "EIO" : "EACCES");
}

// Two tools, two modes and two errors make eight sweeps, each with its own clean run.
INSTANTIATE_TEST_SUITE_P(AllModes, IoFaultSweep,
                         ::testing::Combine(::testing::Values(Tool::A, Tool::B), ::testing::Values(Once.Count, FromThereOn.Count),
                                            ::testing::Values(EIO, EACCES)),
                         SweepName);

}  // namespace
