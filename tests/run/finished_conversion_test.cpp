// Only a whole, intended conversion ever becomes the player file, on the real
// programs: every way a run can stop, then --finish-swap with PLAYERS.QZT
// moved away; a PLAYERS.BAK changed after its record was written; the states
// a stopped swap leaves with its finished-conversion record; and another
// user crossing the swap.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "checksum/checksum.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::ScratchDir;

constexpr char Record[] = "plyconv-finished.rec";
// A user other than the one running the tests, for files another user plants.
constexpr int OtherUser = 4242;

// The record's text with its seal made anew over what precedes it.
Bytes Resealed(Bytes text) {
    const std::string whole(text.begin(), text.end());
    const std::size_t at = whole.rfind("seal ");
    const checksum::Digest seal = checksum::ChecksumOf(text.data(), at);
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016llx%016llx\n", static_cast<unsigned long long>(seal.High),
                  static_cast<unsigned long long>(seal.Low));
    text.resize(at + 5);
    text.insert(text.end(), hex, hex + 33);
    return text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Changes the record's text at the first character after key (a digit or a
// letter one up, 9 and f down), keeping its seal.
std::function<void(const ScratchDir&)> ChangedAfter(std::string key) {
    return [key](const ScratchDir& d) {
        Bytes text = d.ReadFile(Record);
        const std::size_t at = std::string(text.begin(), text.end()).find(key);
        ASSERT_NE(at, std::string::npos) << key;
        char& c = reinterpret_cast<char&>(text[at + key.size()]);
        c = c == '9' || c == 'f' ? static_cast<char>(c - 1) : static_cast<char>(c + 1);
        d.WriteFile(Record, text);
    };
}

constexpr char ChangedSinceSealed[] = "plyconv-finished.rec was changed after it was sealed: its seal does not match its text";

// An interpreter on its own PATH directory: a shell script that runs the
// project's command.com, with a step of its own before or after one verb.
class ScriptedInterpreter {
public:
    explicit ScriptedInterpreter(const std::string& body) {
        PlantInterpreter(dir_.Path(), "PATH=/usr/bin:/bin\nreal='" + (BinDirectory() / "command.com").string() + "'\n" + body);
    }
    [[nodiscard]] std::string Path() const { return dir_.Path().string(); }

private:
    ScratchDir dir_;
};

// The tool is killed (it is the script's parent) at a chosen point of the swap.
const char KillBeforeDelete[] = "[ \"$2\" = del ] && { kill -9 $PPID; exit 1; }\nexec \"$real\" \"$@\"";
const char KillBeforeRename[] = "[ \"$2\" = ren ] && { kill -9 $PPID; exit 1; }\nexec \"$real\" \"$@\"";
const char KillAfterRename[] = "\"$real\" \"$@\"; s=$?\n[ \"$2\" = ren ] && kill -9 $PPID\nexit $s";

class FinishedConversion : public ::testing::TestWithParam<Tool> {
protected:
    std::vector<records::SourcePlayerRecord> sources = SampleRecords(10);
    Bytes original = StoredBytes(sources);
    Bytes converted = ExpectedOutput(GetParam(), sources);

    // A directory left as a kill at the given point of the swap leaves it.
    void KilledInSwap(const ScratchDir& dir, const char* script) {
        dir.WriteFile("PLAYERS.QZT", original);
        const ScriptedInterpreter interpreter(script);
        const ChildResult r = RunTool(GetParam(), dir.Path(), {}, interpreter.Path());
        ASSERT_EQ(r.Status, 128 + SIGKILL) << r.Output << r.Errors;
        AwaitDirectoryFree(dir.Path());  // the script that killed the tool may not have ended yet
        ASSERT_TRUE(dir.Exists(Record));
    }
};

// Whatever stopped a run, --finish-swap with PLAYERS.QZT moved away installs
// the whole conversion or nothing.
TEST_P(FinishedConversion, FinishSwapAfterAnyStopInstallsOnlyTheWholeConversion) {
    auto badAtThree = sources;
    badAtThree[3].SecondTable[2].Code471 = 9;
    const struct Case {
        const char* What;
        std::function<void(const ScratchDir&)> Stop;
        bool Whole;  // the stop left the whole conversion to install
    } cases[] = {
        {"a bad code at record 3",
         [&](const ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", StoredBytes(badAtThree));
             const ChildResult r = RunTool(GetParam(), d.Path());
             EXPECT_EQ(r.Status, 201);
             EXPECT_TRUE(Has(r.Errors, "PLAYERS.BAK is partial and must not be used")) << r.Errors;
         },
         false},
        {"a file converted already",
         [&](const ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", converted);
             const ChildResult r = RunTool(GetParam(), d.Path());
             EXPECT_NE(r.Status, 0);
             EXPECT_NE(r.Status, 3);
         },
         false},
        {"SIGTERM in the record loop",
         [&](const ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(3000)));
             ChildOptions options;
             options.WorkingDirectory = d.Path();
             options.Path = BinDirectory().string();
             const auto child = testing_support::StartChild(BinDirectory() / ProgramName(GetParam()), options);
             while (!d.Exists("PLAYERS.BAK")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
             ::kill(child.Pid, SIGTERM);
             const ChildResult r = testing_support::FinishChild(child);
             EXPECT_EQ(r.Status, 128 + SIGTERM) << r.Output << r.Errors;
         },
         false},
        {"kill -9 between delete and rename", [&](const ScratchDir& d) { KilledInSwap(d, KillBeforeRename); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        ScratchDir away;
        c.Stop(dir);
        if (dir.Exists("PLAYERS.QZT")) fs::rename(dir.Path() / "PLAYERS.QZT", away.Path() / "PLAYERS.QZT");
        const Snapshot before = Take(dir.Path());
        const ChildResult r = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
        if (c.Whole) {
            EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
            EXPECT_EQ(r.Output, Swapped);
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        } else {
            EXPECT_TRUE(r.Status == 65 || r.Status == 2) << r.Status << "\n" << r.Output << r.Errors;
            EXPECT_EQ(Take(dir.Path()), before) << r.Output;
            EXPECT_FALSE(dir.Exists("PLAYERS.QZT"));
        }
    }
}

// After a kill in the swap, a PLAYERS.BAK that is no longer what was written
// is refused, and nothing changes.
TEST_P(FinishedConversion, FinishSwapRefusesABackupChangedSinceItsRecord) {
    const struct Case {
        const char* What;
        std::function<void(Bytes&)> Change;
        const char* Found;
    } cases[] = {
        {"a byte flipped", [](Bytes& b) { b[RecordSize + 77] ^= 0x01; }, "its contents differ"},
        {"one record cut off", [](Bytes& b) { b.resize(b.size() - RecordSize); }, "(cut short)"},
        {"a record added", [](Bytes& b) { b.insert(b.end(), b.begin(), b.begin() + RecordSize); }, "(extended)"},
        {"the source in its place", [&](Bytes& b) { b = original; }, "its contents differ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        KilledInSwap(dir, KillBeforeRename);
        Bytes backup = dir.ReadFile("PLAYERS.BAK");
        ASSERT_EQ(backup, converted);
        c.Change(backup);
        dir.WriteFile("PLAYERS.BAK", backup);
        const Snapshot before = Take(dir.Path());
        const ChildResult r = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
        EXPECT_EQ(r.Status, 65) << r.Output << r.Errors;
        EXPECT_TRUE(Has(r.Output, "PLAYERS.BAK is not the conversion that plyconv-finished.rec records: ")) << r.Output;
        EXPECT_TRUE(Has(r.Output, c.Found)) << r.Output;
        EXPECT_EQ(Take(dir.Path()), before);
    }
}

// --finish-swap whose rename fails, through an interpreter that fails it or
// a name the rename cannot take: the status and the lines say the swap is
// not done, and the conversion waits in PLAYERS.BAK with its record for
// the next --finish-swap.
TEST_P(FinishedConversion, FinishSwapWhoseRenameFailsSaysSoAndKeepsTheConversion) {
    const std::string tool = ProgramName(GetParam());
    const std::string notRenamed = tool + ": PLAYERS.QZT was deleted but PLAYERS.BAK was not renamed; it holds the whole "
                                          "conversion. Run " + tool + " --finish-swap to install it.\n";
    const struct Case {
        const char* What;
        const char* Script;
        int Status;
        std::string Output;
        std::string Errors;
    } cases[] = {
        {"ren exits 1 and renames nothing", "[ \"$2\" = ren ] && exit 1\nexec \"$real\" \"$@\"", 3,
         "Exec successful. Child process exit code = 1\r\nAll Done!\r\n", notRenamed},
        {"ren exits 0 and renames nothing", "[ \"$2\" = ren ] && exit 0\nexec \"$real\" \"$@\"", 3,
         "Exec successful. Child process exit code = 0\r\nAll Done!\r\n", notRenamed},
        {"PLAYERS.QZT a directory the rename cannot replace",
         "[ \"$2\" = ren ] && mkdir PLAYERS.QZT\nexec \"$real\" \"$@\"", 76,
         "Exec successful. Child process exit code = 1\r\nAll Done!\r\nPLAYERS.QZT appeared during the swap and "
         "belongs to user " + std::to_string(::geteuid()) + "; your converted file is PLAYERS.BAK\n",
         tool + ": Another user changed the directory during the swap; plyconv-finished.rec stays, so no run "
                "overwrites the converted file. Move away what is not yours, then run " + tool + " --finish-swap.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        KilledInSwap(dir, KillBeforeRename);
        const ScriptedInterpreter interpreter(c.Script);
        const ChildResult r = RunTool(GetParam(), dir.Path(), {"--finish-swap"}, interpreter.Path());
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        EXPECT_EQ(r.Output, c.Output);
        EXPECT_EQ(r.Errors, c.Errors);
        EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), converted);
        EXPECT_TRUE(dir.Exists(Record)) << "the record stays while the conversion waits";
        // With the name free again, the next --finish-swap installs it.
        fs::remove_all(dir.Path() / "PLAYERS.QZT");
        const ChildResult finished = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
        EXPECT_EQ(finished.Status, 0) << finished.Output << finished.Errors;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
    }
}

// The states a stopped swap can leave, each with its record standing, and
// what a plain run, --check and --finish-swap make of them.
TEST_P(FinishedConversion, EachStateARecordStandsInIsSettledAsItCallsFor) {
    const std::string tool = ProgramName(GetParam());
    const struct Case {
        const char* What;
        const char* Kill;
        bool ForeignPlayer;            // another file put in as PLAYERS.QZT afterwards
        std::vector<std::string> Arguments;
        int Status;
        std::string Output;            // the console, or a part of it when Exact is false
        bool Exact;
        bool Converted;                // PLAYERS.QZT is the conversion afterwards, alone
    } cases[] = {
        {"original and conversion; finish", KillBeforeDelete, false, {"--finish-swap"}, 0, Swapped, true, true},
        {"original and conversion; plain run", KillBeforeDelete, false, {}, 0, Swapped, true, true},
        {"original and conversion; check", KillBeforeDelete, false, {"--check"}, 0,
         "record: plyconv-finished.rec of an earlier run stands; PLAYERS.QZT is the original, PLAYERS.BAK the whole "
         "conversion\n",
         false, false},
        {"conversion waiting; plain run", KillBeforeRename, false, {}, 2, "Runtime error 2 at PLAYERS.QZT.\r\n", true, false},
        {"conversion waiting; check", KillBeforeRename, false, {"--check"}, 2,
         "PLAYERS.QZT is missing, PLAYERS.BAK the whole conversion\nRuntime error 2 at PLAYERS.QZT.\r\n", false, false},
        {"conversion waiting; finish", KillBeforeRename, false, {"--finish-swap"}, 0, Swapped, true, true},
        {"swap done; plain run", KillAfterRename, false, {}, 0, "The swap was completed: PLAYERS.QZT is the converted file\n",
         true, true},
        {"swap done; finish", KillAfterRename, false, {"--finish-swap"}, 0,
         "The swap was completed: PLAYERS.QZT is the converted file\n", true, true},
        {"swap done; check", KillAfterRename, false, {"--check"}, 0,
         "check: the swap was completed; a conversion now would remove the record", false, false},
        {"foreign beside the conversion; plain run", KillBeforeRename, true, {}, 76, "the converted file is PLAYERS.BAK",
         false, false},
        {"foreign beside the conversion; finish", KillBeforeRename, true, {"--finish-swap"}, 76,
         "the converted file is PLAYERS.BAK", false, false},
        {"foreign beside the conversion; check", KillBeforeRename, true, {"--check"}, 76,
         "the converted file is PLAYERS.BAK", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        KilledInSwap(dir, c.Kill);
        if (c.ForeignPlayer) dir.WriteFile("PLAYERS.QZT", {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'});
        const Snapshot before = Take(dir.Path());
        const ChildResult r = RunTool(GetParam(), dir.Path(), c.Arguments);
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        if (c.Exact) {
            EXPECT_EQ(r.Output, c.Output);
        } else {
            EXPECT_TRUE(Has(r.Output, c.Output)) << r.Output;
        }
        EXPECT_FALSE(Has(r.Output, "no swap stopped halfway")) << "said while a record stands";
        if (c.Converted) {
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        } else {
            EXPECT_EQ(Take(dir.Path()), before) << "nothing changed";
        }
        if (c.Status == 2) {
            EXPECT_TRUE(Has(r.Errors, tool + " --finish-swap installs it")) << r.Errors;
        }
        if (c.Status == 76) {
            EXPECT_TRUE(Has(r.Errors, "Move PLAYERS.QZT away")) << r.Errors;
        }
    }
}

// Another user acting between the delete and the rename never makes the run
// report success, and no later run overwrites the converted file.
TEST_P(FinishedConversion, ACoUserInTheSwapWindowIsReportedAndCannotCostTheConversion) {
    const bool root = ::geteuid() == 0;
    const std::string chown = root ? "chown " + std::to_string(OtherUser) + " " : "true ";
    const struct Case {
        const char* What;
        std::string Script;
        const char* Line;
        const char* Kept;  // the name that holds the converted file afterwards
    } cases[] = {
        {"PLAYERS.QZT planted",
         "\"$real\" \"$@\"; s=$?\n[ \"$2\" = del ] && { echo theirs > PLAYERS.QZT; " + chown + "PLAYERS.QZT; }\nexit $s",
         "PLAYERS.QZT appeared during the swap and belongs to user ", "PLAYERS.BAK"},
        {"PLAYERS.BAK moved aside and replaced",
         "[ \"$2\" = ren ] && { mv PLAYERS.BAK kept-aside; echo theirs > PLAYERS.BAK; " + chown + "PLAYERS.BAK; }\n"
         "exec \"$real\" \"$@\"",
         "; your converted file is kept-aside", "kept-aside"},
        {"PLAYERS.BAK deleted and replaced",
         "[ \"$2\" = ren ] && { rm PLAYERS.BAK; echo theirs > PLAYERS.BAK; " + chown + "PLAYERS.BAK; }\n"
         "exec \"$real\" \"$@\"",
         "; your converted file was unlinked and is saved as PLAYERS.BAK", "PLAYERS.BAK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", original);
        const ScriptedInterpreter interpreter(c.Script);
        const ChildResult r = RunTool(GetParam(), dir.Path(), {}, interpreter.Path());
        EXPECT_EQ(r.Status, 76) << r.Output << r.Errors;
        EXPECT_TRUE(Has(r.Output, "All Done!\r\n")) << r.Output;
        EXPECT_TRUE(Has(r.Output, c.Line)) << r.Output;
        if (root) {
            EXPECT_TRUE(Has(r.Output, "belongs to user " + std::to_string(OtherUser))) << r.Output;
        }
        ASSERT_TRUE(dir.Exists(Record)) << "the record stays while the conversion is at stake";
        ASSERT_EQ(dir.ReadFile(c.Kept), converted);

        // A second run, plain or finishing, changes nothing.
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--finish-swap"}}) {
            const Snapshot before = Take(dir.Path());
            const ChildResult again = RunTool(GetParam(), dir.Path(), arguments);
            EXPECT_EQ(again.Status, 76) << again.Output << again.Errors;
            EXPECT_EQ(Take(dir.Path()), before);
        }
        // Once the other user's file is moved away, the conversion is installed.
        fs::remove(dir.Path() / "PLAYERS.QZT");
        if (std::string(c.Kept) != "PLAYERS.BAK") {
            fs::remove(dir.Path() / "PLAYERS.BAK");
            fs::rename(dir.Path() / c.Kept, dir.Path() / "PLAYERS.BAK");
        }
        const ChildResult finished = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
        EXPECT_EQ(finished.Status, 0) << finished.Output << finished.Errors;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
    }
}

// A record that cannot be trusted is never acted on; one of the other tool
// names the tool that finishes it.
TEST_P(FinishedConversion, ARecordThatCannotBeTrustedIsNeverActedOn) {
    const Tool other = GetParam() == Tool::A ? Tool::B : Tool::A;
    const struct Case {
        const char* What;
        std::function<void(const ScratchDir&)> Spoil;
        int Status;
        const char* Line;
    } cases[] = {
        {"writable by others", [](const ScratchDir& d) { fs::permissions(d.Path() / Record, fs::perms::others_write, fs::perm_options::add); },
         77, "plyconv-finished.rec may be written by other users"},
        {"a second name", [](const ScratchDir& d) { fs::create_hard_link(d.Path() / Record, d.Path() / "other-name"); }, 77,
         "plyconv-finished.rec has other names"},
        {"a symbolic link",
         [](const ScratchDir& d) {
             fs::rename(d.Path() / Record, d.Path() / "real.rec");
             fs::create_symlink("real.rec", d.Path() / Record);
         },
         77, "plyconv-finished.rec is a symbolic link"},
        {"a version this tool does not read",
         [](const ScratchDir& d) {
             Bytes text = d.ReadFile(Record);
             text[std::string("plyconv finished conversion ").size()] = '7';
             d.WriteFile(Record, Resealed(text));
         },
         77, "plyconv-finished.rec is of version 7, which this tool does not read"},
        {"torn: cut inside its seal",
         [](const ScratchDir& d) {
             Bytes text = d.ReadFile(Record);
             text.resize(text.size() - 7);
             d.WriteFile(Record, text);
         },
         0, nullptr},
        // A whole record whose text changed after its seal was made.
        {"its record count changed", ChangedAfter("\nrecords "), 77, ChangedSinceSealed},
        {"the original's size changed", ChangedAfter("\noriginal "), 77, ChangedSinceSealed},
        {"a digit of the conversion's checksum changed", ChangedAfter("\nconverted 186880 "), 77, ChangedSinceSealed},
        {"its tool's name changed", ChangedAfter("\ntool plyconv"), 77, ChangedSinceSealed},
        // Sealed anew, but a count that disagrees with the sizes.
        {"a record count that disagrees with its sizes",
         [](const ScratchDir& d) {
             ChangedAfter("\nrecords ")(d);
             d.WriteFile(Record, Resealed(d.ReadFile(Record)));
         },
         77, "plyconv-finished.rec counts 20 records, which disagrees with its sizes (186880 and 186880 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        KilledInSwap(dir, KillBeforeRename);
        c.Spoil(dir);
        const Snapshot before = Take(dir.Path());
        const ChildResult r = RunTool(GetParam(), dir.Path(), {"--finish-swap"});
        if (c.Line != nullptr) {
            EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
            EXPECT_TRUE(Has(r.Output, c.Line)) << r.Output;
        } else {
            // A text that no longer matches its seal is an unfinished record, never acted on.
            EXPECT_EQ(r.Status, 65) << r.Output << r.Errors;
        }
        EXPECT_EQ(Take(dir.Path()), before);
    }
    ScratchDir dir;
    KilledInSwap(dir, KillBeforeRename);
    const Snapshot before = Take(dir.Path());
    const ChildResult r = RunTool(other, dir.Path(), {"--finish-swap"});
    EXPECT_EQ(r.Status, 65) << r.Output << r.Errors;
    EXPECT_TRUE(Has(r.Errors, std::string("Run ") + ProgramName(GetParam()) + " --finish-swap.")) << r.Errors;
    EXPECT_EQ(Take(dir.Path()), before);
}

// A kill while the record was being written can leave it empty or cut
// short; it was never acted on, and a plain run converts all the same.
TEST_P(FinishedConversion, ARecordLeftUnfinishedByAKillDoesNotKeepTheNextRunFromConverting) {
    for (const std::size_t kept : {std::size_t{0}, std::size_t{40}}) {
        SCOPED_TRACE(testing::Message() << kept << " bytes of the record kept");
        ScratchDir dir;
        KilledInSwap(dir, KillBeforeDelete);
        Bytes text = dir.ReadFile(Record);
        text.resize(kept);
        dir.WriteFile(Record, text);
        const Snapshot before = Take(dir.Path());
        const ChildResult check = RunTool(GetParam(), dir.Path(), {"--check"});
        EXPECT_EQ(check.Status, 0) << check.Output << check.Errors;
        EXPECT_EQ(Take(dir.Path()), before);
        const ChildResult r = RunTool(GetParam(), dir.Path());
        EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
        EXPECT_EQ(r.Output, Swapped);
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, FinishedConversion, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
