// The process services: environment variables, the search of a program
// along a directory list, and running a program with a command tail.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/process.h"
#include "host/bounded_text.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using namespace platform;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

// A host with an environment of its own that records the names asked for.
class EnvironmentHost : public TestHost {
public:
    // The lookup compares names by exact case, so an entry stored as "lower_1" is not found by a
    // request for "LOWER_1".
    std::map<std::string, std::string> Variables;
    std::vector<std::string> Asked;

    // The name is noted before the lookup, so requests that find nothing are recorded too. The
    // pointer handed back points into the map's own string and holds only while that entry is left
    // alone.
    const char* Environment(const char* name) override {
        Asked.emplace_back(name);
        const auto found = Variables.find(name);
        return found == Variables.end() ? nullptr : found->second.c_str();
    }
};

// Each case checks two things: the value that comes out and the exact list of names the host was
// asked for. A name of 255 characters is still looked up, while one of 256 gives an empty value
// without any request.
TEST(GetEnvironment, LooksUpTheNameInCapitalsAndCutsTheValue) {
    struct Case {
        std::string Name;
        std::optional<std::string> Asked;  // the name the host is asked for, if any
        std::string Value;
    };
    // Two letters show where the cut falls: the first 255 characters are 200 of 'v' and 55 of 'w',
    // so a value cut at the wrong place or taken from the wrong end does not match.
    const std::string longValue = std::string(200, 'v') + std::string(100, 'w');
    const std::string longName(256, 'n');
    const Case cases[] = {
        {"path", "PATH", "/usr/bin:/bin"},
        {"Path", "PATH", "/usr/bin:/bin"},
        {"comspec", "COMSPEC", "C:\\COMMAND.COM"},
        // Only ASCII letters change; the lower-case name in the environment is not seen.
        {"lower_1", "LOWER_1", ""},
        {"missing", "MISSING", ""},
        {"long", "LONG", longValue.substr(0, 255)},
        {std::string(255, 'n'), std::string(255, 'N'), "at the limit"},
        {longName, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that Asked holds only this case's requests.
        EnvironmentHost host;
        host.Variables = {{"PATH", "/usr/bin:/bin"},
                          {"COMSPEC", "C:\\COMMAND.COM"},
                          {"lower_1", "hidden"},
                          {"LONG", longValue},
                          {std::string(255, 'N'), "at the limit"}};
        ScopedHost scoped(host);
        // Text is put in beforehand so that the cases expecting "" prove that the value is cleared
        // and not merely left untouched.
        BoundedText<255> value("left over from before");
        GetEnvironment(c.Name, value);
        EXPECT_EQ(value.View(), c.Value) << c.Name;
        if (c.Asked) {
            // Comparing the whole list also rules out a second request, such as a retry with the
            // name as it was written.
            EXPECT_EQ(host.Asked, std::vector<std::string>{*c.Asked}) << c.Name;
        } else {
            EXPECT_TRUE(host.Asked.empty()) << c.Name;
        }
    }
}

// Here no host is put in place by the test, so the lookup reaches the real process environment.
// The name is given in small letters and set in capitals, which ties the conversion to a real
// variable.
TEST(GetEnvironment, ReadsTheProcessEnvironment) {
    ASSERT_EQ(::setenv("PLYCONV_PROCESS_TEST", "value of the test", 1), 0);
    BoundedText<255> value;
    GetEnvironment("plyconv_process_test", value);
    EXPECT_EQ(value.View(), "value of the test");
    ::unsetenv("PLYCONV_PROCESS_TEST");
    // The buffer still holds the value from the first call; with the variable gone it has to come
    // back empty.
    GetEnvironment("plyconv_process_test", value);
    EXPECT_EQ(value.View(), "");
}

// A host whose lists are written the DOS way: ';' between entries, '\'
// joins, and only a drive's or a server's absolute directories are trusted.
bool DriveOrServer(const char* entry, std::size_t length) {
    // The size is tested before the characters are read, so "C:" fails without reading past its
    // end. "C:dir" fails on its third character, and "\dir" fails because a server name needs two
    // backslashes.
    const std::string_view e(entry, length);
    return (e.size() >= 3 && e[1] == ':' && e[2] == '\\') || e.substr(0, 2) == "\\\\";
}
constexpr PathRules DosLikeRules{';', '\\', &DriveOrServer};

// The usable check stands in for the file system, so no file has to exist. Tried fixes which
// candidates are built, in which order, and that the search stops at the first one accepted; Found
// fixes the text left in the result, which is empty when nothing is accepted.
TEST(SearchDirectoryList, TriesTheTrustedEntriesInOrderAndTakesTheFirstUsable) {
    struct Case {
        const char* Label;
        std::string List;
        const PathRules* Rules;
        // Several cases list candidates here that must not be tried, such as "./command.com": if a
        // skipped entry were searched after all, it would be accepted and the case would fail.
        std::vector<std::string> Usable;
        std::vector<std::string> Tried;
        std::string Found;  // empty: nothing found
    };
    const PathRules* P = &HostPathRules();
    const PathRules* D = &DosLikeRules;
    const Case cases[] = {
        {"entries in order", "/bin:/usr/bin", P, {"/usr/bin/command.com"},
         {"/bin/command.com", "/usr/bin/command.com"}, "/usr/bin/command.com"},
        {"first usable wins", "/a:/b", P, {"/a/command.com", "/b/command.com"}, {"/a/command.com"},
         "/a/command.com"},
        {"no separator after trailing slash", "/usr/bin/:/", P, {}, {"/usr/bin/command.com", "/command.com"}, ""},
        // Entries that are not absolute name a directory that depends on where
        // the program runs (the player directory, writable by others): skipped.
        {"empty entry first is skipped", ":/bin", P, {"./command.com", "/bin/command.com"}, {"/bin/command.com"},
         "/bin/command.com"},
        {"empty entry between is skipped", "/bin::/usr", P, {"./command.com", "/usr/command.com"},
         {"/bin/command.com", "/usr/command.com"}, "/usr/command.com"},
        {"empty entry last is skipped", "/bin:", P, {"./command.com", "command.com"}, {"/bin/command.com"}, ""},
        {"dot entry is skipped", "/bin:.", P, {"./command.com"}, {"/bin/command.com"}, ""},
        {"relative entries are skipped", "bin:../x:./y:/z", P, {"bin/command.com", "../x/command.com"},
         {"/z/command.com"}, ""},
        {"the current directory is never searched first", "/bin", P, {"./command.com", "command.com"},
         {"/bin/command.com"}, ""},
        {"empty list", "", P, {"./command.com", "command.com"}, {}, ""},
        {"does not split at ';'", "/DOS;/bin", P, {}, {"/DOS;/bin/command.com"}, ""},
        {"dos-like entries in order", "C:\\DOS;D:\\", D, {"D:\\command.com"},
         {"C:\\DOS\\command.com", "D:\\command.com"}, "D:\\command.com"},
        {"dos-like drive-relative and rooted entries are skipped", "C:;C:dir;\\dir;dir;;E:\\BIN", D, {},
         {"E:\\BIN\\command.com"}, ""},
        {"dos-like server share", "\\\\server\\share\\bin", D, {"\\\\server\\share\\bin\\command.com"},
         {"\\\\server\\share\\bin\\command.com"}, "\\\\server\\share\\bin\\command.com"},
        {"dos-like does not split at ':'", "C:\\a:b", D, {}, {"C:\\a:b\\command.com"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        const CandidateCheck usable = [&](std::string_view candidate) {
            // Noted before the answer is given, so refused candidates appear in the list as well.
            // A copy is kept because the view need not outlive the call.
            tried.emplace_back(candidate);
            for (const std::string& u : c.Usable) {
                if (u == candidate) return true;
            }
            return false;
        };
        // Starts with old text, so a search that finds nothing has to empty it to pass.
        HostPathText found("stale");
        const bool result = SearchDirectoryList("command.com", c.List, *c.Rules, usable, found);
        EXPECT_EQ(result, !c.Found.empty()) << c.Label;
        EXPECT_EQ(found.View(), c.Found) << c.Label;
        EXPECT_EQ(tried, c.Tried) << c.Label;
    }
}

TEST(SearchDirectoryList, TakesCandidatesUpToWhatTheHostTakesAndNothingLonger) {
    struct Case {
        const char* Label;
        std::string Name;
        std::string List;
        const PathRules* Rules;
        std::vector<std::string> Tried;
        std::string Found;
    };
    // Entry + '/' + "command.com": 4083 characters give 4095, 4084 give 4096.
    const std::string fits = "/" + std::string(4082, 'd');
    // One character more than the entry that fits: 4084 + 1 + 11 = 4096. That candidate is not
    // offered to the check at all, and the search goes on to "/bin" instead of giving up or using
    // a shortened path.
    const std::string tooLong = "/" + std::string(4083, 'd');
    const Case cases[] = {
        {"4095", "command.com", fits + ":/bin", &HostPathRules(), {fits + "/command.com"}, fits + "/command.com"},
        {"4096", "command.com", tooLong + ":/bin", &HostPathRules(), {"/bin/command.com"}, "/bin/command.com"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        // Everything but the short name in the current directory is usable.
        const CandidateCheck usable = [&](std::string_view candidate) {
            tried.emplace_back(candidate);
            // Because nearly everything is accepted, a candidate of 4096 characters would be taken
            // at once if it were offered, and would show up in both Tried and Found.
            return candidate != "command.com";
        };
        HostPathText found;
        const bool result = SearchDirectoryList(c.Name, c.List, *c.Rules, usable, found);
        EXPECT_EQ(tried, c.Tried) << c.Label;
        EXPECT_EQ(result, !c.Found.empty()) << c.Label;
        EXPECT_EQ(found.View(), c.Found) << c.Label;
    }
}

class FindProgramTest : public ::testing::Test {
protected:
    // The tests use relative names with mkdir, chmod and symlink, so the scratch directory has to
    // be entered before any of them runs.
    void SetUp() override { dir.Enter(); }
    // An executable file (mode 0755) or a plain one (0644).
    void Plant(const std::string& name, bool executable) {
        // The content does not matter, since these files are only searched for and not run; the
        // mode set next is what decides.
        dir.WriteFile(name, {1});
        // The mode is set by chmod because the umask does not alter it, as it could the mode of a
        // newly created file.
        ASSERT_EQ(::chmod(name.c_str(), executable ? 0755 : 0644), 0);
    }
    ScratchDir dir;
};

TEST_F(FindProgramTest, TakesTheFirstExecutableRegularFileInAnyCase) {
    for (const char* d : {"dir", "plain", "upper", "exec", "empty"}) ASSERT_EQ(::mkdir(d, 0755), 0);
    // A directory with mode 0755 has its execute bits set, so a test of those bits alone would
    // accept it. It has to be refused because it is not a regular file.
    ASSERT_EQ(::mkdir("dir/command.com", 0755), 0);
    Plant("plain/command.com", false);
    Plant("upper/COMMAND.COM", true);
    Plant("exec/command.com", true);
    Plant("Command.Com", true);  // in the current directory: never taken
    ASSERT_EQ(::symlink((dir.Path() / "exec/command.com").c_str(), "linked"), 0);
    ASSERT_EQ(::mkdir("viaLink", 0755), 0);
    // The link's target is a full path, since a relative target would be resolved from viaLink and
    // not from the scratch directory.
    ASSERT_EQ(::symlink((dir.Path() / "exec/command.com").c_str(), "viaLink/command.com"), 0);

    // Entries must be absolute to be searched at all, so each directory name in the cases is put
    // after this prefix.
    const std::string root = dir.Path().string() + "/";
    struct Case {
        std::string List;
        std::string Found;  // empty: nothing found
    };
    const Case cases[] = {
        // The path is the candidate as searched; running it finds COMMAND.COM.
        {root + "dir:" + root + "upper", root + "upper/command.com"},
        {root + "dir:" + root + "exec", root + "exec/command.com"},
        // Not executable: passed over for the next entry, not the end of the search.
        {root + "plain:" + root + "exec", root + "exec/command.com"},
        {root + "plain", ""},
        {root + "empty:" + root + "dir", ""},
        // A link to an executable counts.
        {root + "viaLink", root + "viaLink/command.com"},
        // The current directory is never searched, however it is named.
        {root + "empty::.:./:" + root + "exec", root + "exec/command.com"},
        {"", ""},
        {".", ""},
    };
    for (const Case& c : cases) {
        HostPathText found;
        EXPECT_EQ(FindProgram("command.com", c.List, found), !c.Found.empty()) << c.List;
        EXPECT_EQ(found.View(), c.Found) << c.List;
    }
}

// A host that records what Exec starts and can refuse to start it.
class SpawnHost : public TestHost {
public:
    // It is read on each start, so a test can change it between two calls of Exec.
    int SpawnErrno = 0;  // when nonzero, the start fails with it
    std::string Program;
    std::string Tail;

    // Path and tail are copied before a refusal can return, so they can be checked whether or not
    // the program starts. Without a refusal the call is passed on and a real child runs.
    bool RunProgram(const char* path, const char* commandTail, ChildEnd& end) override {
        Program = path;
        Tail = commandTail;
        if (SpawnErrno != 0) return FailingWith(SpawnErrno, false);
        return TestHost::RunProgram(path, commandTail, end);
    }
};

class ExecTest : public ::testing::Test {
protected:
    void SetUp() override { dir.Enter(); }

    void WriteScript(const std::string& name, const std::string& text) const {
        dir.WriteFile(name, std::vector<unsigned char>(text.begin(), text.end()));
    }

    // Splits a file that a script wrote into lines without their line ends. An empty file gives an
    // empty list, which is how a script that was given no words is recognised.
    std::vector<std::string> Lines(const std::string& name) const {
        const std::vector<unsigned char> bytes = dir.ReadFile(name);
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    ScratchDir dir;
    SpawnHost host;
    // Declared after host because it is built from it. Members are destroyed in reverse order, so
    // the host is taken out of use before it goes away itself.
    ScopedHost scoped{host};
};

// The expected numbers are DOS errors: 2 for file not found, 3 for path not found, 5 for access
// denied. Length decides between the first two: a missing name of 255 characters gives 2 because
// it could exist, while 256 characters give 3.
TEST_F(ExecTest, ReportsWhyAProgramDidNotStart) {
    ASSERT_EQ(::mkdir("adir", 0755), 0);
    dir.WriteFile("plain", {1});
    struct Case {
        const char* Label;
        std::string Path;
        int Error;
    };
    const Case cases[] = {
        {"empty path", "", 2},
        {"missing program", "missing.exe", 2},
        {"missing directory", "nodir/prog", 2},
        {"a file as directory", "plain/prog", 3},
        {"a directory as program", "adir", 5},
        {"a name as long as the host takes", std::string(255, 'p'), 2},
        {"a name longer than the host takes", std::string(256, 'p'), 3},
        {"a path longer than the host takes", std::string(4096, 'p'), 3},
    };
    for (const Case& c : cases) {
        // A child that ran before leaves nothing behind.
        WriteScript("end.sh", "exit 7\n");
        Exec("/bin/sh", "end.sh");
        // Makes sure that a nonzero code is really there; otherwise the 0 expected after the
        // failed start would prove nothing.
        ASSERT_EQ(DosExitCode(), 7);
        Exec(c.Path, "");
        EXPECT_EQ(DosError(), c.Error) << c.Label;
        EXPECT_EQ(DosExitCode(), 0) << c.Label;
    }
}

TEST_F(ExecTest, MapsTheHostsStartErrorOntoDosNumbers) {
    struct Case {
        int Errno;
        int Error;
    };
    // Device errors give 19 + the critical-error code.
    const Case cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EROFS, 19}, {ENXIO, 21}, {EIO, 31}};
    for (const Case& c : cases) {
        host.SpawnErrno = c.Errno;
        // The host refuses before anything runs, so program and tail are only placeholders for a
        // valid call.
        Exec("/bin/sh", "-c true");
        EXPECT_EQ(DosError(), c.Error) << "errno " << c.Errno;
        EXPECT_EQ(DosExitCode(), 0) << "errno " << c.Errno;
    }
}

TEST_F(ExecTest, GivesHowTheChildEndedAndItsCode) {
    struct Case {
        std::string Script;
        // The high byte tells how the child ended and the low byte carries its exit code or the
        // signal's number. "exit 255" gives 0x00FF: the code fills the low byte without spilling
        // into the high one.
        std::uint16_t ExitCode;
    };
    // In the scripts $$ is the shell's own process number, so the shell that Exec started is the
    // one killed, not a child of it.
    const Case cases[] = {
        {"exit 0\n", 0x0000},
        {"exit 7\n", 0x0007},
        {"exit 255\n", 0x00FF},
        {"kill -KILL $$\n", static_cast<std::uint16_t>(ChildEndedByBreak << 8 | SIGKILL)},
        {"kill -TERM $$\n", static_cast<std::uint16_t>(ChildEndedByBreak << 8 | SIGTERM)},
    };
    for (const Case& c : cases) {
        WriteScript("end.sh", c.Script);
        Exec("/bin/sh", "end.sh");
        // A child killed by a signal still counts as started, so the error stays 0 and only the
        // exit code tells of the signal.
        EXPECT_EQ(DosError(), 0) << c.Script;
        EXPECT_EQ(DosExitCode(), c.ExitCode) << c.Script;
    }
}

TEST_F(ExecTest, PassesTheCommandTailAsArgumentWords) {
    // Writes one argument per line, so the word boundaries can be seen. The redirection belongs to
    // the whole loop, so args.txt is created even when there are no words.
    WriteScript("args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n");
    std::string manyWords;  // 128 one-letter words fill the 255 characters after "args.sh "
    // 124 letters and the 123 blanks between them make 247 characters; with the 8 of "args.sh "
    // the tail is exactly 255 long and loses nothing.
    for (int i = 0; i < 124; ++i) manyWords += i == 0 ? "a" : " a";
    // "args.sh ", this word and one blank take 8 + 240 + 1 = 249 characters. Six remain of the
    // 255, so "abcdefghij" arrives as "abcdef".
    const std::string longWord(240, 'x');
    struct Case {
        const char* Label;
        std::string Tail;
        std::vector<std::string> Words;  // the words after "args.sh"
    };
    const Case cases[] = {
        {"tool's ren", "args.sh /c ren PLAYERS.BAK PLAYERS.QZT>NUL", {"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT>NUL"}},
        {"leading blank", " args.sh /c del PLAYERS.BAK>NUL", {"/c", "del", "PLAYERS.BAK>NUL"}},
        {"blanks and tabs", "args.sh  one\t\ttwo \t three  ", {"one", "two", "three"}},
        {"no words", "args.sh", {}},
        {"no words, blanks", "args.sh   \t ", {}},
        {"cut at 255", "args.sh " + longWord + " abcdefghij", {longWord, "abcdef"}},
        {"most words", "args.sh " + manyWords, std::vector<std::string>(124, "a")},
    };
    for (const Case& c : cases) {
        // Without this, a script that did not run could pass on the output of the case before.
        std::remove("args.txt");
        Exec("/bin/sh", c.Tail);
        ASSERT_EQ(DosError(), 0) << c.Label;
        EXPECT_EQ(DosExitCode(), 0) << c.Label;
        EXPECT_EQ(host.Program, "/bin/sh") << c.Label;
        // The host receives the tail cut to 255 characters but otherwise as written, with leading
        // blanks and tabs. The division into words happens after this point, and ">NUL" stays part
        // of its word instead of redirecting anything.
        EXPECT_EQ(host.Tail, c.Tail.substr(0, 255)) << c.Label;
        EXPECT_EQ(Lines("args.txt"), c.Words) << c.Label;
    }
}

TEST_F(ExecTest, LooksTheProgramUpAsADosName) {
    WriteScript("prog.sh", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > args.txt\nexit 3\n");
    // This script is started directly and so needs its execute bits; the others are only read by
    // /bin/sh.
    ASSERT_EQ(::chmod("prog.sh", 0755), 0);
    Exec("PROG.SH", "one two");
    ASSERT_EQ(DosError(), 0);
    EXPECT_EQ(DosExitCode(), 3);
    // The name in capitals is matched to the file on disk, and the host gets the spelling found
    // there. The script sees the same spelling as its $0.
    EXPECT_EQ(host.Program, "prog.sh");
    EXPECT_EQ(host.Tail, "one two");
    EXPECT_EQ(Lines("args.txt"), (std::vector<std::string>{"prog.sh", "one", "two"}));
}

// A program that is stopped (as touching the terminal stops one outside the
// foreground group) is continued; one that stops every time is ended, so
// that the run never waits for ever.
TEST_F(ExecTest, AStoppedProgramIsContinuedAndOneThatStopsEveryTimeIsEnded) {
    struct Case {
        const char* Label;
        std::string Script;
        std::uint16_t ExitCode;
    };
    const Case cases[] = {
        {"stops once", "kill -STOP $$\nexit 4\n", 4},
        {"stops three times", "for i in 1 2 3; do kill -STOP $$; done\nexit 5\n", 5},
        {"stops every time", "while :; do kill -STOP $$; done\n",
         static_cast<std::uint16_t>(ChildEndedByBreak << 8 | SIGKILL)},
    };
    for (const Case& c : cases) {
        WriteScript("stop.sh", c.Script);
        Exec("/bin/sh", "stop.sh");
        EXPECT_EQ(DosError(), 0) << c.Label;
        EXPECT_EQ(DosExitCode(), c.ExitCode) << c.Label;
    }
}

// The bits of one line of /proc/PID/status ("SigBlk:\t0000000000014003").
std::uint64_t StatusMask(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        // rfind from position 0 matches only at the start of the line, and the colon keeps a key
        // from matching a longer one. The tab left in front of the digits is skipped by stoull,
        // which reads them as hexadecimal.
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1), nullptr, 16);
    }
    // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    ADD_FAILURE() << "no " << key << " line";
    return 0;
}

// Signal numbers begin at 1 and mask bits at 0: signal 15 is bit 14, or 0x4000. The mask 0x14003
// therefore holds signals 1, 2, 15 and 17.
std::uint64_t Bit(int signal) { return std::uint64_t{1} << (signal - 1); }

// The descriptors of this process that lead to the path, with their flags.
std::vector<int> DescriptorsOf(const std::filesystem::path& path) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The link's text is compared as it stands, so the path must be spelled as the kernel
        // reports it. A link that cannot be read gives an empty path and is passed over without an
        // exception.
        if (std::filesystem::read_symlink(entry.path(), error) == path) found.push_back(std::stoi(entry.path().filename()));
    }
    return found;
}

// Out of the terminal's reach: a process group of its own, the terminal's
// stops ignored, the stop signals blocked while the tool holds them; and
// the directory lock's descriptor, which the tool keeps to itself again
// afterwards.
TEST_F(ExecTest, TheProgramIsOutOfTheTerminalsReachAndHoldsTheDirectoryLock) {
    ASSERT_EQ(Host().LockDirectory(dir.Path().c_str()), DirectoryLock::Taken);
    const std::vector<int> lock = DescriptorsOf(dir.Path());
    // The script's result is compared with lock[0] later, so there has to be exactly one such
    // descriptor.
    ASSERT_EQ(lock.size(), 1U);
    // Only the shell's own commands: a command it starts would clear its mask first.
    WriteScript("reach.sh",
                "echo $$ > pid.txt\n"
                "read -r pid comm state ppid group rest < /proc/$$/stat; echo $group > group.txt\n"
                "while read -r line; do case $line in Sig*) echo \"$line\";; esac; done < /proc/$$/status > signals.txt\n"
                "for f in /proc/$$/fd/*; do [ -d \"$f\" ] && [ \"$f\" -ef . ] && echo \"${f##*/}\"; done > lock.txt\n"
                "exit 0\n");
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "stop signals held" : "not held");
        Host().HoldStopSignals(held);
        Exec("/bin/sh", "reach.sh");
        // Released before the checks, because a failing ASSERT leaves the test at once and would
        // otherwise leave the signals held for the tests that follow.
        Host().HoldStopSignals(false);
        ASSERT_EQ(DosError(), 0);
        ASSERT_EQ(DosExitCode(), 0);
        // A process whose group number equals its own process number leads that group, so the
        // child was not left in the group of this process.
        EXPECT_EQ(Lines("group.txt"), Lines("pid.txt"));
        EXPECT_NE(Lines("group.txt"), std::vector<std::string>{std::to_string(::getpgrp())});
        const std::vector<std::string> signals = Lines("signals.txt");
        EXPECT_EQ(StatusMask(signals, "SigIgn") & (Bit(SIGTTIN) | Bit(SIGTTOU)), Bit(SIGTTIN) | Bit(SIGTTOU));
        const std::uint64_t stops = Bit(SIGINT) | Bit(SIGTERM) | Bit(SIGHUP) | Bit(SIGQUIT);
        // Ignored signals and the blocked mask both survive the start of a new program, so the
        // shell's status shows what was set up for it. All four must be blocked when held, and
        // none when not.
        EXPECT_EQ(StatusMask(signals, "SigBlk") & stops, held ? stops : 0);
        // The child holds the lock's directory under the same number as here, so the descriptor
        // was inherited and not opened again.
        EXPECT_EQ(Lines("lock.txt"), std::vector<std::string>{std::to_string(lock[0])});
    }
    // The child could inherit the descriptor only with this flag off, so it has to be back on once
    // Exec has returned; otherwise later programs could receive the descriptor unasked.
    EXPECT_NE(::fcntl(lock[0], F_GETFD) & FD_CLOEXEC, 0);
    struct sigaction ttou {};
    ASSERT_EQ(::sigaction(SIGTTOU, nullptr, &ttou), 0);
    EXPECT_EQ(ttou.sa_handler, SIG_DFL) << "the tool's own stops are as they were";
}

// The backend's hold in this process: the stop signals are noted, not
// acted on; one the process was started with ignored stays ignored.
class StopSignalTest : public ::testing::Test {
protected:
    // The order matters: letting the signals through while one is still noted ends the process, so
    // the note is cleared first.
    void TearDown() override {
        NotedStopSignal.store(0);
        Host().HoldStopSignals(false);
    }
};

TEST_F(StopSignalTest, HeldEachIsNotedAndTheProgramGoesOn) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        Host().HoldStopSignals(true);
        // raise returns only after the handler has run in this thread, so the note can be read on
        // the next line without waiting.
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_EQ(NotedStopSignal.load(), signal);
        // Cleared before the release, since the noted signal would otherwise take its default
        // effect and end the test program.
        NotedStopSignal.store(0);
        Host().HoldStopSignals(false);
        struct sigaction now {};
        ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "let through, it acts as before";
    }
}

TEST_F(StopSignalTest, OneStartedIgnoredStaysIgnored) {
    ASSERT_NE(::signal(SIGHUP, SIG_IGN), SIG_ERR);
    Host().HoldStopSignals(true);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(NotedStopSignal.load(), 0);
    Host().HoldStopSignals(false);
    // signal returns the previous handler, so this one call checks that SIGHUP is still ignored
    // after the release and also puts the default back for later tests.
    EXPECT_EQ(::signal(SIGHUP, SIG_DFL), SIG_IGN);
}

TEST_F(StopSignalTest, OneThatArrivesDuringASleepEndsItAtOnce) {
    Host().HoldStopSignals(true);
    // The signal is aimed at this thread. Sent to the process as a whole, it could be handled by
    // the sender thread and leave the sleep undisturbed.
    const pthread_t sleeper = ::pthread_self();
    std::thread sender([sleeper] {
        // Gives the main thread time to be asleep when the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(sleeper, SIGTERM);
    });
    // Ten minutes, unless the signal ends it: a sleep that went on would hang the test.
    Host().SleepMilliseconds(600000);
    sender.join();
    // Ending the sleep does not use up the note. It is still set here, and that is what makes the
    // second sleep return at once.
    EXPECT_EQ(NotedStopSignal.load(), SIGTERM);
    // One noted already: a sleep does not begin.
    Host().SleepMilliseconds(600000);
}

// EXPECT_EXIT runs the block in a child process, so the test program itself survives. The raised
// signal is only noted at first, and the release then has to end the child by SIGTERM; reaching
// _Exit(0) would be a normal exit and fail the test.
TEST_F(StopSignalTest, LetThroughANotedOneEndsTheProcessAsItsDefaultWould) {
    EXPECT_EXIT(
        {
            Host().HoldStopSignals(true);
            ::raise(SIGTERM);
            Host().HoldStopSignals(false);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
