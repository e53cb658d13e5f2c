// A converted file mended with plyedit, on the real programs: whichever tool
// runs, plain, --check, --check --force or --finish-swap, the file is still
// known as converted. The run ends 65 with nothing written and says which
// layout, which tool writes it, how many records carry it and that the way
// back is PLAYERS.OLD or a backup, never --force; --check lists no
// source-layout mend; --finish-swap has nothing to finish and says so.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ChildResult Edit(const ScratchDir& dir, std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Arguments = std::move(arguments);
    return RunChild(BinDirectory() / "plyedit", options);
}

struct Mend {
    Tool Layout;
    std::vector<std::string> Sets;  // --set arguments, all in one record
    int Record;
    bool Force = false;             // a code outside the range the conversions accept
};

TEST(MendedLayout, AMendedConvertedFileIsRefusedByEveryRunWithNothingWritten) {
    constexpr int Records = 3;
    const auto sources = SampleRecords(Records);
    const Mend mends[] = {
        {Tool::A, {"Value2=5"}, 1},                                  // the mend: Value2 unlike its copy
        {Tool::A, {"SourceHead=00 00 00 00 00 00 00 00 00 00"}, 0},  // the copy itself, an area
        {Tool::A, {"Text6=Zed"}, 2},                                 // a text and its copy
        {Tool::A, {"FirstTable[3].Code509=9"}, 1},                   // a code layout A never writes
        {Tool::A, {"FirstTable[2].Value515=1"}, 2},                  // a value layout A writes as zero
        {Tool::B, {"SecondTable[1].Bytes480[3]=5"}, 0},              // bytes layout B writes as zeros
        {Tool::B, {"LastTable=ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"}, 2},
        {Tool::B, {"FirstTable[2].Value517=7"}, 1},
        {Tool::B, {"FirstTable[4].Code476=30"}, 1, true},             // a code outside its range
    };
    for (const Mend& mend : mends) {
        const char letter = mend.Layout == Tool::A ? 'A' : 'B';
        SCOPED_TRACE(std::string("layout ") + letter + ", record " + std::to_string(mend.Record) + ", " + mend.Sets[0]);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", ExpectedOutput(mend.Layout, sources));
        std::vector<std::string> edit = {"--layout", letter == 'A' ? "a" : "b", "--record", std::to_string(mend.Record)};
        for (const std::string& set : mend.Sets) edit.insert(edit.end(), {"--set", set});
        if (mend.Force) edit.push_back("--force");
        edit.push_back("PLAYERS.QZT");
        const ChildResult edited = Edit(dir, edit);
        ASSERT_EQ(edited.Status, 0) << edited.Output << edited.Errors;
        EXPECT_TRUE(Has(edited.Errors, "record " + std::to_string(mend.Record) + " no longer carries layout " + letter +
                                           "'s whole signature"))
            << edited.Errors;
        const Snapshot before = Take(dir.Path());
        const std::string line = std::string("PLAYERS.QZT is already in layout ") + letter + " (what " +
                                 ProgramName(mend.Layout) + " writes): each of its " + std::to_string(Records) +
                                 " records carries that layout's signature, record " + std::to_string(mend.Record) +
                                 " mended in one field since";
        for (const Tool tool : {Tool::A, Tool::B}) {
            SCOPED_TRACE(ProgramName(tool));
            const ChildResult run = RunTool(tool, dir.Path());
            EXPECT_EQ(run.Status, 65) << run.Output << run.Errors;
            EXPECT_EQ(run.Output, line + "\n");
            EXPECT_TRUE(Has(run.Errors, "Nothing was written and PLAYERS.QZT is unchanged.")) << run.Errors;
            EXPECT_TRUE(Has(run.Errors, "use PLAYERS.OLD or your backup, never --force: that converts the converted "
                                        "bytes as if they were source records, mangling them."))
                << run.Errors;
            EXPECT_EQ(Take(dir.Path()), before) << "nothing written";

            const ChildResult check = RunTool(tool, dir.Path(), {"--check"});
            EXPECT_EQ(check.Status, 65) << check.Output;
            EXPECT_TRUE(Has(check.Output, "layout: " + line + "\n")) << check.Output;
            EXPECT_TRUE(Has(check.Output, "check: a conversion now would end with exit status 65\n")) << check.Output;
            EXPECT_FALSE(Has(check.Output, "plyedit")) << check.Output;

            const ChildResult forced = RunTool(tool, dir.Path(), {"--check", "--force"});
            EXPECT_TRUE(Has(forced.Output, "layout: " + line + "; --force converts its bytes as if they were source "
                                                                "records, mangling them\n"))
                << forced.Output;
            EXPECT_FALSE(Has(forced.Output, "plyedit --record")) << "no source-layout mend of a converted file";

            const ChildResult finish = RunTool(tool, dir.Path(), {"--finish-swap"});
            EXPECT_EQ(finish.Status, 0) << finish.Output << finish.Errors;
            EXPECT_EQ(finish.Output, line + "\nPLAYERS.QZT is here: no swap stopped halfway; nothing was changed\n");
            EXPECT_EQ(Take(dir.Path()), before) << "nothing written";
        }
    }
}

// The same mend twice in one record's fields would hide the layout:
// plyedit refuses the second, and forced through, the file looks like a
// source file again, as the manual says --force may leave it.
TEST(MendedLayout, AnEditThatWouldHideTheLayoutIsRefused) {
    const auto sources = SampleRecords(2);
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", ExpectedOutput(Tool::A, sources));
    ASSERT_EQ(Edit(dir, {"--layout", "a", "--record", "1", "--set", "Value2=5", "PLAYERS.QZT"}).Status, 0);
    const Snapshot before = Take(dir.Path());
    const std::vector<std::string> second = {"--layout", "a", "--record", "1", "--set", "FirstTable[1].Code509=9",
                                             "PLAYERS.QZT"};
    const ChildResult refused = Edit(dir, second);
    EXPECT_EQ(refused.Status, 78) << refused.Output << refused.Errors;
    EXPECT_EQ(refused.Output, "");
    EXPECT_TRUE(Has(refused.Errors, "after this edit PLAYERS.QZT would no longer show layout A")) << refused.Errors;
    EXPECT_EQ(Take(dir.Path()), before);
    std::vector<std::string> forced = second;
    forced.insert(forced.begin(), "--force");
    ASSERT_EQ(Edit(dir, forced).Status, 0);
    const ChildResult check = RunTool(Tool::A, dir.Path(), {"--check"});
    EXPECT_TRUE(Has(check.Output, "layout: PLAYERS.QZT does not look converted\n")) << check.Output;
}

}  // namespace
