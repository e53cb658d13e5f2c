// What --check predicts where two stops meet, on the real programs: the
// first stop in record order wins (a bad code and a file-size limit), and a
// normal user whose PLAYERS.BAK may be written but not the directory gets
// the status the run then ends with. Each run leaves PLAYERS.QZT as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "staged_programs.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;
using testing_support::StagedPrograms;

constexpr int Records = 6;
constexpr int NoBadCode = -1;

std::string Predicts(int status) { return "check: a conversion now would end with exit status " + std::to_string(status) + "\n"; }

// The sample records with a code no conversion accepts at record bad, if any.
Bytes WithBadCode(int bad) {
    auto sources = SampleRecords(Records);
    if (bad != NoBadCode) sources[static_cast<std::size_t>(bad)].SecondTable[2].Code471 = 9;
    return StoredBytes(sources);
}

class CheckPredicts : public ::testing::TestWithParam<Tool> {};

TEST_P(CheckPredicts, TheFirstStopInRecordOrder) {
    const Tool tool = GetParam();
    const struct Case {
        const char* What;
        int BadCode;                   // the record with a bad code
        unsigned long long Limit;      // the file-size limit, in bytes
        int Status;
    } cases[] = {
        {"a bad code at record 1, the limit biting at record 3", 1, 3 * RecordSize, 201},
        {"the limit biting at record 2, a bad code at record 4", 4, 2 * RecordSize, 1},
        // Record 2 is converted, and its code checked, before it is written.
        {"a bad code at record 2, the limit biting at its write", 2, 2 * RecordSize, 201},
        {"a bad code at record 2, the limit biting inside record 2", 2, 2 * RecordSize + RecordSize / 2, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        const Bytes original = WithBadCode(c.BadCode);
        dir.WriteFile("PLAYERS.QZT", original);
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Path = BinDirectory().string();
        options.FileSizeLimit = c.Limit;
        options.Arguments = {"--check"};
        const ChildResult check = RunChild(BinDirectory() / ProgramName(tool), options);
        options.Arguments.clear();
        const ChildResult r = RunChild(BinDirectory() / ProgramName(tool), options);
        EXPECT_EQ(check.Status, c.Status) << check.Output;
        EXPECT_NE(check.Output.find(Predicts(c.Status)), std::string::npos) << check.Output;
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        EXPECT_FALSE(dir.Exists("plyconv-finished.rec"));
    }
}

// As user 65534, in a directory of root's that this user may not write,
// beside a player file of this user's.
TEST_P(CheckPredicts, ANormalUserInADirectoryItMayNotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    constexpr unsigned Nobody = 65534;
    const Tool tool = GetParam();
    const StagedPrograms staged(Nobody, {ProgramName(tool)});
    if (!staged.Why().empty()) GTEST_SKIP() << staged.Why();
    const struct Case {
        const char* What;
        bool Backup;  // a PLAYERS.BAK of this user's, which it may write
        int BadCode;
        std::vector<std::string> Arguments;
        int Status;
        std::vector<std::string> Says;  // on standard output or error
    } cases[] = {
        // Every record converts into PLAYERS.BAK; the record of the finished conversion cannot be made.
        {"PLAYERS.BAK writable", true, NoBadCode, {}, 3, {"plyconv-finished.rec cannot be written (DOS error 5)"}},
        {"PLAYERS.BAK writable, --keep-original", true, NoBadCode, {"--keep-original"}, 73,
         {"PLAYERS.OLD cannot be made (DOS error 5)\n",
          ": Nothing was swapped and PLAYERS.QZT is unchanged; a PLAYERS.BAK here is not to be used. Mend the cause "
          "(permissions or room in the directory) and run again, or run without --keep-original.\n"}},
        {"PLAYERS.BAK writable, a bad code at record 1", true, 1, {}, 201, {"Runtime error 201"}},
        {"no PLAYERS.BAK", false, NoBadCode, {}, 5, {"Runtime error 5 at PLAYERS.BAK."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        const Bytes original = WithBadCode(c.BadCode);
        dir.WriteFile("PLAYERS.QZT", original);
        ASSERT_EQ(::chown((dir.Path() / "PLAYERS.QZT").c_str(), Nobody, Nobody), 0);
        if (c.Backup) {
            dir.WriteFile("PLAYERS.BAK", original);
            ASSERT_EQ(::chown((dir.Path() / "PLAYERS.BAK").c_str(), Nobody, Nobody), 0);
        }
        ASSERT_TRUE(staged.CanEnter(dir.Path()));
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Path = staged.Directory().string();
        options.User = Nobody;
        options.Arguments = c.Arguments;
        options.Arguments.emplace_back("--check");
        const ChildResult check = RunChild(staged.Program(ProgramName(tool)), options);
        options.Arguments = c.Arguments;
        const ChildResult r = RunChild(staged.Program(ProgramName(tool)), options);
        EXPECT_EQ(check.Status, c.Status) << check.Output << check.Errors;
        EXPECT_NE(check.Output.find(Predicts(c.Status)), std::string::npos) << check.Output;
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        for (const std::string& says : c.Says) {
            EXPECT_NE((r.Output + r.Errors).find(says), std::string::npos) << says << "\n" << r.Output << r.Errors;
        }
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        const std::vector<std::string> left = c.Backup ? std::vector<std::string>{"PLAYERS.BAK", "PLAYERS.QZT"}
                                                       : std::vector<std::string>{"PLAYERS.QZT"};
        EXPECT_EQ(Entries(dir.Path()), left);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, CheckPredicts, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
