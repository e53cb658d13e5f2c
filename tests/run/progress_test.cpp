// The progress line on the real tools. On a pseudo-terminal it appears once
// a run of records has gone on for more than a second and is gone before
// every console line, which stay as they are without it; with standard
// error elsewhere nothing is shown. In-process, with a clock the test moves
// on, each loop (the conversion, --check, --finish-swap) shows it and
// erases it before its report.
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "finished/finished_record.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ScratchDir;
using testing_support::ScopedHost;

// The screen with the progress line taken out, and whether it kept to its
// rules: drawn at the start of a line, never over a longer one, and erased
// (blanks, then back to the start) before anything else is written.
struct Stripped {
    std::string Rest;
    int Draws = 0;
    std::vector<std::string> Lines;  // each progress line drawn, its trailing blanks aside
    std::string Problem;  // empty when every rule held
};

Stripped StripProgress(const std::string& screen, const std::string& tool, int total) {
    Stripped out;
    const std::string prefix = "\r" + tool + ": record ";
    // The record, the total, the share done and, once estimated, the time
    // left; then blanks over what a longer line before it showed.
    static const std::regex line(R"(^(\d+) of (\d+) \((\d+)%\)(, (\d+:)?\d+:\d\d left)? *)");
    std::size_t shown = 0;  // characters of the line on the screen, 0 when none
    for (std::size_t i = 0; i < screen.size();) {
        if (screen.compare(i, prefix.size(), prefix) == 0) {
            const std::size_t start = i + prefix.size();
            std::smatch match;
            const std::string rest = screen.substr(start, 80);
            if (!std::regex_search(rest, match, line) || match[2] != std::to_string(total)) {
                out.Problem = "a progress line without its total and share at " + std::to_string(i) + ": " + rest;
                return out;
            }
            const std::size_t j = start + static_cast<std::size_t>(match.length(0));
            if (j - i - 1 < shown) out.Problem = "a shorter progress line over a longer one at " + std::to_string(i);
            shown = j - i - 1;
            std::string drawn = screen.substr(i + 1, j - i - 1);
            while (!drawn.empty() && drawn.back() == ' ') drawn.pop_back();
            out.Lines.push_back(drawn);
            ++out.Draws;
            i = j;
            continue;
        }
        if (shown != 0) {
            const std::string erase = "\r" + std::string(shown, ' ') + "\r";
            if (screen.compare(i, erase.size(), erase) != 0) {
                out.Problem = "written over the progress line at " + std::to_string(i) + ": " + screen.substr(i, 40);
                return out;
            }
            i += erase.size();
            shown = 0;
            continue;
        }
        out.Rest += screen[i++];
    }
    if (shown != 0) out.Problem = "the progress line is left on the screen";
    return out;
}

// The lines of a --check report but the one about free room, which changes from run to run.
std::vector<std::string> ReportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("room: ", 0) != 0) lines.push_back(line);
    }
    return lines;
}

// A player file whose every record is all 0xFF bytes: plyconvb's --check
// writes 25 lines for each, far more than a terminal holds unread.
constexpr int BadRecords = 1000;

void WriteBadFile(const ScratchDir& dir) { dir.WriteFile("PLAYERS.QZT", Bytes(BadRecords * RecordSize, 0xFF)); }

ChildOptions CheckIn(const ScratchDir& dir) {
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = BinDirectory().string();
    options.Arguments = {"--check"};
    return options;
}

TEST(ProgressOnATerminal, IsShownAfterASecondAndGoneBeforeEveryConsoleLine) {
    ScratchDir dir;
    WriteBadFile(dir);
    // The terminal is not read for a second and a half after the first
    // line: the check waits on its full screen in the middle of its records.
    testing_support::TerminalOptions terminal;
    terminal.Pause = std::chrono::milliseconds(1500);
    const auto r = testing_support::RunOnTerminal(BinDirectory() / "plyconvb", CheckIn(dir), terminal);
    EXPECT_EQ(r.Status, 201);
    const Stripped screen = StripProgress(r.Screen, "plyconvb", BadRecords);
    EXPECT_EQ(screen.Problem, "");
    EXPECT_GT(screen.Draws, 0) << "no progress line after the pause";
    // Without the progress line the screen shows what the report is elsewhere.
    const auto plain = testing_support::RunChild(BinDirectory() / "plyconvb", CheckIn(dir));
    EXPECT_EQ(plain.Errors, "");
    EXPECT_EQ(ReportLines(screen.Rest), ReportLines(plain.Output));
}

TEST(ProgressOnATerminal, IsNotShownWhenStandardErrorIsNoTerminal) {
    ScratchDir dir;
    WriteBadFile(dir);
    testing_support::TerminalOptions terminal;
    terminal.ErrorsOnTerminal = false;
    terminal.Pause = std::chrono::milliseconds(1500);
    const auto r = testing_support::RunOnTerminal(BinDirectory() / "plyconvb", CheckIn(dir), terminal);
    EXPECT_EQ(r.Status, 201);
    EXPECT_EQ(r.Errors, "");
    EXPECT_EQ(r.Screen.find(": record "), std::string::npos);
}

TEST(ProgressOnATerminal, LeavesTheConversionsLinesAsTheyAre) {
    ScratchDir dir;
    const auto sources = SampleRecords(3);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = BinDirectory().string();
    const auto r = testing_support::RunOnTerminal(BinDirectory() / "plyconva", options, {});
    EXPECT_EQ(r.Status, 0);
    const Stripped screen = StripProgress(r.Screen, "plyconva", 3);
    EXPECT_EQ(screen.Problem, "");
    EXPECT_EQ(screen.Rest, Swapped);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(Tool::A, sources));
}

// The real files and interpreter, standard error a terminal, and a clock
// that moves on 600 ms at every reading: the line is due from the second
// record of a loop on.
class ClockedTerminalHost : public testing_support::FaultHost {
public:
    ClockedTerminalHost() : FaultHost(BinDirectory()) {}
    bool ErrorIsTerminal = true;
    std::int64_t Milliseconds() override { return now_ += 600; }
    bool StreamIsTerminal(platform::Stream stream) override {
        return stream == platform::Stream::Error ? ErrorIsTerminal : FaultHost::StreamIsTerminal(stream);
    }

private:
    std::int64_t now_ = 0;
};

// The record a conversion of original into converted leaves before its delete.
void StandRecord(const Bytes& original, const Bytes& converted) {
    finished::FinishedRecord record;
    record.Tool = platform::BoundedText<15>("plyconvb");
    record.Records = static_cast<std::int32_t>(converted.size() / RecordSize);
    record.Original = {static_cast<std::int64_t>(original.size()), checksum::ChecksumOf(original.data(), original.size())};
    record.Converted = {static_cast<std::int64_t>(converted.size()), checksum::ChecksumOf(converted.data(), converted.size())};
    // Both files this user's, as the test writes them.
    for (platform::FileInfo* file : {&record.Player, &record.Backup}) {
        file->Owner = ::geteuid();
        file->Permissions = 0644;
    }
    const state::Created made = finished::WriteFinishedRecord(record);
    ASSERT_TRUE(made.Made()) << made.Error;
}

TEST(ProgressInEveryLoop, IsShownByEachLoopAndErasedBeforeItsReport) {
    constexpr int Records = 4;
    const auto sources = SampleRecords(Records);
    struct Case {
        const char* What;
        const char* File;  // what the directory holds
        Bytes Content;
        std::vector<const char*> Arguments;
    };
    const Case cases[] = {
        {"the conversion", "PLAYERS.QZT", StoredBytes(sources), {}},
        {"--check", "PLAYERS.QZT", StoredBytes(sources), {"--check"}},
        // A swap that stopped after the delete: the whole conversion and its record.
        {"--finish-swap", "PLAYERS.BAK", ExpectedOutput(Tool::B, sources), {"--finish-swap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string consoles[2];  // standard error a terminal, and not
        int statuses[2] = {-1, -1};
        for (int terminal = 0; terminal < 2; ++terminal) {
            ScratchDir dir;
            dir.Enter();
            dir.WriteFile(c.File, c.Content);
            if (c.Arguments == std::vector<const char*>{"--finish-swap"}) StandRecord(StoredBytes(sources), c.Content);
            ClockedTerminalHost host;
            host.ErrorIsTerminal = terminal == 0;
            ScopedHost scoped(host);
            statuses[terminal] = fault_runs::RunInProcess(Tool::B, c.Arguments);
            consoles[terminal] = host.Console;
        }
        EXPECT_EQ(statuses[0], 0);
        EXPECT_EQ(statuses[1], 0);
        const Stripped screen = StripProgress(consoles[0], "plyconvb", Records);
        EXPECT_EQ(screen.Problem, "");
        // Records 2, 3 and 4 are each due, at 1200, 1800 and 2400 ms into the loop.
        EXPECT_EQ(screen.Draws, 3) << consoles[0];
        EXPECT_EQ(ReportLines(screen.Rest), ReportLines(consoles[1]));
        EXPECT_EQ(consoles[1].find(": record "), std::string::npos);
    }
}

// The share done in every line, and from three seconds on the time left at
// the pace so far, in whole seconds rounded up; a shorter line is blanked
// out to the end of the longer one it covers.
TEST(ProgressInEveryLoop, ShowsTheShareDoneAndThenTheTimeLeft) {
    constexpr int Records = 8;
    const auto sources = SampleRecords(Records);
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    ClockedTerminalHost host;
    ScopedHost scoped(host);
    EXPECT_EQ(fault_runs::RunInProcess(Tool::B, {}), 0);
    const Stripped screen = StripProgress(host.Console, "plyconvb", Records);
    EXPECT_EQ(screen.Problem, "");
    // Record k is reached 600 ms * k into the loop; from 3000 ms on, the
    // time left is the time so far times the records left over those done.
    EXPECT_EQ(screen.Lines, (std::vector<std::string>{
                                "plyconvb: record 2 of 8 (25%)",
                                "plyconvb: record 3 of 8 (37%)",
                                "plyconvb: record 4 of 8 (50%)",
                                "plyconvb: record 5 of 8 (62%), 0:02 left",  // 3000 * 3 / 5 ms
                                "plyconvb: record 6 of 8 (75%), 0:02 left",  // 3600 * 2 / 6
                                "plyconvb: record 7 of 8 (87%), 0:01 left",  // 4200 * 1 / 7
                                "plyconvb: record 8 of 8 (100%), 0:00 left",
                            }));
}

}  // namespace
