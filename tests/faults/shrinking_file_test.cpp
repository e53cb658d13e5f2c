// A file that becomes shorter while its checksum is taken, in-process under
// a host that cuts it between two reads: where a finished-conversion record
// stands (a plain run, --check and --finish-swap judge PLAYERS.QZT and
// PLAYERS.BAK by a whole-file checksum) and in plyedit's edit and undo. The
// cut file is judged another file, the program ends (a bound on the reads
// that find nothing turns an endless loop into a failure) and nothing is
// written: every file stays as the cut left it, the record stands.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "checksum/checksum.h"
#include "fault_host.h"
#include "in_process_edit.h"
#include "in_process_run.h"
#include "scratch_dir.h"
#include "shrinking_host.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::Killed;
using testing_support::Operation;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::ShrinkingHost;

constexpr char Player[] = "PLAYERS.QZT";
constexpr char Backup[] = "PLAYERS.BAK";
constexpr char Record[] = "plyconv-finished.rec";
// A whole-file checksum reads in pieces of this many records: the files
// here take several (a pinned sample's size).
constexpr std::int64_t PieceRecords = static_cast<std::int64_t>(checksum::ReadPiece / RecordSize);
constexpr int Records = 300;
static_assert(Records > 2 * PieceRecords);
// Cut before the checksum's second piece is read, to a piece and a half
// record: that read finds half a record, the next one nothing. The
// standing record's judgement reads nothing before its checksum; an edit
// reads its record first.
constexpr long CutAtRead = 2;
constexpr long EditCutAtRead = CutAtRead + 1;
constexpr std::int64_t CutSize = PieceRecords * static_cast<std::int64_t>(RecordSize) + RecordSize / 2;
constexpr int KeptReading = -1;  // the status noted for a program stopped by the bound

Bytes Cut(const Bytes& bytes) { return Bytes(bytes.begin(), bytes.begin() + CutSize); }

// Every entry of the directory with its bytes.
std::vector<std::pair<std::string, Bytes>> Contents(const ScratchDir& dir) {
    std::vector<std::pair<std::string, Bytes>> all;
    for (const std::string& name : Entries(dir.Path())) all.emplace_back(name, dir.ReadFile(name));
    return all;
}

class ShrinkingFile : public ::testing::TestWithParam<Tool> {};

// How the swap stood when the run that left the record ended.
enum class Left { BeforeTheDelete, AfterTheRename, PlayerMovedAway };

TEST_P(ShrinkingFile, AFileCutWhileTheStandingRecordJudgesItIsAnotherFile) {
    const Tool tool = GetParam();
    const auto sources = SampleRecords(Records);
    const Bytes original = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(tool, sources);
    const struct Case {
        const char* What;
        Left State;
        const char* Cuts;  // the file cut while its checksum is taken
        std::vector<const char*> Arguments;
        int Status;
    } cases[] = {
        // PLAYERS.QZT the original but for the cut: neither file of the record.
        {"the original cut, a plain run", Left::BeforeTheDelete, Player, {}, 76},
        {"the original cut, --check", Left::BeforeTheDelete, Player, {"--check"}, 76},
        {"the original cut, --finish-swap", Left::BeforeTheDelete, Player, {"--finish-swap"}, 76},
        // PLAYERS.QZT the conversion but for the cut: never "the swap was completed".
        {"the installed conversion cut, a plain run", Left::AfterTheRename, Player, {}, 76},
        {"the installed conversion cut, --check", Left::AfterTheRename, Player, {"--check"}, 76},
        {"the installed conversion cut, --finish-swap", Left::AfterTheRename, Player, {"--finish-swap"}, 76},
        // PLAYERS.BAK the conversion but for the cut: never installed.
        {"the conversion cut before --finish-swap installs it", Left::PlayerMovedAway, Backup, {"--finish-swap"}, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        const ScratchDir aside;
        dir.Enter();
        dir.WriteFile(Player, original);
        {
            // Killed as the interpreter is about to delete PLAYERS.QZT: the record stands.
            FaultHost killer(BinDirectory());
            killer.LockForReal = false;
            killer.Plan.First = 1;
            killer.Plan.Only = Operation::RunProgram;
            killer.Plan.Kill = true;
            {
                ScopedHost scoped(killer);
                EXPECT_THROW((void)fault_runs::RunInProcess(tool), Killed);
            }
            killer.CloseLeftOpen();
        }
        ASSERT_TRUE(dir.Exists(Record));
        ASSERT_EQ(dir.ReadFile(Backup), converted);
        if (c.State == Left::AfterTheRename) {
            fs::remove(dir.Path() / Player);
            fs::rename(dir.Path() / Backup, dir.Path() / Player);
        } else if (c.State == Left::PlayerMovedAway) {
            fs::rename(dir.Path() / Player, aside.Path() / Player);
        }
        auto expected = Contents(dir);
        for (auto& [name, bytes] : expected) {
            if (name == c.Cuts) bytes = Cut(bytes);
        }

        ShrinkingHost host(BinDirectory(), c.Cuts, CutAtRead, CutSize);
        int status = KeptReading;
        {
            ScopedHost scoped(host);
            try {
                status = fault_runs::RunInProcess(tool, c.Arguments);
            } catch (const Killed&) {
            }
        }
        host.CloseLeftOpen();
        EXPECT_TRUE(host.Shrunk) << "the file was read " << host.Reads << " times";
        EXPECT_LE(host.EmptyReads, 1) << "reads past the end of the cut file";
        EXPECT_EQ(status, c.Status) << host.Console;
        EXPECT_EQ(Contents(dir), expected) << "every file as the cut left it, the record standing";
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ShrinkingFile, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

// plyedit in-process; its status, or KeptReading when the bound stopped it.
int RunEdit(FaultHost& host, const std::vector<const char*>& arguments) {
    int status = KeptReading;
    {
        ScopedHost scoped(host);
        try {
            status = fault_runs::RunEditInProcess(arguments);
        } catch (const Killed&) {
        }
    }
    host.CloseLeftOpen();
    return status;
}

// The edit sums every record but the one it edits, the undo every record
// but the one it puts back: FILE cut meanwhile is not the file they read.
TEST(ShrinkingFileEdit, AFileCutWhilePlyeditSumsItIsAStaleEditAndNothingIsWritten) {
    const Bytes original = StoredBytes(SampleRecords(Records));
    const std::vector<const char*> edit = {"--record", "1", "--set", "Value19=4660", "PLAYERS.QZT"};
    const std::vector<const char*> undo = {"--undo", "PLAYERS.QZT"};
    const struct Case {
        const char* What;
        int EditsBefore;  // real edits made first; with one, its undo file stands
        std::vector<const char*> Arguments;
        long CutAt;       // the read before which FILE is cut
        std::string Says;
    } cases[] = {
        // Read 1 is the record to edit, then the pieces in order: the cut finds half a record.
        {"an edit", 0, edit, EditCutAtRead, "PLAYERS.QZT was replaced or written since it was read; nothing was edited"},
        {"an edit with an earlier edit's undo file standing", 1,
         {"--record", "4", "--set", "Value19=1", "PLAYERS.QZT"}, EditCutAtRead + 1,
         "PLAYERS.QZT was replaced or written since it was read; nothing was edited"},
        {"an undo", 1, undo, EditCutAtRead,
         "PLAYERS.QZT became shorter while it was read: it is not the file the edit left: the edit cannot be undone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile(Player, original);
        for (int i = 0; i < c.EditsBefore; ++i) {
            FaultHost real(BinDirectory());
            real.LockForReal = false;
            ASSERT_EQ(RunEdit(real, edit), 0) << real.Console;
        }
        auto expected = Contents(dir);
        for (auto& [name, bytes] : expected) {
            if (name == Player) bytes = Cut(bytes);
        }

        ShrinkingHost host(BinDirectory(), Player, c.CutAt, CutSize);
        const int status = RunEdit(host, c.Arguments);
        EXPECT_TRUE(host.Shrunk) << "the file was read " << host.Reads << " times";
        EXPECT_LE(host.EmptyReads, 1) << "reads past the end of the cut file";
        EXPECT_EQ(status, 76) << host.Console;
        EXPECT_NE(host.Console.find(c.Says), std::string::npos) << host.Console;
        EXPECT_EQ(Contents(dir), expected) << "FILE as the cut left it, an earlier undo file as it was";
    }
}

}  // namespace
