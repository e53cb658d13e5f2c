// The command interpreter, run as a child process in a scratch directory:
// "/c del NAME" and "/c ren OLD NEW", each with an optional ">NUL".
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "dos/process.h"
#include "scratch_dir.h"

namespace {

using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;

// The exit statuses expected of the child, written as numbers and not taken from the interpreter's
// header, so a changed status there fails these tests.
constexpr int Succeeded = 0;
constexpr int Failed = 1;
constexpr int NotUnderstood = 2;

// The two differ in length and in every byte, so a file that was swapped or overwritten shows.
const std::vector<unsigned char> OldBytes{1, 2, 3};
const std::vector<unsigned char> NewBytes{9, 8};

// Each Run is a new process that starts in the scratch directory and receives the words as listed.
// Tests therefore see the interpreter through its status, its output and the files it leaves.
class CommandTest : public ::testing::Test {
protected:
    ChildResult Run(const std::vector<std::string>& arguments) const {
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Arguments = arguments;
        return RunChild(BinDirectory() / "command.com", options);
    }

    // The names in the scratch directory.
    std::set<std::string> Entries() const {
        // Names as stored, with their case kept. The set makes the comparison independent of the
        // order in which the directory lists them.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    ScratchDir dir;
};

// Labels a failed case: the words /c and del come out as {"/c" "del" }, quoted so that a blank or
// a '>' inside a word can be seen.
std::string Describe(const std::vector<std::string>& arguments) {
    std::string text = "{";
    for (const std::string& a : arguments) text += "\"" + a + "\" ";
    return text + "}";
}

TEST_F(CommandTest, DelRemovesTheFileWhateverTheCaseOfItsName) {
    struct Case {
        std::vector<std::string> Arguments;
    };
    const Case cases[] = {
        {{"/c", "del", "PLAYERS.QZT>NUL"}},
        {{"/c", "del", "PLAYERS.QZT"}},
        {{"/c", "del", "players.qzt"}},
        {{"/C", "DEL", "Players.Qzt", ">NUL"}},
        {{"/c", "del", "PLAYERS.QZT", ">", "nul"}},
    };
    for (const Case& c : cases) {
        // The case before has deleted this file, so it is written anew. It is stored in lower case
        // while the commands spell it in several ways.
        dir.WriteFile("players.qzt", OldBytes);
        dir.WriteFile("other.qzt", OldBytes);
        const ChildResult r = Run(c.Arguments);
        EXPECT_EQ(r.Status, Succeeded) << Describe(c.Arguments);
        EXPECT_EQ(r.Output, "") << Describe(c.Arguments);
        // Comparing the whole listing shows that the right file went, that its neighbour stayed,
        // and that no file named after the redirection was created.
        EXPECT_EQ(Entries(), std::set<std::string>{"other.qzt"}) << Describe(c.Arguments);
    }
}

TEST_F(CommandTest, DelInASubdirectory) {
    // The directory is spelled in the command just as on disk; the case differs in the file's name
    // alone.
    ASSERT_EQ(::mkdir((dir.Path() / "Saves").c_str(), 0755), 0);
    dir.WriteFile("Saves/players.qzt", OldBytes);
    const ChildResult r = Run({"/c", "del", "Saves/PLAYERS.QZT>NUL"});
    EXPECT_EQ(r.Status, Succeeded);
    EXPECT_FALSE(dir.Exists("Saves/players.qzt"));
    EXPECT_TRUE(dir.Exists("Saves"));
}

TEST_F(CommandTest, DelFailsAndSaysWhatFailed) {
    ASSERT_EQ(::mkdir((dir.Path() / "saves").c_str(), 0755), 0);
    dir.WriteFile("players.qzt", OldBytes);
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;  // empty: the output goes to NUL
    };
    // ">NUL" takes away the message but not the status. SAVES is reported as a directory and not
    // as missing, which shows that the lower-case saves was found.
    const Case cases[] = {
        {{"/c", "del", "PLAYERS.BAK"}, "del PLAYERS.BAK: file not found"},
        {{"/c", "del", "PLAYERS.BAK>NUL"}, ""},
        {{"/c", "del", "SAVES"}, "del SAVES: is a directory"},
        {{"/c", "del", "SAVES>NUL"}, ""},
        {{"/c", "del", "nodir/players.qzt"}, "del nodir/players.qzt: file not found"},
    };
    for (const Case& c : cases) {
        const ChildResult r = Run(c.Arguments);
        EXPECT_EQ(r.Status, Failed) << Describe(c.Arguments);
        if (c.Message.empty()) {
            EXPECT_EQ(r.Output, "") << Describe(c.Arguments);
        } else {
            // Looks for the message anywhere in the output, so the line's ending and any text
            // around it are not tested.
            EXPECT_NE(r.Output.find(c.Message), std::string::npos) << Describe(c.Arguments) << ": " << r.Output;
        }
        EXPECT_EQ(Entries(), (std::set<std::string>{"players.qzt", "saves"})) << Describe(c.Arguments);
    }
}

// The new name must appear exactly as given, PLAYERS.QZT in capitals, however the old one was
// stored.
TEST_F(CommandTest, RenRenamesTheFileKeepingItsContents) {
    struct Case {
        std::vector<std::string> Arguments;
        std::string OnDisk;  // the old file's name as stored
    };
    const Case cases[] = {
        // The conversion tools' own command: " /c ren PLAYERS.BAK PLAYERS.QZT>NUL" split into words.
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT>NUL"}, "PLAYERS.BAK"},
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT>NUL"}, "players.bak"},
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT", ">NUL"}, "Players.Bak"},
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT", ">", "NUL"}, "players.bak"},
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT"}, "players.bak"},
        {{"/C", "REN", "players.bak", "PLAYERS.QZT>nul"}, "PLAYERS.BAK"},
    };
    for (const Case& c : cases) {
        // The case before leaves a PLAYERS.QZT behind, and ren refuses a target that exists, so
        // every case starts from an empty directory.
        for (const std::string& name : Entries()) std::filesystem::remove(dir.Path() / name);
        dir.WriteFile(c.OnDisk, OldBytes);
        dir.WriteFile("other.qzt", NewBytes);
        const ChildResult r = Run(c.Arguments);
        EXPECT_EQ(r.Status, Succeeded) << Describe(c.Arguments);
        EXPECT_EQ(r.Output, "") << Describe(c.Arguments);
        // ASSERT ends the test here when the renamed file is absent, before its contents are read.
        ASSERT_EQ(Entries(), (std::set<std::string>{"PLAYERS.QZT", "other.qzt"})) << Describe(c.Arguments);
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), OldBytes) << Describe(c.Arguments);
        EXPECT_EQ(dir.ReadFile("other.qzt"), NewBytes) << Describe(c.Arguments);
    }
}

TEST_F(CommandTest, RenFailsWithoutTouchingEitherFile) {
    struct Case {
        std::vector<std::string> Arguments;
        std::vector<std::string> Present;  // files there before, each keeps its contents
        std::string Message;               // empty: the output goes to NUL
    };
    // The last row names a target in a directory that does not exist. It checks the part of the
    // message that repeats the command and leaves the reason open.
    const Case cases[] = {
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT"}, {"other.qzt"}, "ren PLAYERS.BAK PLAYERS.QZT: file not found"},
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT>NUL"}, {"other.qzt"}, ""},
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT"},
         {"PLAYERS.BAK", "PLAYERS.QZT"},
         "ren PLAYERS.BAK PLAYERS.QZT: target already exists"},
        // The existing target is found whatever the case of its name.
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT"},
         {"players.bak", "players.qzt"},
         "ren PLAYERS.BAK PLAYERS.QZT: target already exists"},
        {{"/c", "ren", "PLAYERS.BAK", "PLAYERS.QZT>NUL"}, {"players.bak", "Players.Qzt"}, ""},
        {{"/c", "ren", "PLAYERS.BAK", "sub/PLAYERS.QZT"}, {"players.bak"}, "ren PLAYERS.BAK sub/PLAYERS.QZT"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : Entries()) std::filesystem::remove(dir.Path() / name);
        std::set<std::string> present;
        for (std::size_t i = 0; i < c.Present.size(); ++i) {
            // Each file gets its own first byte: {1, 0x55} for the first and {2, 0x55} for the
            // second. A target overwritten by the old file would hold 1 in place of 2.
            dir.WriteFile(c.Present[i], {static_cast<unsigned char>(i + 1), 0x55});
            present.insert(c.Present[i]);
        }
        const ChildResult r = Run(c.Arguments);
        EXPECT_EQ(r.Status, Failed) << Describe(c.Arguments);
        if (c.Message.empty()) {
            EXPECT_EQ(r.Output, "") << Describe(c.Arguments);
        } else {
            EXPECT_NE(r.Output.find(c.Message), std::string::npos) << Describe(c.Arguments) << ": " << r.Output;
        }
        EXPECT_EQ(Entries(), present) << Describe(c.Arguments);
        for (std::size_t i = 0; i < c.Present.size(); ++i) {
            EXPECT_EQ(dir.ReadFile(c.Present[i]), (std::vector<unsigned char>{static_cast<unsigned char>(i + 1), 0x55}))
                << Describe(c.Arguments) << " " << c.Present[i];
        }
    }
}

TEST_F(CommandTest, AnythingElseGetsTheUsageAndChangesNothing) {
    // Far longer than the names used elsewhere here; it must be refused as a command not
    // understood (status 2), not reported as a missing file (status 1).
    const std::string tooLong(300, 'A');
    // Besides wrong words and wrong counts, the rows hold complete del commands whose redirection
    // is at fault: a target other than NUL, no target, two redirections, or ">>". These too must
    // leave A in place.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/c"},
        {"del", "A"},
        {"/k", "del", "A"},
        {"/c", "copy", "A", "B"},
        {"/c", "type", "A"},
        {"/c", "del"},
        {"/c", "del", "A", "B"},
        {"/c", "ren", "A"},
        {"/c", "ren", "A", "B", "C"},
        {"/c", "del", "A>OUT.TXT"},
        {"/c", "del", "A", ">", "OUT.TXT"},
        {"/c", "del", "A>"},
        {"/c", "del", "A>NUL>NUL"},
        {"/c", "del", "A>>NUL"},
        {"/c", "del", tooLong},
        {"/c", "del", "A", "B", "C", "D", "E", "F", "G", "H"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        // A and B are the names the rows use, so a command carried out by mistake would find its
        // file and change the listing.
        dir.WriteFile("A", OldBytes);
        dir.WriteFile("B", NewBytes);
        const ChildResult r = Run(arguments);
        EXPECT_EQ(r.Status, NotUnderstood) << Describe(arguments);
        // rfind from position 0 can match only at the start, so the output must begin with the
        // word.
        EXPECT_EQ(r.Output.rfind("Usage:", 0), 0U) << Describe(arguments) << ": " << r.Output;
        EXPECT_EQ(Entries(), (std::set<std::string>{"A", "B"})) << Describe(arguments);
        EXPECT_EQ(dir.ReadFile("A"), OldBytes) << Describe(arguments);
    }
}

// The redirection hides the usage text and leaves status 2. It is taken out before the words are
// counted: "A>NUL B" is del with two names, one too many.
TEST_F(CommandTest, ACommandNotUnderstoodSentToNulFailsQuietly) {
    // The redirection may stand anywhere on the line.
    const std::vector<std::vector<std::string>> cases = {
        {"/c", "copy", "A", "B>NUL"},
        {"/c", "del", "A>NUL", "B"},
        {"/c", ">NUL", "ren", "A"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        dir.WriteFile("A", OldBytes);
        dir.WriteFile("B", NewBytes);
        const ChildResult r = Run(arguments);
        EXPECT_EQ(r.Status, NotUnderstood) << Describe(arguments);
        EXPECT_EQ(r.Output, "") << Describe(arguments);
        EXPECT_EQ(Entries(), (std::set<std::string>{"A", "B"})) << Describe(arguments);
    }
}

// The conversion tools start the interpreter through Exec with a command tail.
TEST_F(CommandTest, RunsTheToolsCommandThroughExec) {
    // Exec gets no working directory, unlike Run, so the test process itself has to stand in the
    // scratch directory for the link and the file names to be found.
    dir.Enter();
    // A short name for the interpreter, whatever the length of the build's path.
    std::filesystem::create_symlink(BinDirectory() / "command.com", dir.Path() / "command.com");
    dir.WriteFile("players.bak", OldBytes);
    // The tail is one string with a leading blank, so its split into words happens behind Exec;
    // Run hands over words already split.
    platform::Exec("command.com", " /c ren PLAYERS.BAK PLAYERS.QZT>NUL");
    ASSERT_EQ(platform::DosError(), 0);
    EXPECT_EQ(platform::DosExitCode(), Succeeded);
    EXPECT_EQ(Entries(), (std::set<std::string>{"PLAYERS.QZT", "command.com"}));
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), OldBytes);

    // DosError and DosExitCode answer different questions. The earlier rename left no PLAYERS.BAK,
    // so the interpreter starts properly (0) and then fails its command (1).
    platform::Exec("command.com", " /c del PLAYERS.BAK>NUL");
    ASSERT_EQ(platform::DosError(), 0);
    EXPECT_EQ(platform::DosExitCode(), Failed);
    platform::Exec("command.com", " /c del PLAYERS.QZT>NUL");
    ASSERT_EQ(platform::DosError(), 0);
    EXPECT_EQ(platform::DosExitCode(), Succeeded);
    EXPECT_EQ(Entries(), std::set<std::string>{"command.com"});
}

}  // namespace
