// plyedit run in-process under the fault host, killed (or failed) at each
// host call of an edit and of an undo in turn. Whatever call it stops at,
// the file is the original, or the edit complete with its undo file, or an
// unfinished undo file stands, which keeps the converters out and which
// the real plyedit --undo resolves back to the original, even over a torn
// record.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_edit.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::FaultHost;
using testing_support::Killed;
using testing_support::OperationName;
using testing_support::RunChild;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

constexpr char UndoName[] = "plyedit-undo.rec";
constexpr std::size_t StateByte = 18;  // after the title line

ChildResult RealEdit(const fs::path& directory, std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = directory;
    options.Arguments = std::move(arguments);
    return RunChild(BinDirectory() / "plyedit", options);
}

// How the in-process run stopped.
struct Stopped {
    bool Killed = false;
    int Status = -1;
    std::string At;  // the call it was killed at
};

Stopped RunEdit(FaultHost& host, const std::vector<const char*>& arguments) {
    Stopped stopped;
    {
        ScopedHost scoped(host);
        try {
            stopped.Status = fault_runs::RunEditInProcess(arguments);
        } catch (const Killed& k) {
            stopped.Killed = true;
            stopped.At = OperationName(k.Call);
        }
    }
    host.CloseLeftOpen();
    return stopped;
}

const std::vector<const char*> EditArguments = {"--record", "1", "--set", "Value19=4660", "--set", "Text6=mended",
                                                "PLAYERS.QZT"};

struct Files {
    Bytes Original;
    Bytes Edited;
};

Files MakeFiles() {
    const auto sources = SampleRecords(3);
    Files f{StoredBytes(sources), {}};
    auto edited = sources;
    edited[1].Top.Value19.Set(4660);
    edited[1].Top.Text6.Length = 6;
    std::memcpy(edited[1].Top.Text6.Chars, "mended\0\0\0\0\0\0", 12);
    f.Edited = StoredBytes(edited);
    return f;
}

const std::vector<const char*> UndoArguments = {"--undo", "PLAYERS.QZT"};

// The directory an edit starts from (the original file), or an undo (the
// file edited for real first).
void PrepareDirectory(ScratchDir& dir, const Files& files, bool undo) {
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", files.Original);
    if (undo) {
        ASSERT_EQ(RealEdit(dir.Path(), {"--record", "1", "--set", "Value19=4660", "--set", "Text6=mended", "PLAYERS.QZT"}).Status, 0);
    }
}

// The calls a run makes when nothing stops it.
long CleanCalls(const Files& files, bool undo) {
    ScratchDir dir;
    PrepareDirectory(dir, files, undo);
    FaultHost host(BinDirectory());
    host.LockForReal = false;
    const Stopped s = RunEdit(host, undo ? UndoArguments : EditArguments);
    EXPECT_EQ(s.Status, 0) << host.Console;
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), undo ? files.Original : files.Edited);
    return host.Calls;
}

// Bytes written into the file in place, keeping its identity.
void WriteInPlace(const fs::path& file, const Bytes& bytes) {
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

// What the directory holds after the stop, and that the real programs take
// it from there: without an undo file the file is the original; beside a
// finished one it is the edit; beside an unfinished one it may hold
// anything in the edited record (a power cut can tear the write, so the
// record is torn here on purpose), the converters refuse, and the undo puts
// back the original.
// Answers the undo file's state byte ('-' for none).
char ExpectRecoverable(ScratchDir& dir, const Files& files, const std::string& trace) {
    SCOPED_TRACE(trace);
    const Bytes now = dir.ReadFile("PLAYERS.QZT");
    if (!dir.Exists(UndoName)) {
        EXPECT_EQ(now, files.Original) << "without an undo file the file must be the original";
        return '-';
    }
    const Bytes undo = dir.ReadFile(UndoName);
    const char state = undo.size() > StateByte ? static_cast<char>(undo[StateByte]) : '?';
    if (state == 'F') {
        EXPECT_EQ(now, files.Edited) << "a finished undo file stands beside the finished edit";
    } else if (state == 'U' || state == 'R') {
        EXPECT_TRUE(now == files.Original || now == files.Edited);
        Bytes torn = now;
        for (std::size_t i = 0; i < 100; ++i) torn[RecordSize + i] = 0xEE;
        WriteInPlace(dir.Path() / "PLAYERS.QZT", torn);
        for (const Tool tool : {Tool::A, Tool::B}) {
            const ChildResult check = RunTool(tool, dir.Path(), {"--check"});
            EXPECT_EQ(check.Status, 77) << check.Output;
            EXPECT_NE(check.Errors.find("plyedit --undo PLAYERS.QZT"), std::string::npos) << check.Errors;
        }
    } else {
        EXPECT_EQ(now, files.Original) << "an undo file cut short was never acted on";
    }
    const ChildResult r = RealEdit(dir.Path(), {"--undo", "PLAYERS.QZT"});
    EXPECT_EQ(r.Status, 0) << r.Errors;
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), files.Original);
    EXPECT_FALSE(dir.Exists(UndoName));
    return state;
}

struct Mode {
    const char* Name;
    bool Kill;
};

class EditStops : public ::testing::TestWithParam<Mode> {};

// Stops the edit (or its undo) at each of its calls in turn, killed or
// failed as the mode says, and answers the undo file states the stops left.
std::set<char> StatesAfterEveryStop(const Files& files, bool undo, bool kill) {
    const long total = CleanCalls(files, undo);
    EXPECT_GT(total, 10);
    std::set<char> states;
    for (long k = 1; k <= total; ++k) {
        ScratchDir dir;
        PrepareDirectory(dir, files, undo);
        if (::testing::Test::HasFatalFailure()) return states;
        FaultHost host(BinDirectory());
        host.LockForReal = false;
        host.Plan.First = k;
        host.Plan.Kill = kill;
        const Stopped s = RunEdit(host, undo ? UndoArguments : EditArguments);
        const std::string trace = "stopped at call " + std::to_string(k) + " of " + std::to_string(total) + " " + s.At +
                                  " status " + std::to_string(s.Status) + "\n" + host.Console;
        states.insert(ExpectRecoverable(dir, files, trace));
    }
    return states;
}

TEST_P(EditStops, AnEditStoppedAtAnyCallLeavesAStateUndoResolves) {
    const std::set<char> states = StatesAfterEveryStop(MakeFiles(), false, GetParam().Kill);
    // The stops fell before the undo file, inside the edit and after it; a
    // kill also right after the undo file was made, before its bytes ('?').
    const std::set<char> expected = GetParam().Kill ? std::set<char>{'-', '?', 'U', 'F'} : std::set<char>{'-', 'U', 'F'};
    EXPECT_EQ(states, expected);
}

TEST_P(EditStops, AnUndoStoppedAtAnyCallLeavesAStateUndoResolves) {
    // Stopped before its mark, the undo file is still the finished edit's.
    EXPECT_EQ(StatesAfterEveryStop(MakeFiles(), true, GetParam().Kill), (std::set<char>{'-', 'F', 'R'}));
}

INSTANTIATE_TEST_SUITE_P(KilledOrFailed, EditStops,
                         ::testing::Values(Mode{"killed", true}, Mode{"failed", false}),
                         [](const ::testing::TestParamInfo<Mode>& mode) { return std::string(mode.param.Name); });

}  // namespace

namespace {

// A host whose standard output fails at one write: at once, or after it
// took part of the line (a short write). Standard error is kept apart.
class FailingOutput : public FaultHost {
public:
    using FaultHost::FaultHost;
    long FailAt = 0;  // the write to standard output that fails, from 1; 0: none
    bool Short = false;
    long Writes = 0;
    std::string Errors;

    long long WriteStream(platform::Stream stream, const void* buffer, std::size_t count) override {
        if (stream == platform::Stream::Error) {
            Errors.append(static_cast<const char*>(buffer), count);
            return static_cast<long long>(count);
        }
        if (++Writes == FailAt) {
            if (!Short || count < 2) return FailingWith(ENOSPC, -1LL);
            ++FailAt;  // the rest of the line fails
            Short = false;
            return TestHost::WriteStream(stream, buffer, count / 2);
        }
        return TestHost::WriteStream(stream, buffer, count);
    }
};

// Standard output fails at each of the lines of an edit (or an undo) in
// turn: plyedit stops there with status 1, says on standard error what it
// could not write, and leaves a state the real plyedit resolves: before the
// edit nothing is changed, after it the edit stands with its undo file.
std::set<char> StatesAfterEveryLostLine(const Files& files, bool undo, bool shortWrite) {
    long lines = 0;
    {
        ScratchDir dir;
        PrepareDirectory(dir, files, undo);
        FailingOutput host(BinDirectory());
        host.LockForReal = false;
        EXPECT_EQ(RunEdit(host, undo ? UndoArguments : EditArguments).Status, 0) << host.Console;
        lines = host.Writes;
    }
    EXPECT_GE(lines, 1);
    std::set<char> states;
    for (long k = 1; k <= lines; ++k) {
        ScratchDir dir;
        PrepareDirectory(dir, files, undo);
        if (::testing::Test::HasFatalFailure()) return states;
        FailingOutput host(BinDirectory());
        host.LockForReal = false;
        host.FailAt = k;
        host.Short = shortWrite;
        const Stopped s = RunEdit(host, undo ? UndoArguments : EditArguments);
        const std::string trace = "standard output failed at line " + std::to_string(k) + " of " +
                                  std::to_string(lines) + "\n" + host.Console + host.Errors;
        EXPECT_EQ(s.Status, 1) << trace;
        EXPECT_NE(host.Errors.find("plyedit: standard output cannot be written (DOS error 101)"), std::string::npos)
            << trace;
        states.insert(ExpectRecoverable(dir, files, trace));
    }
    return states;
}

TEST(EditOutput, AnEditWhoseOutputFailsAtAnyLineEndsOneAndStaysUndoable) {
    for (const bool shortWrite : {false, true}) {
        SCOPED_TRACE(shortWrite ? "a short write, then a failed one" : "a failed write");
        EXPECT_EQ(StatesAfterEveryLostLine(MakeFiles(), false, shortWrite), (std::set<char>{'-', 'F'}));
        EXPECT_EQ(StatesAfterEveryLostLine(MakeFiles(), true, shortWrite), (std::set<char>{'-'}));
    }
}

}  // namespace
