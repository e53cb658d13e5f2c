// Both tools in-process on a host that behaves as a network share does, the
// interpreter's commands run through the same host: an SMB share refuses
// to delete or rename a file that is open (EBUSY) and tells no room; a FUSE
// file system such as sshfs gives a renamed file a new number. Told so by
// the host, every conversion and --finish-swap ends 0 with the converted
// file alone; not told, the run ends as it did before the host could say.
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "command/dos_commands.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using fault_runs::RunInProcess;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

constexpr char UnknownRoom[] =
    "The room for PLAYERS.BAK could not be checked (the file system tells no free space); if the disk fills, the run "
    "stops as on any write error\n";

class ShareHost : public FaultHost {
public:
    using FaultHost::FaultHost;
    platform::FileSystemTraits Told;  // what DescribeFileSystem answers
    bool RefuseOpenNames = false;     // a delete or rename of an open file fails with EBUSY
    bool NewNumberOnRename = false;   // a rename copies the file to a new one under the new name
    bool NoRoomTold = false;          // FreeBytes cannot tell
    // In place of the interpreter's del: PLAYERS.QZT rewritten in place with
    // these bytes, as a file made after the delete that took the original's number.
    Bytes PlantedForDelete;

    platform::FileSystemTraits DescribeFileSystem(const char*) override { return Told; }

    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override {
        const platform::HostFile file = FaultHost::OpenFile(path, request, info);
        if (file != platform::NoFile) open_[file] = fs::path(path).filename().string();
        return file;
    }
    bool CloseFile(platform::HostFile file) override {
        open_.erase(file);
        return FaultHost::CloseFile(file);
    }
    bool RemoveFile(const char* path) override {
        if (RefuseOpenNames && IsOpen(path)) return FailingWith(EBUSY, false);
        return FaultHost::RemoveFile(path);
    }
    bool RenameNoReplace(const char* from, const char* to) override {
        if (RefuseOpenNames && IsOpen(from)) return FailingWith(EBUSY, false);
        if (!NewNumberOnRename) return FaultHost::RenameNoReplace(from, to);
        std::error_code error;
        if (fs::exists(fs::symlink_status(to))) return FailingWith(EEXIST, false);
        fs::copy_file(from, to, error);
        if (error) return FailingWith(error.value(), false);
        fs::permissions(to, fs::status(from).permissions(), error);
        fs::remove(from, error);
        return true;
    }
    bool FreeBytes(const char* path, std::uint64_t& bytes) override {
        if (NoRoomTold) return FailingWith(ENOSYS, false);
        return FaultHost::FreeBytes(path, bytes);
    }
    // The interpreter's commands run here, through this host.
    bool RunProgram(const char*, const char* commandTail, platform::ChildEnd& end) override {
        if (!PlantedForDelete.empty() && std::string_view(commandTail).find(" del ") != std::string_view::npos) {
            ScratchDir::WriteFileAt("PLAYERS.QZT", PlantedForDelete);  // the same file, other bytes
            end = {true, 0};
            return true;
        }
        end = {true, command::Interpret(commandTail)};
        return true;
    }

private:
    bool IsOpen(const char* path) const {
        const std::string name = fs::path(path).filename().string();
        for (const auto& [file, opened] : open_) {
            if (opened == name) return true;
        }
        return false;
    }
    std::map<platform::HostFile, std::string> open_;
};

struct Share {
    const char* What;
    bool KeepsOpenNames;  // the share refuses to delete or rename an open file, and tells no room
    bool NewNumbers;      // a rename gives the file a new number
    bool Told;            // the host says so
    int Status;           // how a conversion ends
};

class ShareSemantics : public ::testing::TestWithParam<Tool> {};

TEST_P(ShareSemantics, TheSwapEndsZeroWhereTheHostSaysWhatTheShareDoes) {
    const Tool tool = GetParam();
    const std::vector<records::SourcePlayerRecord> sources = SampleRecords(4);
    const Bytes original = StoredBytes(sources);
    const Share shares[] = {
        {"an SMB share", true, false, true, 0},
        {"a FUSE file system that numbers files itself", false, true, true, 0},
        {"an SMB share through FUSE", true, true, true, 0},
        // What the run made of them before the host could tell.
        {"an SMB share not told", true, false, false, 3},
        {"new numbers not told", false, true, false, 76},
    };
    for (const Share& share : shares) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(share.What) + (keep ? ", --keep-original" : ""));
            ScratchDir dir;
            dir.Enter();
            dir.WriteFile("PLAYERS.QZT", original);
            ShareHost host(BinDirectory());
            host.LockForReal = false;
            host.RefuseOpenNames = share.KeepsOpenNames;
            host.NoRoomTold = share.KeepsOpenNames;
            host.NewNumberOnRename = share.NewNumbers;
            host.Told = {share.Told && share.KeepsOpenNames, share.Told && share.NewNumbers};
            int status = -1;
            {
                ScopedHost scoped(host);
                status = keep ? RunInProcess(tool, {"--keep-original"}) : RunInProcess(tool);
            }
            host.CloseLeftOpen();
            EXPECT_EQ(status, share.Status) << host.Console;
            EXPECT_EQ(host.Console.find(UnknownRoom) != std::string::npos, share.KeepsOpenNames) << host.Console;
            if (share.Status != 0) continue;
            EXPECT_EQ(host.OpenFiles(), 0u);
            const std::vector<std::string> left =
                keep ? std::vector<std::string>{"PLAYERS.OLD", "PLAYERS.QZT"} : std::vector<std::string>{"PLAYERS.QZT"};
            EXPECT_EQ(Entries(dir.Path()), left);
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(tool, sources));
        }
    }
}

// Let go for the interpreter, the original is known by its bytes as well as
// its number: a file with the original's number but other bytes is not
// taken for an original the interpreter failed to delete.
TEST_P(ShareSemantics, AFileWithTheOriginalsNumberButOtherBytesIsNotTheOriginal) {
    const Tool tool = GetParam();
    const Bytes original = StoredBytes(SampleRecords(4));
    for (const bool sameBytes : {true, false}) {
        SCOPED_TRACE(sameBytes ? "the original's bytes" : "other bytes");
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        ShareHost host(BinDirectory());
        host.LockForReal = false;
        host.RefuseOpenNames = true;
        host.Told = {true, false};
        host.PlantedForDelete = original;
        if (!sameBytes) host.PlantedForDelete.back() ^= 1;
        int status = -1;
        {
            ScopedHost scoped(host);
            status = RunInProcess(tool);
        }
        host.CloseLeftOpen();
        // The same bytes under the same number: the delete did not happen (3,
        // the record gone); other bytes: another file took the name (76, the record kept).
        EXPECT_EQ(status, sameBytes ? 3 : 76) << host.Console;
        EXPECT_EQ(dir.Exists("plyconv-finished.rec"), !sameBytes);
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), host.PlantedForDelete);
        EXPECT_TRUE(dir.Exists("PLAYERS.BAK"));
    }
}

// A swap split after the delete, finished on the share by --finish-swap,
// which lets go of PLAYERS.BAK before the interpreter renames it.
TEST_P(ShareSemantics, FinishSwapInstallsTheConversionOnAShareThatKeepsOpenNames) {
    const Tool tool = GetParam();
    const std::vector<records::SourcePlayerRecord> sources = SampleRecords(4);
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told" : "not told");
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
        {
            // The interpreter's rename refused once: PLAYERS.QZT deleted, PLAYERS.BAK left.
            ShareHost split(BinDirectory());
            split.LockForReal = false;
            split.Plan.Only = testing_support::Operation::RenameNoReplace;
            split.Plan.First = 1;
            split.Plan.Error = EACCES;
            {
                ScopedHost scoped(split);
                ASSERT_EQ(RunInProcess(tool), 3) << split.Console;
            }
            split.CloseLeftOpen();
        }
        ASSERT_EQ(Entries(dir.Path()), (std::vector<std::string>{"PLAYERS.BAK", "plyconv-finished.rec"}));
        ShareHost host(BinDirectory());
        host.LockForReal = false;
        host.RefuseOpenNames = true;
        host.Told = {told, false};
        int status = -1;
        {
            ScopedHost scoped(host);
            status = RunInProcess(tool, {"--finish-swap"});
        }
        host.CloseLeftOpen();
        if (told) {
            EXPECT_EQ(status, 0) << host.Console;
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(tool, sources));
        } else {
            EXPECT_NE(status, 0) << host.Console;
            EXPECT_TRUE(dir.Exists("PLAYERS.BAK"));
        }
    }
}

// Unknown room is no room check at all: --check says so and predicts the
// run, and a disk that fills stops the run exactly as where room was told.
TEST_P(ShareSemantics, UnknownRoomGoesOnAndAFullDiskEndsAsTheWriteErrorDoes) {
    const Tool tool = GetParam();
    const Bytes original = StoredBytes(SampleRecords(4));
    struct Outcome {
        int Status = -1;
        std::string Console;
    };
    const auto run = [&](bool roomTold, bool check, long failingWrite) {
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", original);
        ShareHost host(BinDirectory());
        host.LockForReal = false;
        host.NoRoomTold = !roomTold;
        if (failingWrite != 0) {
            host.Plan.Only = testing_support::Operation::Write;
            host.Plan.First = failingWrite;
            host.Plan.Count = testing_support::Forever;
            host.Plan.Error = ENOSPC;
        }
        Outcome outcome;
        {
            ScopedHost scoped(host);
            outcome.Status = check ? RunInProcess(tool, {"--check"}) : RunInProcess(tool);
        }
        host.CloseLeftOpen();
        outcome.Console = host.Console;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original) << "the player file stays as it was";
        return outcome;
    };
    const Outcome check = run(false, true, 0);
    EXPECT_EQ(check.Status, 0) << check.Console;
    EXPECT_NE(check.Console.find(std::string("\nroom: could not be checked (the file system tells no free space)")),
              std::string::npos)
        << check.Console;
    EXPECT_NE(check.Console.find("check: a conversion now would end with exit status 0\n"), std::string::npos);
    for (const long failingWrite : {1L, 3L}) {
        SCOPED_TRACE(::testing::Message() << "the disk full from write " << failingWrite);
        const Outcome told = run(true, false, failingWrite);
        const Outcome unknown = run(false, false, failingWrite);
        EXPECT_NE(told.Status, 0);
        EXPECT_EQ(unknown.Status, told.Status);
        EXPECT_EQ(unknown.Console, UnknownRoom + told.Console);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ShareSemantics, ::testing::Values(Tool::A, Tool::B));

}  // namespace
