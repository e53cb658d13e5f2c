// The player directory as a shared place: links, special files, ambiguous
// names, two runs at once, files changed during the run, stop signals in the
// swap, an untrusted PATH, and the converted file's owner and mode. Each case
// checks what the directory holds afterwards, and that nothing outside it
// was touched.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "convert_b/convert_b.h"
#include "run/program.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::FinishChild;
using testing_support::RunChild;
using testing_support::ScratchDir;
using testing_support::StartChild;

// A command.com on PATH that marks its start, waits, then does the real
// interpreter's work. Written in perl, which keeps the signal mask it
// inherits (the system shell clears it).
std::string SlowInterpreter(const fs::path& directory, const fs::path& marker, double seconds) {
    // The directory may be there already: the stop-signal test calls this once per signal with the
    // same path, and create_directories accepts that. The script is then truncated by the "w" mode
    // and written afresh.
    fs::create_directories(directory);
    const fs::path program = directory / "command.com";
    std::FILE* f = std::fopen(program.c_str(), "w");
    EXPECT_NE(f, nullptr);
    // The append mode creates the marker and writes nothing to it; select with three undefs is
    // perl's sleep for a fraction of a second, so 0.3 becomes 0.30. exec puts the real interpreter
    // in place of perl with the same arguments, so the tool sees its exit status; 127 comes back
    // only when the exec fails.
    std::fprintf(f,
                 "#!/usr/bin/perl\n"
                 "open(my $m, '>>', '%s'); close($m);\n"
                 "select(undef, undef, undef, %.2f);\n"
                 "exec('%s', @ARGV) or exit 127;\n",
                 marker.c_str(), seconds, (BinDirectory() / "command.com").c_str());
    // Closing writes out what stdio still buffers. It comes before the script is put to use,
    // because a program file still open for writing cannot be executed on Linux.
    std::fclose(f);
    fs::permissions(program, fs::perms::owner_all);
    // The result is meant as the whole PATH of the tool, so this command.com is the only one a
    // search can find. The script itself needs no PATH, as it names perl and the real interpreter
    // by full path.
    return directory.string();
}

// The parameter is the converter under test. GoogleTest builds a new fixture for each test and
// parameter, so both directories start fresh there; the loops inside one test share them, and must
// clear or rewrite what an earlier round left.
class SharedDirectory : public ::testing::TestWithParam<Tool> {
protected:
    ScratchDir dir;      // the player directory
    // Some tests also keep their interpreter and its start marker here, out of the player
    // directory whose entries they compare.
    ScratchDir outside;  // a directory the run must never touch
};

// Each case starts from a plain player file, changes the directory through Make, and takes a
// listing of both directories. After the run the listings must be the same, which shows that the
// refusal came before a backup or work file was made.
TEST_P(SharedDirectory, UnsafeOrAmbiguousFilesAreRefusedBeforeAnythingIsWritten) {
    const Bytes source = StoredBytes(SampleRecords(2));
    // One whole record of a single known byte, so a write through the link, or a truncation, shows
    // when the file is compared afterwards.
    const Bytes victim(RecordSize, 0x5A);
    const fs::path elsewhere = outside.Path() / "victim";
    struct Case {
        const char* What;
        // It must return void, because ASSERT_EQ inside a lambda returns from that lambda alone.
        // The lambdas hold references to source, elsewhere and outside, so they may be called only
        // while this test runs.
        std::function<void(const fs::path&)> Make;  // sets the player directory up
        std::vector<std::string> Said;              // texts the refusal line holds
        // False where the name is a link, a FIFO or a directory. Reading those back would follow
        // the link, wait for a writer on the FIFO, or find no file contents at all.
        bool PlayerIsPlain;                         // PLAYERS.QZT is a plain file to compare
        std::string Advice;                         // the line on standard error, after "Nothing was written. "
    };
    const Case cases[] = {
        {"backup is a link to a file elsewhere", [&](const fs::path& d) { fs::create_symlink(elsewhere, d / "PLAYERS.BAK"); },
         {"PLAYERS.BAK is a symbolic link"}, true,
         "The tools never follow a symbolic link: remove the link PLAYERS.BAK (the run makes its own), then run again."},
        {"backup is a dangling link", [&](const fs::path& d) { fs::create_symlink(outside.Path() / "absent", d / "PLAYERS.BAK"); },
         {"PLAYERS.BAK is a symbolic link"}, true,
         "The tools never follow a symbolic link: remove the link PLAYERS.BAK (the run makes its own), then run again."},
        {"backup shares its file with a name elsewhere", [&](const fs::path& d) { fs::create_hard_link(elsewhere, d / "PLAYERS.BAK"); },
         {"PLAYERS.BAK has 2 hard links"}, true,
         "The conversion would overwrite what the other name holds: remove the name PLAYERS.BAK (the other name keeps its data; the run makes its own PLAYERS.BAK), then run again."},
        {"backup is a directory", [](const fs::path& d) { fs::create_directory(d / "PLAYERS.BAK"); },
         {"PLAYERS.BAK is a directory"}, true,
         "PLAYERS.BAK must be a plain file or none: move what is there out of the directory (the run makes its own), then run again."},
        {"backup is a FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "PLAYERS.BAK").c_str(), 0666), 0); },
         {"PLAYERS.BAK is a FIFO"}, true,
         "PLAYERS.BAK must be a plain file or none: move what is there out of the directory (the run makes its own), then run again."},
        {"two backup names", [](const fs::path& d) {
             // The two names differ only in case and hold different bytes. On a case-sensitive
             // file system they are two files, both matching the backup name.
             testing_support::ScratchDir::WriteFileAt(d / "PLAYERS.BAK", {1});
             testing_support::ScratchDir::WriteFileAt(d / "players.bak", {2});
         },
         {"PLAYERS.BAK is ambiguous", "PLAYERS.BAK", "players.bak"}, true,
         "Only one name may match PLAYERS.BAK ignoring case: move the others out of the directory, then run again."},
        {"player file is a link", [&](const fs::path& d) {
             // The plain file written for every case has to go first, since create_symlink fails
             // on a name that exists. The link leads to the same valid records, so its being a
             // link is the only thing left to refuse.
             fs::remove(d / "PLAYERS.QZT");
             testing_support::ScratchDir::WriteFileAt(outside.Path() / "players", source);
             fs::create_symlink(outside.Path() / "players", d / "PLAYERS.QZT");
         },
         {"PLAYERS.QZT is a symbolic link"}, false,
         "The tools never follow a symbolic link: put the player file itself in its place, under the name PLAYERS.QZT, then run again."},
        {"player file is a FIFO", [](const fs::path& d) {
             // mkfifo fails with EEXIST while the plain file still has the name.
             fs::remove(d / "PLAYERS.QZT");
             ASSERT_EQ(::mkfifo((d / "PLAYERS.QZT").c_str(), 0666), 0);
         },
         {"PLAYERS.QZT is a FIFO"}, false,
         "PLAYERS.QZT must be a plain file: move what is there out of the directory and put the player file in its place, then run again."},
        {"player file is a directory", [](const fs::path& d) {
             fs::remove(d / "PLAYERS.QZT");
             fs::create_directory(d / "PLAYERS.QZT");
         },
         {"PLAYERS.QZT is a directory"}, false,
         "PLAYERS.QZT must be a plain file: move what is there out of the directory and put the player file in its place, then run again."},
        {"two player names", [&](const fs::path& d) { testing_support::ScratchDir::WriteFileAt(d / "players.qzt", source); },
         {"PLAYERS.QZT is ambiguous", "PLAYERS.QZT", "players.qzt"}, true,
         "Only one name may match PLAYERS.QZT ignoring case: move the others out of the directory, then run again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        outside.WriteFile("victim", victim);
        scratch.WriteFile("PLAYERS.QZT", source);
        c.Make(scratch.Path());
        // Taken after Make, so that the planted entries count as part of the state to be kept.
        const std::vector<std::string> before = Entries(scratch.Path());
        const std::vector<std::string> outsideBefore = Entries(outside.Path());

        const ChildResult r = RunTool(GetParam(), scratch.Path());
        EXPECT_EQ(r.Status, 77);
        // For the ambiguous names the later texts check that the line lists the matches:
        // "players.bak" in lower case can come only from the name found in the directory.
        for (const std::string& text : c.Said) EXPECT_NE(r.Output.find(text), std::string::npos) << r.Output;
        // One line of advice, worded for what was found.
        std::string errors = r.Errors;
        // Every carriage return is dropped, so a line ended by CR LF compares equal to the text
        // below, which ends in LF alone.
        std::erase(errors, '\r');
        // Compared as a whole and not searched, so a second line on standard error fails the case
        // too.
        EXPECT_EQ(errors, std::string(ProgramName(GetParam())) + ": Nothing was written. " + c.Advice + "\n");
        EXPECT_EQ(r.Output.find("All Done!"), std::string::npos);
        EXPECT_EQ(Entries(scratch.Path()), before);
        if (c.PlayerIsPlain) {
            EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), source);
        }
        EXPECT_EQ(outside.ReadFile("victim"), victim);
        EXPECT_EQ(Entries(outside.Path()), outsideBefore);
        // Only the case with the linked player file makes this; remove_all takes an absent path
        // without an error, so the line can serve every case.
        fs::remove_all(outside.Path() / "players");
    }
}

TEST_P(SharedDirectory, ABackupFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const Bytes source = StoredBytes(SampleRecords(1));
    dir.WriteFile("PLAYERS.QZT", source);
    dir.WriteFile("PLAYERS.BAK", Bytes(RecordSize, 1));
    ASSERT_EQ(::chown((dir.Path() / "PLAYERS.BAK").c_str(), 65534, 65534), 0);
    // Anyone may write the file, so its mode gives no ground for refusal and the owner alone
    // decides.
    ASSERT_EQ(::chmod((dir.Path() / "PLAYERS.BAK").c_str(), 0666), 0);
    const ChildResult r = RunTool(GetParam(), dir.Path());
    EXPECT_EQ(r.Status, 77);
    EXPECT_NE(r.Output.find("PLAYERS.BAK belongs to user 65534"), std::string::npos) << r.Output;
    EXPECT_NE(r.Errors.find("Nothing was written. Run the tool as the user who owns PLAYERS.QZT; or, if PLAYERS.BAK is "
                            "left from another user's run, have that user or root remove it; then run again."),
              std::string::npos)
        << r.Errors;
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), source);
    EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), Bytes(RecordSize, 1));
}

TEST_P(SharedDirectory, TheConvertedFileKeepsThePlayerFilesModeAndOwner) {
    const auto sources = SampleRecords(2);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    const fs::path player = dir.Path() / "PLAYERS.QZT";
    // Set explicitly because the mode of a new file depends on the umask. 0660 also differs from
    // the usual 0644, so a converted file left with default permissions would be noticed.
    ASSERT_EQ(::chmod(player.c_str(), 0660), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // The tool still runs as root here, so a file it creates belongs to root unless it hands
        // the file over; user 65534 afterwards shows that it did.
        ASSERT_EQ(::chown(player.c_str(), 65534, 65534), 0);
    }
    const ChildResult r = RunTool(GetParam(), dir.Path());
    ASSERT_EQ(r.Status, 0) << r.Output << r.Errors;
    struct stat info {};
    ASSERT_EQ(::stat(player.c_str(), &info), 0);
    // The mask takes off the file type bits that st_mode also carries and keeps the permission,
    // set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
}

TEST_P(SharedDirectory, TheInterpreterIsTakenOnlyFromAbsoluteEntriesAndMustBeExecutable) {
    const auto sources = SampleRecords(1);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    // Planted in the player directory, and reachable through every relative entry.
    PlantInterpreter(dir.Path(), "touch PLANTED_RAN; rm -f PLAYERS.QZT PLAYERS.BAK");
    fs::create_directory(dir.Path() / "rel");
    PlantInterpreter(dir.Path() / "rel", "touch PLANTED_RAN; rm -f PLAYERS.QZT PLAYERS.BAK");
    // A command.com that may not be run is passed over, not the end of the search.
    PlantInterpreter(outside.Path(), "exit 9");
    // Mode 0600 has no execute bit for anyone, which keeps even root from running it.
    fs::permissions(outside.Path() / "command.com", fs::perms::owner_read | fs::perms::owner_write);
    // The leading colon makes an empty entry, which by convention means the current directory.
    // After it come three relative entries, then two absolute ones: the first holds the
    // command.com that may not be run, the last the real one.
    const std::string path = ":.:rel:./rel:" + outside.Path().string() + ":" + BinDirectory().string();
    const ChildResult r = RunTool(GetParam(), dir.Path(), {}, path);
    EXPECT_EQ(r.Output, Swapped);
    EXPECT_EQ(r.Status, 0);
    // The planted scripts would create this in the player directory, their working directory, and
    // also delete the player file, so either trace would betray them.
    EXPECT_FALSE(dir.Exists("PLANTED_RAN"));
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
}

TEST_P(SharedDirectory, AFatalErrorWithStandardOutputClosedLeavesThePlayerFileAlone) {
    // An empty player file fails at its first read; the fatal line has nowhere to go.
    dir.WriteFile("PLAYERS.QZT", {});
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = BinDirectory().string();
    options.CloseStdout = true;
    const ChildResult r = RunChild(BinDirectory() / ProgramName(GetParam()), options);
    // The expected status and message are those of the failed write to standard output, not those
    // of the read that failed first.
    EXPECT_EQ(r.Status, 6);
    EXPECT_EQ(r.Errors, "Runtime error 6 at standard output.\r\n");
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), Bytes{});
}

TEST_P(SharedDirectory, AStopSignalDuringTheSwapWaitsUntilTheRunHasReported) {
    const auto sources = SampleRecords(3);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchDir scratch;
        scratch.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        const fs::path marker = outside.Path() / "swap-started";
        // The marker of the SIGINT round would otherwise end the wait below at once, and SIGTERM
        // could arrive before the swap had begun.
        fs::remove(marker);
        const std::string path = SlowInterpreter(outside.Path() / "bin", marker, 0.3);
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Path = path;
        // The tool leads a group of its own, so the signal sent to the group reaches it and its
        // interpreter but not this test program.
        options.OwnProcessGroup = true;
        const auto child = StartChild(BinDirectory() / ProgramName(GetParam()), options);
        // Waits at most 500 times 10 ms, about five seconds. Looking every 10 ms leaves most of
        // the interpreter's 0.3 second pause for the signal to land in.
        for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(marker));
        // The whole process group, as the terminal's Ctrl-C does: the interpreter too.
        ASSERT_EQ(::kill(-child.Pid, signal), 0);
        const ChildResult r = FinishChild(child);
        // The signal shows only in the status, 130 for SIGINT (2) and 143 for SIGTERM (15); the
        // output and the files below are those of a complete run.
        EXPECT_EQ(r.Status, 128 + signal);
        EXPECT_EQ(r.Output, Swapped);
        EXPECT_EQ(Entries(scratch.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), ExpectedOutput(GetParam(), sources));
    }
}

// The last argument names each instance after its program. GoogleTest needs these names to be
// distinct and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothTools, SharedDirectory, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

TEST(TwoRuns, OnlyOneConvertsAndTheOtherTouchesNothing) {
    const auto sources = SampleRecords(4);
    ScratchDir outside;
    // The first run holds the directory for about a second in its swap.
    const std::string path = SlowInterpreter(outside.Path() / "bin", outside.Path() / "started", 0.4);
    // The fixed seed gives the same series of delays in every run of the test.
    std::mt19937 random(12345);
    const Tool pairs[][2] = {{Tool::A, Tool::A}, {Tool::A, Tool::B}, {Tool::B, Tool::A}, {Tool::B, Tool::B}};
    // Eight trials over four pairs run each pair twice; trial 5, for example, takes index 1, tool
    // A and then tool B.
    for (int trial = 0; trial < 8; ++trial) {
        const Tool first = pairs[trial % 4][0];
        const Tool second = pairs[trial % 4][1];
        SCOPED_TRACE(trial);
        ScratchDir scratch;
        scratch.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Path = path;
        const auto a = StartChild(BinDirectory() / ProgramName(first), options);
        // From 0 to 149 ms, so the second run meets the first at different stages. With a short
        // delay either may win, which is why the checks below accept both outcomes.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
        const auto b = StartChild(BinDirectory() / ProgramName(second), options);
        const ChildResult ra = FinishChild(a);
        const ChildResult rb = FinishChild(b);
        // Exactly one run must succeed and the other must end with 75. It is an ASSERT because the
        // choice of refused and winner below rests on it.
        ASSERT_TRUE((ra.Status == 0 && rb.Status == 75) || (ra.Status == 75 && rb.Status == 0))
            << ra.Status << " " << rb.Status << ra.Output << rb.Output;
        const ChildResult& refused = ra.Status == 75 ? ra : rb;
        EXPECT_EQ(refused.Output, "another conversion is running in this directory\n");
        const Tool winner = ra.Status == 0 ? first : second;
        EXPECT_EQ(Entries(scratch.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        // The expected bytes depend on which tool won, so a file converted twice, or partly by the
        // loser, would not match.
        EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), ExpectedOutput(winner, sources));
    }
}

}  // namespace
