// Stop signals and the real programs. In the swap, sent to the tool's whole
// process group, they wait until the run has reported, whatever the
// interpreter: one that keeps the signal mask it is given, or the system
// shell, which clears it. An interpreter that is stopped is continued, one
// that stays stopped is ended; one that outlives a killed tool keeps the
// directory locked. In the record loop and in a retry's wait they end the
// run at once, with one line on where it stopped.
#include <fcntl.h>
#include <stdlib.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::FinishChild;
using testing_support::ScratchDir;
using testing_support::StartChild;
using testing_support::StartedChild;

constexpr int EachStopSignal[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr char Record[] = "plyconv-finished.rec";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls, for up to ten seconds, until the condition holds.
template <class Condition>
bool Await(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A command.com alone on its PATH directory that, for one verb, leaves a
// mark and waits until it is let go, then runs the project's command.com.
class PausingInterpreter {
public:
    enum Kind {
        KeepsMask,  // perl: keeps the signal mask it inherits
        Shell,      // the system shell, which clears it
    };

    PausingInterpreter(Kind kind, const std::string& verb) {
        const std::string mark = (dir_.Path() / "paused").string();
        const std::string go = (dir_.Path() / "go").string();
        const std::string real = (BinDirectory() / "command.com").string();
        std::string script;
        if (kind == KeepsMask) {
            script = "#!/usr/bin/perl\n"
                     "if ($ARGV[1] eq '" + verb + "') { open(my $m, '>', '" + mark + "'); close($m);\n"
                     "  select(undef, undef, undef, 0.01) until -e '" + go + "'; }\n"
                     "exec('" + real + "', @ARGV) or exit 127;\n";
        } else {
            script = "#!/bin/sh\n"
                     "PATH=/usr/bin:/bin\n"
                     "if [ \"$2\" = " + verb + " ]; then : > '" + mark + "'\n"
                     "  while [ ! -e '" + go + "' ]; do sleep 0.01; done; fi\n"
                     "exec '" + real + "' \"$@\"\n";
        }
        dir_.WriteFile("command.com", Bytes(script.begin(), script.end()));
        fs::permissions(dir_.Path() / "command.com", fs::perms::owner_all);
    }
    [[nodiscard]] std::string Path() const { return dir_.Path().string(); }
    [[nodiscard]] bool AwaitPause() const {
        return Await([this] { return fs::exists(dir_.Path() / "paused"); });
    }
    void LetGo() const { dir_.WriteFile("go", {}); }

private:
    ScratchDir dir_;
};

const char* KindName(PausingInterpreter::Kind kind) {
    return kind == PausingInterpreter::KeepsMask ? "an interpreter that keeps the mask" : "a /bin/sh wrapper";
}

class StopSignals : public ::testing::TestWithParam<Tool> {
protected:
    void SetUp() override {
        // A SIGQUIT leaves no core file in the player directory.
        rlimit core{};
        ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
        core.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
    }

    [[nodiscard]] StartedChild Start(const ScratchDir& dir, const std::string& path,
                                     std::vector<std::string> arguments = {}) const {
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Path = path;
        options.Arguments = std::move(arguments);
        options.OwnProcessGroup = true;  // as a terminal's job: the signals go to the whole group
        return StartChild(BinDirectory() / ProgramName(GetParam()), options);
    }

    // The swap went through and was reported, nothing else was said, and the
    // run ended with the status.
    static void ExpectSwapped(const ChildResult& r, int status, const ScratchDir& dir, const Bytes& converted) {
        EXPECT_EQ(r.Status, status);
        EXPECT_EQ(r.Output, Swapped);
        EXPECT_EQ(r.Errors, "");
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
    }

    // Ends a child that never got where the test waited for it.
    static void Abandon(const StartedChild& child) {
        ::kill(-child.Pid, SIGKILL);
        (void)FinishChild(child);
    }

    const std::string tool = ProgramName(GetParam());
};

TEST_P(StopSignals, InTheSwapTheyWaitUntilTheRunHasReportedWhateverTheInterpreter) {
    const auto sources = SampleRecords(3);
    const Bytes converted = ExpectedOutput(GetParam(), sources);
    for (const PausingInterpreter::Kind kind : {PausingInterpreter::KeepsMask, PausingInterpreter::Shell}) {
        for (const int signal : EachStopSignal) {
            SCOPED_TRACE(testing::Message() << KindName(kind) << ", signal " << signal);
            ScratchDir dir;
            dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
            const PausingInterpreter interpreter(kind, "ren");
            const StartedChild child = Start(dir, interpreter.Path());
            if (!interpreter.AwaitPause()) {
                Abandon(child);
                FAIL() << "the rename never started";
            }
            // While the rename runs, to the whole group, as the terminal sends it.
            ASSERT_EQ(::kill(-child.Pid, signal), 0);
            interpreter.LetGo();
            ExpectSwapped(FinishChild(child), 128 + signal, dir, converted);
        }
    }
}

TEST_P(StopSignals, AStoppedInterpreterIsContinuedAndOneThatStaysStoppedIsEnded) {
    const auto sources = SampleRecords(2);
    const Bytes original = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(GetParam(), sources);
    const std::string real = (BinDirectory() / "command.com").string();
    const struct Case {
        const char* What;
        std::string Script;
        int Status;
        std::string Output;
        std::string Advice;
        std::vector<std::string> Then;  // the arguments of the run that completes it
    } cases[] = {
        {"stopped once in its rename", "[ \"$2\" = ren ] && kill -STOP $$\nexec '" + real + "' \"$@\"", 0, Swapped, "", {}},
        {"stopped for good in its delete", "[ \"$2\" = del ] && while :; do kill -STOP $$; done\nexec '" + real + "' \"$@\"",
         3, "Exec successful. Child process exit code = 1\r\nAll Done!\r\n",
         tool + ": the interpreter's del was ended by signal 9; PLAYERS.QZT is unchanged and PLAYERS.BAK holds the "
                "converted file. Run " + tool + " again.\n",
         {}},
        {"stopped for good in its rename", "[ \"$2\" = ren ] && while :; do kill -STOP $$; done\nexec '" + real + "' \"$@\"",
         3, "Exec successful. Child process exit code = 265\r\nAll Done!\r\n",
         tool + ": the interpreter's ren was ended by signal 9; PLAYERS.QZT was deleted but PLAYERS.BAK was not "
                "renamed; it holds the whole conversion. Run " + tool + " --finish-swap to install it.\n",
         {"--finish-swap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        ScratchDir bin;
        dir.WriteFile("PLAYERS.QZT", original);
        PlantInterpreter(bin.Path(), c.Script);
        const ChildResult r = RunTool(GetParam(), dir.Path(), {}, bin.Path().string());
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Output, c.Output);
        EXPECT_EQ(r.Errors, c.Advice);
        if (c.Status == 0) {
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
            continue;
        }
        const ChildResult then = RunTool(GetParam(), dir.Path(), c.Then);
        EXPECT_EQ(then.Status, 0) << then.Output << then.Errors;
        EXPECT_EQ(then.Output, Swapped);
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
    }
}

TEST_P(StopSignals, AnInterpreterThatOutlivesAKilledToolKeepsTheDirectoryLocked) {
    const auto sources = SampleRecords(2);
    const Bytes converted = ExpectedOutput(GetParam(), sources);
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    const PausingInterpreter interpreter(PausingInterpreter::Shell, "del");
    const StartedChild child = Start(dir, interpreter.Path());
    if (!interpreter.AwaitPause()) {
        Abandon(child);
        FAIL() << "the delete never started";
    }
    ASSERT_EQ(::kill(-child.Pid, SIGKILL), 0);
    ASSERT_EQ(FinishChild(child).Status, 128 + SIGKILL);

    // The delete is still to come: no run may start meanwhile.
    const Snapshot before = Take(dir.Path());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--check"}, {"--finish-swap"}, {"--keep-original"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ChildResult r = RunTool(GetParam(), dir.Path(), arguments);
        EXPECT_EQ(r.Status, 75) << r.Output << r.Errors;
        EXPECT_EQ(r.Output, "another conversion is running in this directory\n");
        EXPECT_EQ(Take(dir.Path()), before);
    }
    interpreter.LetGo();
    AwaitDirectoryFree(dir.Path());
    EXPECT_FALSE(dir.Exists("PLAYERS.QZT")) << "the interpreter made its delete";
    const ChildResult finished = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
    EXPECT_EQ(finished.Status, 0) << finished.Output << finished.Errors;
    EXPECT_EQ(finished.Output, Swapped);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
}

TEST_P(StopSignals, InTheRecordLoopTheRunStopsAtTheNextRecordAndSaysWhere) {
    constexpr int Records = 1000;
    const auto sources = SampleRecords(Records);
    const Bytes original = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(GetParam(), sources);
    for (const int signal : EachStopSignal) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", original);
        // The run is held still in its loop, so that the signal surely lands there.
        StartedChild child;
        std::uintmax_t written = 0;
        bool inLoop = false;
        for (int attempt = 0; attempt < 5 && !inLoop; ++attempt) {
            fs::remove(dir.Path() / "PLAYERS.BAK");
            child = Start(dir, BinDirectory().string());
            const bool started = Await([&dir] { return dir.Exists("PLAYERS.BAK"); });
            ASSERT_EQ(::kill(-child.Pid, SIGSTOP), 0);
            written = started ? fs::file_size(dir.Path() / "PLAYERS.BAK") : 0;
            inLoop = started && written < original.size();
            if (!inLoop) Abandon(child);
        }
        ASSERT_TRUE(inLoop) << "the loop was over every time before the run could be held in it";
        ASSERT_EQ(::kill(-child.Pid, signal), 0);
        ASSERT_EQ(::kill(-child.Pid, SIGCONT), 0);
        const ChildResult r = FinishChild(child);

        EXPECT_EQ(r.Status, 128 + signal);
        EXPECT_EQ(r.Output, "");
        const std::regex line(tool + ": stopped by signal " + std::to_string(signal) + " at record ([0-9]+) of 1000: "
                                     "PLAYERS\\.QZT is unchanged; PLAYERS\\.BAK is partial \\(converted only up to "
                                     "record ([0-9]+)\\) and must not be used\\.\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.Errors, m, line)) << r.Errors;
        const auto at = static_cast<std::uintmax_t>(std::stoi(m[1]));
        EXPECT_EQ(std::stoul(m[2]) + 1, at);
        // The next boundary: the record that was being converted, written, or none more.
        const std::uintmax_t whole = written / RecordSize;
        EXPECT_TRUE(at == whole || at == whole + 1) << "held after " << whole << " records, stopped at " << at;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), Bytes(converted.begin(), converted.begin() + static_cast<long>(at * RecordSize)));
        EXPECT_FALSE(dir.Exists(Record));
    }
}

// Makes the file refuse every open for writing, as a file another user holds
// does: immutable for root, read-only for anyone else. False when it cannot.
bool RefuseWrites(const fs::path& file, bool refuse) {
    if (::geteuid() != 0) {
        fs::permissions(file, refuse ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
        return true;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = refuse ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_P(StopSignals, InARetrysWaitTheRunStopsAtOnce) {
    const Bytes original = StoredBytes(SampleRecords(2));
    const Bytes leftover(RecordSize, 0x11);
    const std::string notice = tool + ": PLAYERS.BAK: access denied, retrying for up to 50 seconds\n";
    for (const int signal : EachStopSignal) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", original);
        dir.WriteFile("PLAYERS.BAK", leftover);
        if (!RefuseWrites(dir.Path() / "PLAYERS.BAK", true)) GTEST_SKIP() << "cannot make a file refuse writes here";
        const StartedChild child = Start(dir, BinDirectory().string());
        const bool retrying = Await([&child, &notice] { return Has(ReadText(child.ErrName), notice); });
        if (retrying) {
            EXPECT_EQ(::kill(-child.Pid, signal), 0);
        } else {
            ::kill(-child.Pid, SIGKILL);
        }
        const ChildResult r = FinishChild(child);
        ASSERT_TRUE(RefuseWrites(dir.Path() / "PLAYERS.BAK", false));
        ASSERT_TRUE(retrying) << r.Output << r.Errors;
        // Not the fatal "Unable to lock file" the retries would end in.
        EXPECT_EQ(r.Status, 128 + signal);
        EXPECT_EQ(r.Output, "");
        EXPECT_EQ(r.Errors, notice + tool + ": stopped by signal " + std::to_string(signal) +
                                " at record 0 of 2: PLAYERS.QZT is unchanged; no record was converted, and PLAYERS.BAK "
                                "must not be used.\n");
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), leftover);
    }
}

// A pseudo-terminal for the tool, with "stty tostop" set as many sites have
// it; the test holds the other end and types there.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::ptsname(master_);
        const int slave = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes{};
        if (slave >= 0 && ::tcgetattr(slave, &modes) == 0) {
            modes.c_lflag |= TOSTOP;
            ready_ = ::tcsetattr(slave, TCSANOW, &modes) == 0;
        }
        if (slave >= 0) ::close(slave);
    }
    ~Terminal() { HangUp(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    [[nodiscard]] bool Ready() const { return ready_; }
    [[nodiscard]] const std::string& Path() const { return slave_; }
    void Type(const std::string& keys) const { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // All that was written to the terminal so far.
    [[nodiscard]] const std::string& Shown() {
        char buffer[256];
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) shown_.append(buffer, static_cast<std::size_t>(n));
        return shown_;
    }
    // Closes the terminal's other end, as a dropped line or a closed window does.
    void HangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
    std::string shown_;
    bool ready_ = false;
};

TEST_P(StopSignals, WhatIsTypedAtTheTerminalWhileTheRenameRunsWaitsUntilTheRunHasReported) {
    const auto sources = SampleRecords(2);
    const Bytes converted = ExpectedOutput(GetParam(), sources);
    const struct Case {
        const char* What;
        const char* Keys;  // nullptr: the terminal hangs up
        const char* Echo;
        int Signal;
    } cases[] = {
        {"Ctrl-C", "\x03", "^C", SIGINT},
        {"Ctrl-\\", "\x1c", "^\\", SIGQUIT},
        {"a hang-up", nullptr, nullptr, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Terminal terminal;
        ASSERT_TRUE(terminal.Ready()) << "no pseudo-terminal";
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        const PausingInterpreter interpreter(PausingInterpreter::Shell, "ren");
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Path = interpreter.Path();
        options.Terminal = terminal.Path();
        const StartedChild child = StartChild(BinDirectory() / ProgramName(GetParam()), options);
        if (!interpreter.AwaitPause()) {
            Abandon(child);
            FAIL() << "the rename never started";
        }
        if (c.Keys != nullptr) {
            terminal.Type(c.Keys);
            // The terminal echoes the key once it has sent the signal.
            EXPECT_TRUE(Await([&terminal, &c] { return Has(terminal.Shown(), c.Echo); }));
        } else {
            terminal.HangUp();  // the signal is sent before the close returns
        }
        interpreter.LetGo();
        ExpectSwapped(FinishChild(child), 128 + c.Signal, dir, converted);
    }
}

// An interpreter that writes to its terminal and asks there, as a site's
// wrapper may: outside the terminal's foreground group it is not stopped
// for it; its question finds no answer, and the swap goes through.
TEST_P(StopSignals, AnInterpreterThatUsesTheTerminalIsNotStoppedByIt) {
    const auto sources = SampleRecords(2);
    Terminal terminal;
    ASSERT_TRUE(terminal.Ready()) << "no pseudo-terminal";
    ScratchDir dir;
    ScratchDir bin;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    PlantInterpreter(bin.Path(), "echo \"command.com $2\" > /dev/tty\nread answer < /dev/tty 2>/dev/null\nexec '" +
                                     (BinDirectory() / "command.com").string() + "' \"$@\"");
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = bin.Path().string();
    options.Terminal = terminal.Path();
    ExpectSwapped(testing_support::RunChild(BinDirectory() / ProgramName(GetParam()), options), 0, dir,
                  ExpectedOutput(GetParam(), sources));
    EXPECT_EQ(terminal.Shown(), "command.com del\r\ncommand.com ren\r\n");
}

INSTANTIATE_TEST_SUITE_P(BothTools, StopSignals, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
