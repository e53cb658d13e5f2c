// A finished-conversion record standing, judged with its owner, on the real
// programs: a file with the recorded bytes is the run's own only as a
// regular file of the recorded owner with one name and no wider mode, with
// no copy beside it. A co-user's copy in a sticky directory is never taken
// for the finished swap, in --check, --finish-swap and a plain run alike,
// and the advice names who may clear the way. Beside it, the swap's own
// ends that no other test pins: another user's PLAYERS.BAK after the
// rename, the converted file moved out of the directory, no interpreter,
// nothing to finish, and a failed directory sync after the rename.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/checksum.h"
#include "child_process.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::FaultHost;
using testing_support::Operation;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

constexpr char Record[] = "plyconv-finished.rec";
// As root, the operator and a co-user are two users of their own.
constexpr unsigned Operator = 4243;
constexpr unsigned CoUser = 65534;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An interpreter of its own on a PATH directory that every user may search:
// a shell script that runs the project's command.com, with a step of its own.
class Interpreter {
public:
    explicit Interpreter(const std::string& body) {
        fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        PlantInterpreter(dir_.Path(), "PATH=/usr/bin:/bin\nreal='" + (BinDirectory() / "command.com").string() + "'\n" + body);
        fs::permissions(dir_.Path() / "command.com", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                         fs::perms::others_read | fs::perms::others_exec);
    }
    [[nodiscard]] std::string Path() const { return dir_.Path().string(); }

private:
    ScratchDir dir_;
};

// The tool is killed (it is the script's parent) at a chosen point of the swap.
const char KillBeforeRename[] = "[ \"$2\" = ren ] && { kill -9 $PPID; exit 1; }\nexec \"$real\" \"$@\"";
const char KillAfterRename[] = "\"$real\" \"$@\"; s=$?\n[ \"$2\" = ren ] && kill -9 $PPID\nexit $s";

ChildResult RunAs(std::optional<unsigned> user, const fs::path& program, const fs::path& directory,
                  std::vector<std::string> arguments, const std::string& path) {
    ChildOptions options;
    options.WorkingDirectory = directory;
    options.Path = path;
    options.Arguments = std::move(arguments);
    options.User = user;
    return testing_support::RunChild(program, options);
}

class StandingRecord : public ::testing::TestWithParam<Tool> {
protected:
    const bool root = ::geteuid() == 0;
    // The operator runs the tool; as root, as a user of its own.
    const std::optional<unsigned> op = root ? std::optional<unsigned>(Operator) : std::nullopt;
    const unsigned opId = root ? Operator : ::geteuid();
    std::vector<records::SourcePlayerRecord> sources = SampleRecords(10);
    Bytes original = StoredBytes(sources);
    Bytes converted = ExpectedOutput(GetParam(), sources);
    std::string tool = ProgramName(GetParam());

    ChildResult RunOp(const fs::path& directory, std::vector<std::string> arguments,
                     const std::string& path = BinDirectory().string()) const {
        return RunAs(op, BinDirectory() / tool, directory, std::move(arguments), path);
    }
    static ChildResult Shell(std::optional<unsigned> user, const fs::path& directory, const std::string& command) {
        return RunAs(user, "/bin/sh", directory, {"-c", command}, "/usr/bin:/bin");
    }

    // A sticky directory open to all, PLAYERS.QZT the operator's (mode
    // 0644), and a run of the operator's killed at the given point of its swap.
    void SplitSwap(const ScratchDir& dir, const char* kill) const {
        fs::permissions(dir.Path(), fs::perms::all | fs::perms::sticky_bit);
        dir.WriteFile("PLAYERS.QZT", original);
        fs::permissions(dir.Path() / "PLAYERS.QZT", fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read | fs::perms::others_read);
        if (root) {
            ASSERT_EQ(::chown((dir.Path() / "PLAYERS.QZT").c_str(), Operator, Operator), 0);
        }
        const Interpreter interpreter(kill);
        const ChildResult r = RunOp(dir.Path(), {}, interpreter.Path());
        ASSERT_EQ(r.Status, 128 + SIGKILL) << r.Output << r.Errors;
        AwaitDirectoryFree(dir.Path());
        ASSERT_TRUE(dir.Exists(Record));
    }
};

// Every state a split swap and someone's step after it leave: each of
// --finish-swap, a plain run and --check ends with the same status,
// changes nothing and keeps the record; then the step its advice names,
// taken by whoever it names, lets --finish-swap complete the swap.
TEST_P(StandingRecord, AFileWithTheRecordedBytesIsTheSwapOnlyWithItsOwnerOneNameAndItsMode) {
    const std::string me = std::to_string(opId);
    const std::string them = std::to_string(CoUser);
    struct Case {
        const char* What;
        const char* Kill;
        bool ByCoUser;        // the step after the swap is another user's (as root only)
        std::string Step;     // a shell command in the directory
        int Status;
        std::string Line;     // a part of the console
        std::string Advice;   // a part of standard error
        std::string Fix;      // the step the advice calls for, by the same user; empty: none
    };
    const std::string flip = "printf X | dd of=PLAYERS.QZT bs=1 seek=100 conv=notrunc 2>/dev/null";
    const Case cases[] = {
        {"a co-user's world-writable copy after a split swap", KillBeforeRename, true,
         "cp PLAYERS.BAK PLAYERS.QZT && chmod 666 PLAYERS.QZT", 76,
         "PLAYERS.QZT has the bytes of the conversion that plyconv-finished.rec records, but is not the file the run "
         "left: it belongs to user " + them + ", not to user " + me + ", may be written beyond the original's mode "
         "(0666, the original 0644); the converted file is PLAYERS.BAK (user " + me + "'s)\n",
         "Nothing was changed. Have user " + them + " (its owner) or the administrator move PLAYERS.QZT away (the "
         "directory is sticky), then run " + tool + " --finish-swap to install PLAYERS.BAK.\n",
         "rm PLAYERS.QZT"},
        {"a co-user's copy of the original's mode after a split swap", KillBeforeRename, true, "cp PLAYERS.BAK PLAYERS.QZT",
         76, "but is not the file the run left: it belongs to user " + them + ", not to user " + me + "; the converted file",
         "Have user " + them + " (its owner) or the administrator move PLAYERS.QZT away", "rm PLAYERS.QZT"},
        {"a co-user's copy of the conversion as PLAYERS.BAK after the rename", KillAfterRename, true,
         "cp PLAYERS.QZT PLAYERS.BAK", 77,
         "PLAYERS.BAK belongs to user " + them + ", neither to this user nor to the owner of PLAYERS.QZT\n",
         "have that user or root remove it", "rm PLAYERS.BAK"},
        {"a copy of the conversion as PLAYERS.BAK after the rename", KillAfterRename, false, "cp PLAYERS.QZT PLAYERS.BAK",
         76, "PLAYERS.QZT is the converted file, but PLAYERS.BAK holds the same bytes (user " + me + "'s)\n",
         "Nothing was changed; plyconv-finished.rec stays. Move PLAYERS.BAK away; " + tool +
             " --finish-swap then completes the swap.\n",
         "rm PLAYERS.BAK"},
        {"a second name for the converted file", KillAfterRename, false, "ln PLAYERS.QZT OTHER.QZT", 76,
         "but is not the file the run left: it has 2 names (hard links); PLAYERS.BAK is missing\n",
         "If no one else wrote PLAYERS.QZT, remove its other names and give it the original's mode (0644), then run " +
             tool + " --finish-swap",
         "rm OTHER.QZT"},
        {"the converted file made writable by others", KillAfterRename, false, "chmod 666 PLAYERS.QZT", 76,
         "it may be written beyond the original's mode (0666, the original 0644); PLAYERS.BAK is missing\n",
         "give it the original's mode (0644)", "chmod 644 PLAYERS.QZT"},
        {"the waiting conversion made writable by others", KillBeforeRename, false, "chmod 666 PLAYERS.BAK", 76,
         "PLAYERS.BAK has the bytes of the conversion that plyconv-finished.rec records, but is not the file the run "
         "wrote: it may be written beyond the original's mode (0666, the original 0644)\n",
         "If no one else wrote it, give it the original's mode (0644) and run " + tool + " --finish-swap",
         "chmod 644 PLAYERS.BAK"},
        {"the converted file of the recorded size with other bytes", KillAfterRename, false, flip, 76,
         "PLAYERS.QZT is neither the original nor the conversion that plyconv-finished.rec records (it belongs to user " +
             me + ", 186880 bytes); PLAYERS.BAK is not that conversion either\n",
         "If PLAYERS.QZT is the player file to convert, remove plyconv-finished.rec and run again.", ""},
        {"a file of the recorded size with other bytes beside the conversion", KillBeforeRename, false,
         "cp PLAYERS.BAK PLAYERS.QZT && " + flip, 76,
         "PLAYERS.QZT is neither the original nor the conversion that plyconv-finished.rec records (it belongs to user " +
             me + ", 186880 bytes); the converted file is PLAYERS.BAK\n",
         "Move PLAYERS.QZT away, then run " + tool + " --finish-swap to install PLAYERS.BAK.", "rm PLAYERS.QZT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.ByCoUser && !root) {
            std::cout << "skipped without root (no second user): " << c.What << "\n";
            continue;
        }
        ScratchDir dir;
        SplitSwap(dir, c.Kill);
        const std::optional<unsigned> actor = c.ByCoUser ? std::optional<unsigned>(CoUser) : op;
        ASSERT_EQ(Shell(actor, dir.Path(), c.Step).Status, 0);
        const Snapshot before = Take(dir.Path());
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--finish-swap"}, {}, {"--check"}}) {
            SCOPED_TRACE(arguments.empty() ? "a plain run" : arguments[0]);
            const ChildResult r = RunOp(dir.Path(), arguments);
            EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
            EXPECT_TRUE(Has(r.Output, c.Line)) << r.Output;
            EXPECT_TRUE(Has(r.Errors, c.Advice)) << r.Errors;
            EXPECT_FALSE(Has(r.Output, "The swap was completed")) << r.Output;
            EXPECT_EQ(Take(dir.Path()), before) << "every byte untouched, the record kept";
        }
        if (c.Fix.empty()) continue;
        ASSERT_EQ(Shell(actor, dir.Path(), c.Fix).Status, 0);
        const ChildResult finished = RunOp(dir.Path(), {"--finish-swap"});
        EXPECT_EQ(finished.Status, 0) << finished.Output << finished.Errors;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        struct stat info {};
        ASSERT_EQ(::lstat((dir.Path() / "PLAYERS.QZT").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, opId);
    }
}

// A record of the earlier version, which names no owner and no mode, is
// read with its own owner for both files: it still installs its conversion,
// and a co-user's copy is still not taken for it.
TEST_P(StandingRecord, ARecordOfTheEarlierVersionIsJudgedWithItsOwnOwner) {
    const auto hex = [](const Bytes& bytes) {
        const checksum::Digest sum = checksum::ChecksumOf(bytes.data(), bytes.size());
        char text[40];
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(sum.High),
                      static_cast<unsigned long long>(sum.Low));
        return std::string(text);
    };
    const std::string size = std::to_string(original.size());
    std::string text = "plyconv finished conversion 1\ntool " + tool + "\nrecords 10\noriginal " + size + " " +
                       hex(original) + "\nconverted " + size + " " + hex(converted) +
                       "\nplayer-file 1 2\nbackup-file 1 3\n";
    text += "seal " + hex(Bytes(text.begin(), text.end())) + "\n";
    struct Case {
        const char* What;
        bool ByCoUser;
        std::string Step;
        int Status;
    };
    const Case cases[] = {
        {"the conversion waiting", false, "true", 0},
        {"a co-user's copy after a split swap", true, "cp PLAYERS.BAK PLAYERS.QZT", 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.ByCoUser && !root) continue;
        ScratchDir dir;
        SplitSwap(dir, KillBeforeRename);
        // In place, so that the record keeps its owner.
        ASSERT_EQ(Shell(op, dir.Path(), "printf '%s' '" + text + "' > " + Record).Status, 0);
        ASSERT_EQ(Shell(c.ByCoUser ? std::optional<unsigned>(CoUser) : op, dir.Path(), c.Step).Status, 0);
        const Snapshot before = Take(dir.Path());
        const ChildResult r = RunOp(dir.Path(), {"--finish-swap"});
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        if (c.Status == 0) {
            EXPECT_EQ(r.Output, Swapped);
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        } else {
            EXPECT_TRUE(Has(r.Output, "it belongs to user " + std::to_string(CoUser) + ", not to user " +
                                          std::to_string(opId)))
                << r.Output;
            EXPECT_EQ(Take(dir.Path()), before);
        }
    }
}

// Who may remove a record, an undo file or a planted file that is in the
// way: in a sticky directory, another user's file is named with its owner.
TEST_P(StandingRecord, AdviceOnAnotherUsersFileInAStickyDirectoryNamesWhoMayRemoveIt) {
    if (!root) GTEST_SKIP() << "needs root to give a file to another user";
    const std::string them = std::to_string(CoUser);
    struct Case {
        const char* What;
        std::string Plant;  // run by the co-user
        std::vector<std::string> Arguments;
        int Status;
        std::string Advice;
    };
    const Case cases[] = {
        {"a co-user's finished-conversion record", "printf 'not a record' > plyconv-finished.rec", {}, 77,
         "If no conversion of yours stopped here, have user " + them + " (its owner) or the administrator remove "
         "plyconv-finished.rec (the directory is sticky)."},
        {"a co-user's undo file", "printf 'not an undo file' > plyedit-undo.rec", {}, 77,
         "Nothing was touched. If you did not make it, have user " + them + " (its owner) or the administrator remove "
         "plyedit-undo.rec (the directory is sticky), then run again."},
        {"a co-user's PLAYERS.BAK that is a link", "ln -s PLAYERS.QZT PLAYERS.BAK", {}, 77,
         "Nothing was written. Have user " + them + " (its owner) or the administrator move PLAYERS.BAK out of the "
         "directory (the directory is sticky), then run again (the run makes its own PLAYERS.BAK)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        fs::permissions(dir.Path(), fs::perms::all | fs::perms::sticky_bit);
        dir.WriteFile("PLAYERS.QZT", original);
        ASSERT_EQ(::chown((dir.Path() / "PLAYERS.QZT").c_str(), Operator, Operator), 0);
        ASSERT_EQ(Shell(CoUser, dir.Path(), c.Plant).Status, 0);
        const Snapshot before = Take(dir.Path());
        const ChildResult r = RunOp(dir.Path(), c.Arguments);
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        EXPECT_TRUE(Has(r.Errors, c.Advice)) << r.Errors;
        EXPECT_EQ(Take(dir.Path()), before);
    }
    // plyedit says the same of the undo file.
    ScratchDir dir;
    fs::permissions(dir.Path(), fs::perms::all | fs::perms::sticky_bit);
    dir.WriteFile("PLAYERS.QZT", original);
    ASSERT_EQ(::chown((dir.Path() / "PLAYERS.QZT").c_str(), Operator, Operator), 0);
    ASSERT_EQ(Shell(CoUser, dir.Path(), "printf 'not an undo file' > plyedit-undo.rec").Status, 0);
    const Snapshot before = Take(dir.Path());
    const ChildResult r = RunAs(Operator, BinDirectory() / "plyedit", dir.Path(),
                                {"--record", "0", "--set", "Value19=1", "PLAYERS.QZT"}, BinDirectory().string());
    EXPECT_NE(r.Status, 0) << r.Output << r.Errors;
    EXPECT_TRUE(Has(r.Errors, "nothing was touched (if you did not make it, have user " + them +
                                  " (its owner) or the administrator remove plyedit-undo.rec (the directory is "
                                  "sticky))"))
        << r.Errors;
    EXPECT_EQ(Take(dir.Path()), before);
}

// The swap's own ends with a co-user's step inside it, or without an
// interpreter: what each says, and what it leaves.
TEST_P(StandingRecord, TheSwapsEndsThatNoOtherTestPins) {
    ScratchDir away;  // another directory on the same file system
    const std::string chown = root ? "chown " + std::to_string(CoUser) + " PLAYERS.BAK" : "true";
    struct Case {
        const char* What;
        std::string Script;  // the interpreter; empty: none on PATH
        int Status;
        std::string Line;
        std::vector<std::string> Left;  // the directory's entries afterwards
        std::string Converted;         // the name that holds the conversion, "" for none in the directory
    };
    const Case cases[] = {
        {"another user's PLAYERS.BAK after the rename",
         "\"$real\" \"$@\"; s=$?\n[ \"$2\" = ren ] && { echo theirs > PLAYERS.BAK; " + chown + "; }\nexit $s", 76,
         "PLAYERS.QZT is the converted file, but PLAYERS.BAK appeared after the rename and belongs to user " +
             std::to_string(root ? CoUser : ::geteuid()) + "\n",
         {"PLAYERS.BAK", "PLAYERS.QZT", Record}, "PLAYERS.QZT"},
        {"the converted file moved out of the directory during the swap",
         "[ \"$2\" = ren ] && mv PLAYERS.BAK '" + (away.Path() / "moved").string() + "'\nexec \"$real\" \"$@\"", 76,
         "PLAYERS.QZT and PLAYERS.BAK are both gone; your converted file is no longer in the directory\n", {Record}, ""},
        {"no interpreter on PATH", "", 3, "", {"PLAYERS.BAK", "PLAYERS.QZT"}, "PLAYERS.BAK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        ScratchDir empty;
        dir.WriteFile("PLAYERS.QZT", original);
        const std::optional<Interpreter> interpreter =
            c.Script.empty() ? std::nullopt : std::optional<Interpreter>(std::in_place, c.Script);
        const ChildResult r = RunTool(GetParam(), dir.Path(), {}, interpreter ? interpreter->Path() : empty.Path().string());
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        EXPECT_TRUE(Has(r.Output, c.Line)) << r.Output;
        EXPECT_EQ(Entries(dir.Path()), c.Left);
        if (!c.Converted.empty()) {
            EXPECT_EQ(dir.ReadFile(c.Converted), converted);
        }
        if (c.Status == 3) {
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        }
    }
    // The moved file is where the other user put it, and no copy was made of it.
    EXPECT_EQ(ScratchDir::ReadFileAt(away.Path() / "moved"), converted);
}

// Root's run on the player file of another user, split after the delete:
// PLAYERS.BAK went to the player file's owner and the record is root's.
// Root's --check and --finish-swap take PLAYERS.BAK for the owner the record
// names; the player file's owner trusts root's record and finishes it too
// (in a sticky directory root's record then stays, and the advice names who
// may remove it).
TEST_P(StandingRecord, RootsSplitSwapIsFinishedByRootOrByThePlayerFilesOwner) {
    if (!root) GTEST_SKIP() << "needs root to run on another user's player file";
    struct Case {
        const char* What;
        std::optional<unsigned> Finisher;
        bool Sticky;
        std::vector<std::string> Left;
        std::string Advice;
    };
    const Case cases[] = {
        {"root finishes it in a sticky directory", std::nullopt, true, {"PLAYERS.QZT"}, ""},
        {"the owner finishes it in the owner's directory", Operator, false, {"PLAYERS.QZT"}, ""},
        {"the owner finishes it in a sticky directory", Operator, true, {"PLAYERS.QZT", Record},
         "The conversion is complete, but plyconv-finished.rec could not be removed; have user 0 (its owner) or the "
         "administrator remove plyconv-finished.rec (the directory is sticky).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        if (c.Sticky) {
            fs::permissions(dir.Path(), fs::perms::all | fs::perms::sticky_bit);
        } else {
            ASSERT_EQ(::chown(dir.Path().c_str(), Operator, Operator), 0);
        }
        dir.WriteFile("PLAYERS.QZT", original);
        fs::permissions(dir.Path() / "PLAYERS.QZT", fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read | fs::perms::others_read);
        ASSERT_EQ(::chown((dir.Path() / "PLAYERS.QZT").c_str(), Operator, Operator), 0);
        {
            const Interpreter interpreter(KillBeforeRename);
            const ChildResult r = RunAs(std::nullopt, BinDirectory() / tool, dir.Path(), {}, interpreter.Path());
            ASSERT_EQ(r.Status, 128 + SIGKILL) << r.Output << r.Errors;
            AwaitDirectoryFree(dir.Path());
        }
        ASSERT_EQ(Entries(dir.Path()), (std::vector<std::string>{"PLAYERS.BAK", Record}));
        const ChildResult check = RunAs(c.Finisher, BinDirectory() / tool, dir.Path(), {"--check"}, BinDirectory().string());
        EXPECT_EQ(check.Status, 2) << check.Output << check.Errors;
        EXPECT_TRUE(Has(check.Output, "PLAYERS.QZT is missing, PLAYERS.BAK the whole conversion")) << check.Output;
        EXPECT_TRUE(Has(check.Errors, tool + " --finish-swap installs it")) << check.Errors;
        const ChildResult r = RunAs(c.Finisher, BinDirectory() / tool, dir.Path(), {"--finish-swap"}, BinDirectory().string());
        EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
        EXPECT_EQ(r.Output, Swapped);
        EXPECT_EQ(r.Errors, c.Advice.empty() ? "" : tool + ": " + c.Advice);
        EXPECT_EQ(Entries(dir.Path()), c.Left);
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        struct stat info {};
        ASSERT_EQ(::lstat((dir.Path() / "PLAYERS.QZT").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, Operator);
        EXPECT_EQ(info.st_mode & 07777, 0644U);
        if (c.Left.size() == 1) continue;
        // The record left behind: the next run finds the swap completed.
        const ChildResult again = RunAs(c.Finisher, BinDirectory() / tool, dir.Path(), {}, BinDirectory().string());
        EXPECT_EQ(again.Status, 0) << again.Output << again.Errors;
        EXPECT_TRUE(Has(again.Output, "The swap was completed: PLAYERS.QZT is the converted file")) << again.Output;
    }
    // A co-user's own split swap in the shared directory: their record names
    // them as the player file's owner, which the operator never takes from
    // a record of theirs. Nothing is installed.
    ScratchDir dir;
    fs::permissions(dir.Path(), fs::perms::all | fs::perms::sticky_bit);
    dir.WriteFile("PLAYERS.QZT", original);
    ASSERT_EQ(::chown((dir.Path() / "PLAYERS.QZT").c_str(), CoUser, CoUser), 0);
    {
        const Interpreter interpreter(KillBeforeRename);
        const ChildResult r = RunAs(CoUser, BinDirectory() / tool, dir.Path(), {}, interpreter.Path());
        ASSERT_EQ(r.Status, 128 + SIGKILL) << r.Output << r.Errors;
        AwaitDirectoryFree(dir.Path());
    }
    const Snapshot before = Take(dir.Path());
    const ChildResult r = RunOp(dir.Path(), {"--finish-swap"});
    EXPECT_EQ(r.Status, 77) << r.Output << r.Errors;
    EXPECT_EQ(r.Output, "PLAYERS.BAK belongs to user " + std::to_string(CoUser) +
                            ", neither to this user nor to the owner of PLAYERS.QZT\n");
    EXPECT_EQ(Take(dir.Path()), before);
}

// --finish-swap with neither file: nothing to finish.
TEST_P(StandingRecord, FinishSwapWithNeitherFileEndsWithTheMissingFilesStatus) {
    ScratchDir dir;
    const ChildResult r = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
    EXPECT_EQ(r.Status, 2) << r.Output << r.Errors;
    EXPECT_EQ(r.Output, "Neither PLAYERS.QZT nor PLAYERS.BAK is here: there is nothing to finish\n");
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

// Only the directory sync after the rename fails: the swap is done but may
// not survive a power cut, so the status is 74 and the record stays for
// --finish-swap, which completes it.
TEST_P(StandingRecord, AFailedSyncAfterTheRenameEndsWith74AndKeepsTheRecord) {
    ScratchDir dir;
    dir.Enter();
    long syncs = 0;
    {
        dir.WriteFile("PLAYERS.QZT", original);
        FaultHost clean(BinDirectory());
        clean.LockForReal = false;
        {
            ScopedHost scoped(clean);
            ASSERT_EQ(fault_runs::RunInProcess(GetParam()), 0) << clean.Console;
        }
        syncs = clean.PerOperation[Operation::FlushDirectory];
        ASSERT_GE(syncs, 2) << "one before the delete, one after the rename";
        fs::remove(dir.Path() / "PLAYERS.QZT");
    }
    dir.WriteFile("PLAYERS.QZT", original);
    FaultHost host(BinDirectory());
    host.LockForReal = false;
    host.Plan.Only = Operation::FlushDirectory;
    host.Plan.First = syncs;  // the last one: after the rename
    const int status = fault_runs::RunUnder(host, GetParam());
    EXPECT_EQ(host.Failed, 1);
    EXPECT_EQ(status, 74) << host.Console;
    EXPECT_TRUE(Has(host.Console, "the directory could not be synced")) << host.Console;
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"PLAYERS.QZT", Record}));
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
    const ChildResult finished = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
    EXPECT_EQ(finished.Status, 0) << finished.Output << finished.Errors;
    EXPECT_EQ(finished.Output, "The swap was completed: PLAYERS.QZT is the converted file\n");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
}

INSTANTIATE_TEST_SUITE_P(BothTools, StandingRecord, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
