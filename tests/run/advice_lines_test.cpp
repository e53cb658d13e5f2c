// The advice line a stop leaves on standard error, on the real programs:
// one line that starts with the program's name and says what to do, for
// the stops an operator can mend at the count and at a partial file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "staged_programs.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::ScratchDir;

// The parameter is the tool under test, so each case below runs once per program.
class AdviceLines : public ::testing::TestWithParam<Tool> {};

TEST_P(AdviceLines, EachStopAtTheCountOrAPartialFileSaysWhatToDo) {
    const std::string tool = ProgramName(GetParam());
    const Bytes two = StoredBytes(SampleRecords(2));
    Bytes partial = two;
    // Two records take 2 * 18688 = 37376 bytes; 100 more give the 37476 that the expected advice
    // quotes.
    partial.resize(partial.size() + 100, 0);
    const struct Case {
        const char* What;
        std::function<void(const ScratchDir&)> Make;
        int Status;
        // Held without the program's name and the final newline, which the comparison adds.
        std::string Advice;
    } cases[] = {
        {"no player file", [](const ScratchDir&) {}, 2,
         "There is no PLAYERS.QZT here: run the tool in the directory that holds the player file."},
        {"an empty player file", [](const ScratchDir& d) { d.WriteFile("PLAYERS.QZT", {}); }, 1,
         "PLAYERS.QZT holds 0 bytes: it is empty, and a player file holds at least one record of 18688 bytes. "
         "PLAYERS.QZT is unchanged; restore the player file from a backup."},
        {"a partial last record", [&](const ScratchDir& d) { d.WriteFile("PLAYERS.QZT", partial); }, 1,
         "PLAYERS.QZT holds 37476 bytes: 2 whole records and a partial one of 100 bytes; a whole file is a multiple of "
         "18688 bytes. PLAYERS.QZT is unchanged, PLAYERS.BAK partial and not to be used; restore the player file from "
         "a backup."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh directory for each case, so no player file carries over from the one before.
        ScratchDir dir;
        c.Make(dir);
        const ChildResult r = RunTool(GetParam(), dir.Path());
        EXPECT_EQ(r.Status, c.Status) << r.Output;
        // The whole of standard error is compared, so a second line or a missing newline fails
        // too.
        EXPECT_EQ(r.Errors, tool + ": " + c.Advice + "\n");
    }
}

TEST_P(AdviceLines, AccessDeniedAtTheCountNamesTheUserAndTheOwner) {
    // Only root can start the child as another user, and the file must belong to user 0 for the
    // expected message to hold.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    constexpr unsigned Nobody = 65534;
    const std::string tool = ProgramName(GetParam());
    const testing_support::StagedPrograms staged(Nobody, {tool});
    // A nonempty Why() is the reason the staged programs cannot be used; the test is then skipped,
    // not failed.
    if (!staged.Why().empty()) GTEST_SKIP() << staged.Why();
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(1)));
    // The directory is open to everyone, so the refusal can come only from the player file's own
    // mode.
    fs::permissions(dir.Path(), fs::perms::all);
    // Mode 0644: the other user may read the file but not write it. That alone must stop the tool,
    // as it needs both.
    fs::permissions(dir.Path() / "PLAYERS.QZT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                    fs::perms::others_read);
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = staged.Directory().string();
    options.User = Nobody;
    // Checked before the run, since a directory the user cannot enter would also deny access and
    // hide what is tested here.
    ASSERT_TRUE(staged.CanEnter(dir.Path()));
    const ChildResult r = testing_support::RunChild(staged.Program(tool), options);
    EXPECT_EQ(r.Status, 5) << r.Output << r.Errors;
    // Standard output ends its line with CR LF, while the advice on standard error ends with LF
    // alone.
    EXPECT_EQ(r.Output, "Runtime error 5 at PLAYERS.QZT.\r\n");
    EXPECT_EQ(r.Errors, tool + ": PLAYERS.QZT may not be read and written by user 65534 (it belongs to user 0). "
                               "Nothing was written; run as the user who owns the player file.\n");
}

// The generator names each instance after its program; GoogleTest needs these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothTools, AdviceLines, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
