// The smaller honest ends, each on the real programs where the machine
// allows it and with what --check predicts: too little room for
// PLAYERS.BAK (an existing one counted, root's reserve for root), a
// read-only file system, too few descriptors, too many records, and an
// immutable file. Each stops before anything is written, with its line and
// one line of advice.
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "scoped_mount.h"
#include "scratch_dir.h"
#include "staged_programs.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using fault_runs::RunInProcess;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::FaultHost;
using testing_support::RunChild;
using testing_support::ScopedHost;
using testing_support::ScopedMount;
using testing_support::ScratchDir;

constexpr unsigned Nobody = 65534;

// The sanitizers' run time opens files of its own while it checks a call;
// with no descriptor to spare it reports errors of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Free bytes as the tools count them: for root, the blocks kept for root too.
struct FreeSpace {
    std::int64_t ForRoot = 0, ForOthers = 0;
};
FreeSpace FreeOn(const fs::path& directory) {
    struct statvfs info {};
    EXPECT_EQ(::statvfs(directory.c_str(), &info), 0);
    return {static_cast<std::int64_t>(info.f_bfree * info.f_frsize), static_cast<std::int64_t>(info.f_bavail * info.f_frsize)};
}

// Runs the tool from bin, the build's programs or those staged for another user.
ChildResult RunWith(Tool tool, const fs::path& directory, std::vector<std::string> arguments, ChildOptions options = {},
                    const fs::path& bin = BinDirectory()) {
    options.WorkingDirectory = directory;
    options.Path = bin.string();
    options.Arguments = std::move(arguments);
    return RunChild(bin / ProgramName(tool), options);
}

std::string RoomLine(std::int64_t needed, std::int64_t free) {
    return "PLAYERS.BAK needs " + std::to_string(needed) + " bytes, " + std::to_string(free) + " are free";
}

class HonestEnds : public ::testing::TestWithParam<Tool> {};

// A small tmpfs: a file that does not fit stops before the first record,
// without filling the disk; the room a leftover PLAYERS.BAK takes counts.
TEST_P(HonestEnds, TooLittleRoomStopsBeforeTheFirstRecord) {
    const Tool tool = GetParam();
    struct Case {
        const char* What;
        int Records;
        int LeftoverRecords;  // of a PLAYERS.BAK there before the run
        bool Fits;
    };
    // 2 MiB: 40 records and a leftover of 35 leave less than 40 records free,
    // but enough beyond the 35; 60 records leave less than 60.
    const Case cases[] = {
        {"too little room", 60, 0, false},
        {"too little room beside a short leftover PLAYERS.BAK", 60, 5, false},
        {"room once the leftover PLAYERS.BAK is counted", 40, 35, true},
        {"room", 20, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir scratch;
        const fs::path disk = scratch.Path() / "disk";
        fs::create_directory(disk);
        ScopedMount mount;
        if (!mount.Tmpfs(disk, 2 << 20)) GTEST_SKIP() << mount.Why();
        const auto sources = SampleRecords(c.Records);
        const Bytes original = StoredBytes(sources);
        ScratchDir::WriteFileAt(disk / "PLAYERS.QZT", original);
        const Bytes leftover(static_cast<std::size_t>(c.LeftoverRecords) * RecordSize, 0x33);
        if (c.LeftoverRecords != 0) ScratchDir::WriteFileAt(disk / "PLAYERS.BAK", leftover);
        const FreeSpace before = FreeOn(disk);
        const std::int64_t needed = static_cast<std::int64_t>(c.Records - c.LeftoverRecords) * static_cast<std::int64_t>(RecordSize);
        ASSERT_EQ(needed <= before.ForRoot, c.Fits) << "the case's sizes fit the disk as meant";
        if (c.Fits && c.LeftoverRecords != 0) {
            ASSERT_GT(static_cast<std::int64_t>(original.size()), before.ForRoot) << "only the leftover makes it fit";
        }
        const std::string line = RoomLine(needed, before.ForRoot);

        const ChildResult check = RunWith(tool, disk, {"--check"});
        EXPECT_NE(check.Output.find("room: " + line + "\n"), std::string::npos) << check.Output;
        const ChildResult r = RunWith(tool, disk, {});
        EXPECT_EQ(r.Status, check.Status) << "--check predicts the run";
        if (c.Fits) {
            EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
            EXPECT_EQ(Entries(disk), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(ScratchDir::ReadFileAt(disk / "PLAYERS.QZT"), ExpectedOutput(tool, sources));
            continue;
        }
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Output, line + "\n");
        EXPECT_EQ(Lines(r.Errors), 1u) << r.Errors;
        EXPECT_NE(r.Errors.find("Nothing was written"), std::string::npos) << r.Errors;
        EXPECT_EQ(FreeOn(disk).ForRoot, before.ForRoot) << "nothing was written";
        EXPECT_EQ(ScratchDir::ReadFileAt(disk / "PLAYERS.QZT"), original);
        if (c.LeftoverRecords != 0) {
            EXPECT_EQ(ScratchDir::ReadFileAt(disk / "PLAYERS.BAK"), leftover);
        } else {
            EXPECT_EQ(Entries(disk), std::vector<std::string>{"PLAYERS.QZT"});
        }
    }
}

// An ext4 disk that keeps blocks for root: a file that fits only into them
// converts as root, and stops another user before the first record.
TEST_P(HonestEnds, RootMayUseTheBlocksKeptForRoot) {
    const Tool tool = GetParam();
    const testing_support::StagedPrograms staged(Nobody, {ProgramName(tool)});
    if (!staged.Why().empty()) GTEST_SKIP() << staged.Why();
    ScratchDir scratch;
    fs::permissions(scratch.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path mountPoint = scratch.Path() / "disk";
    fs::create_directory(mountPoint);
    ScopedMount mount;
    if (!mount.Ext4Image(scratch.Path() / "disk.img", 24 << 20, 40, mountPoint)) GTEST_SKIP() << mount.Why();
    const fs::path disk = mountPoint / "players";  // beside lost+found
    fs::create_directory(disk);
    // A player file P with room for P in the reserve, but not beside it.
    const FreeSpace empty = FreeOn(disk);
    constexpr std::int64_t Slack = 256 << 10;  // for the file system's own blocks
    const std::int64_t low = empty.ForOthers / 2, high = (empty.ForRoot - Slack) / 2;
    ASSERT_LT(low + static_cast<std::int64_t>(RecordSize), high) << "the reserve leaves room for the case";
    const int records = static_cast<int>((low + high) / 2 / static_cast<std::int64_t>(RecordSize));
    const auto sources = SampleRecords(records);
    const Bytes original = StoredBytes(sources);
    ScratchDir::WriteFileAt(disk / "PLAYERS.QZT", original);
    fs::permissions(disk, fs::perms::all);
    ASSERT_EQ(::chown(disk.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown((disk / "PLAYERS.QZT").c_str(), Nobody, Nobody), 0);
    ASSERT_TRUE(staged.CanEnter(disk));
    const FreeSpace before = FreeOn(disk);
    const auto size = static_cast<std::int64_t>(original.size());
    ASSERT_LT(before.ForOthers, size);
    ASSERT_LE(size + Slack, before.ForRoot);

    struct Case {
        const char* What;
        std::optional<unsigned> User;
        int Status;
    };
    const Case cases[] = {{"another user", Nobody, 1}, {"root", std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ChildOptions options;
        options.User = c.User;
        const ChildResult check = RunWith(tool, disk, {"--check"}, options, staged.Directory());
        const ChildResult r = RunWith(tool, disk, {}, options, staged.Directory());
        EXPECT_EQ(r.Status, c.Status) << r.Output << r.Errors;
        EXPECT_EQ(check.Status, r.Status) << check.Output;
        if (c.Status == 1) {
            EXPECT_EQ(r.Output, RoomLine(size, before.ForOthers) + "\n");
            EXPECT_EQ(Entries(disk), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(ScratchDir::ReadFileAt(disk / "PLAYERS.QZT"), original);
        } else {
            EXPECT_NE(check.Output.find("room: " + RoomLine(size, before.ForRoot) + "\n"), std::string::npos)
                << check.Output;
            EXPECT_EQ(Entries(disk), std::vector<std::string>{"PLAYERS.QZT"});
            EXPECT_EQ(ScratchDir::ReadFileAt(disk / "PLAYERS.QZT"), ExpectedOutput(tool, sources));
        }
    }
}

// The room check itself, at its edge, with the free bytes the host answers.
class AnsweredFreeBytes : public FaultHost {
public:
    using FaultHost::FaultHost;
    std::uint64_t Free = 0;
    bool FreeBytes(const char*, std::uint64_t& bytes) override {
        bytes = Free;
        return true;
    }
};

TEST_P(HonestEnds, TheRoomCheckCountsEveryByteAndALeftoverBackup) {
    const Tool tool = GetParam();
    const Bytes original = StoredBytes(SampleRecords(4));
    const std::int64_t whole = 4 * static_cast<std::int64_t>(RecordSize);
    struct Case {
        const char* What;
        std::int64_t Leftover;  // bytes of a PLAYERS.BAK there before the run
        std::int64_t Free;
        int Status;
    };
    const Case cases[] = {
        {"a byte short", 0, whole - 1, 1},
        {"exactly enough", 0, whole, 0},
        {"a byte short beside a leftover", 1000, whole - 1001, 1},
        {"exactly enough beside a leftover", 1000, whole - 1000, 0},
        {"a leftover as long as the file", whole, 0, 0},
        {"a leftover longer than the file", whole + 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const bool dryRun : {true, false}) {
            ScratchDir dir;
            dir.Enter();
            dir.WriteFile("PLAYERS.QZT", original);
            if (c.Leftover != 0) dir.WriteFile("PLAYERS.BAK", Bytes(static_cast<std::size_t>(c.Leftover), 1));
            AnsweredFreeBytes host(BinDirectory());
            host.Free = static_cast<std::uint64_t>(c.Free);
            int status = -1;
            {
                ScopedHost scoped(host);
                status = dryRun ? RunInProcess(tool, {"--check"}) : RunInProcess(tool);
            }
            host.CloseLeftOpen();
            EXPECT_EQ(status, c.Status) << (dryRun ? "--check\n" : "") << host.Console;
            // The line --check always shows, and the run when it stops.
            if (dryRun || c.Status == 1) {
                const std::string line = RoomLine(std::max<std::int64_t>(0, whole - c.Leftover), c.Free);
                EXPECT_NE(host.Console.find(line), std::string::npos) << host.Console;
            }
            if (!dryRun && c.Status == 1) {
                EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
                EXPECT_EQ(dir.Exists("PLAYERS.BAK"), c.Leftover != 0);
            }
        }
    }
}

// A read-only file system keeps the write-protect code, 150, and --check
// says so instead of access denied.
TEST_P(HonestEnds, AReadOnlyFileSystemStopsWithTheWriteProtectCode) {
    const Tool tool = GetParam();
    const Bytes original = StoredBytes(SampleRecords(3));
    for (const bool leftover : {false, true}) {
        SCOPED_TRACE(leftover ? "with a leftover PLAYERS.BAK" : "without a PLAYERS.BAK");
        ScratchDir scratch;
        const fs::path source = scratch.Path() / "source", view = scratch.Path() / "view";
        fs::create_directories(source);
        fs::create_directories(view);
        ScratchDir::WriteFileAt(source / "PLAYERS.QZT", original);
        if (leftover) ScratchDir::WriteFileAt(source / "PLAYERS.BAK", Bytes(RecordSize, 2));
        ScopedMount mount;
        if (!mount.ReadOnlyView(source, view)) GTEST_SKIP() << mount.Why();
        const std::vector<std::string> entries = Entries(view);

        const ChildResult check = RunWith(tool, view, {"--check"});
        EXPECT_EQ(check.Status, 150) << check.Output;
        EXPECT_NE(check.Output.find("access: PLAYERS.QZT is on a read-only (write-protected) file system\n"),
                  std::string::npos)
            << check.Output;
        const ChildResult r = RunWith(tool, view, {});
        EXPECT_EQ(r.Status, 150);
        EXPECT_EQ(r.Output, "Runtime error 150 at PLAYERS.QZT.\r\n");
        EXPECT_EQ(Lines(r.Errors), 1u) << r.Errors;
        EXPECT_NE(r.Errors.find("read-only"), std::string::npos) << r.Errors;
        EXPECT_EQ(Entries(view), entries);
        EXPECT_EQ(ScratchDir::ReadFileAt(view / "PLAYERS.QZT"), original);
    }
}

// Too few descriptors to open the player file: status 4 and a line that
// says which limit.
TEST_P(HonestEnds, TooFewDescriptorsSaySo) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
    const Tool tool = GetParam();
    ScratchDir dir;
    const Bytes original = StoredBytes(SampleRecords(2));
    dir.WriteFile("PLAYERS.QZT", original);
    ChildOptions options;
    options.OpenFileLimit = 4;  // the standard three and the directory lock
    for (const auto& arguments : {std::vector<std::string>{"--check"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(arguments.empty() ? "the run" : "--check");
        const ChildResult r = RunWith(tool, dir.Path(), arguments, options);
        EXPECT_EQ(r.Status, 4);
        EXPECT_EQ(r.Output, "Runtime error 4 at PLAYERS.QZT.\r\n");
        EXPECT_EQ(Lines(r.Errors), 1u) << r.Errors;
        EXPECT_NE(r.Errors.find("ulimit -n"), std::string::npos) << r.Errors;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
    }
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
}

// More records than RecordNumber can number: stopped at the count (a sparse
// file, so nothing of the 600 MB is stored or read).
TEST_P(HonestEnds, MoreThan32768RecordsSaySo) {
    const Tool tool = GetParam();
    struct Case {
        const char* What;
        std::uintmax_t Size;
        const char* Count;
    } cases[] = {
        {"32769 records", 32769ULL * RecordSize, "32769"},
        {"32768 records and a partial one", 32768ULL * RecordSize + 1, "32769"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        { std::ofstream(dir.Path() / "PLAYERS.QZT"); }
        fs::resize_file(dir.Path() / "PLAYERS.QZT", c.Size);
        for (const auto& arguments : {std::vector<std::string>{"--check"}, std::vector<std::string>{}}) {
            SCOPED_TRACE(arguments.empty() ? "the run" : "--check");
            const ChildResult r = RunWith(tool, dir.Path(), arguments);
            EXPECT_EQ(r.Status, 201);
            EXPECT_EQ(r.Output, std::string("Runtime error 201 at PLAYERS.QZT, ") + c.Count + " records.\r\n");
            EXPECT_EQ(Lines(r.Errors), 1u) << r.Errors;
            EXPECT_NE(r.Errors.find(std::string("PLAYERS.QZT holds ") + c.Count + " records, more than the 32768"),
                      std::string::npos)
                << r.Errors;
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        }
    }
}

// An immutable file (chattr +i): --check says it may not be written, and
// never also that everything may be.
TEST_P(HonestEnds, AnImmutableFileIsNeverCalledWritable) {
    const Tool tool = GetParam();
    struct Case {
        const char* File;
        int Status;
        bool RunToo;  // an immutable PLAYERS.BAK is retried like access denied for 50 seconds: not run here
    } cases[] = {{"PLAYERS.BAK", 1, false}, {"PLAYERS.QZT", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        ScratchDir dir;
        const Bytes original = StoredBytes(SampleRecords(2));
        dir.WriteFile("PLAYERS.QZT", original);
        dir.WriteFile("PLAYERS.BAK", Bytes(RecordSize, 4));
        const std::string file = (dir.Path() / c.File).string();
        if (std::system(("chattr +i '" + file + "' 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "this file system cannot make a file immutable";
        }
        const ChildResult check = RunWith(tool, dir.Path(), {"--check"});
        ChildResult r;
        if (c.RunToo) r = RunWith(tool, dir.Path(), {});
        ASSERT_EQ(std::system(("chattr -i '" + file + "'").c_str()), 0);
        EXPECT_EQ(check.Status, c.Status) << check.Output;
        EXPECT_NE(check.Output.find(std::string("access: ") + c.File + " may not be written"), std::string::npos)
            << check.Output;
        EXPECT_EQ(check.Output.find("may write"), std::string::npos) << check.Output;
        if (c.RunToo) {
            EXPECT_EQ(r.Status, c.Status) << r.Output;
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, HonestEnds, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
