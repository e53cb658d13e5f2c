// Both tools, their --check, plyedit and its --undo on real network shares:
// sshfs (with and without caches) against an sshd on 127.0.0.1, and an SMB
// share of an smbd on 127.0.0.1 through smbnetfs, each started by
// tests/support/share.sh. Every conversion ends 0 with the pinned bytes and
// nothing beside them: no finished-conversion record, no PLAYERS.BAK, and
// none of the names a FUSE client gives a deleted file that is still open.
#include <sys/statvfs.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "network_share.h"
#include "host/host.h"
#include "scoped_mount.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::NetworkShare;
using testing_support::ScratchDir;

constexpr char UnknownRoom[] =
    "could not be checked (the file system tells no free space); if the disk fills, the run stops as on any write error";

// The directory's names once the client has let go of every deleted file
// (a FUSE client removes a ".fuse_hidden..." name when its last descriptor
// closes, a moment after the program that held it has ended).
std::vector<std::string> SettledEntries(const fs::path& directory) {
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 100; ++attempt) {
        names = Entries(directory);
        bool hidden = false;
        for (const std::string& name : names) hidden = hidden || name.rfind(".fuse_hidden", 0) == 0;
        if (!hidden) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return names;
}

// Whether the file system of the directory tells no size at all.
bool ToldNoSize(const fs::path& directory) {
    struct statvfs info {};
    return ::statvfs(directory.c_str(), &info) == 0 && info.f_blocks == 0;
}

ChildResult RunEdit(const fs::path& directory, std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = directory;
    options.Path = BinDirectory().string();
    options.Arguments = std::move(arguments);
    return testing_support::RunChild(BinDirectory() / "plyedit", options);
}

class NetworkShareRuns : public ::testing::TestWithParam<const char*> {
protected:
    // Starts the share. Missing: the test says what is missing and skips,
    // except in CI, where everything is installed and a skip is a failure.
    NetworkShare::Start Begin(const fs::path& exported = {}) {
        return share.Begin(GetParam(), scratch.Path() / "mount", exported);
    }
    [[nodiscard]] bool MaySkip(NetworkShare::Start start) const {
        return start == NetworkShare::Start::Missing && !testing_support::SkipIsFailure();
    }
    ScratchDir scratch;
    testing_support::ScopedMount disk;  // a small disk for the share to export
    NetworkShare share;                 // stopped before the disk and the scratch directory go
};

TEST_P(NetworkShareRuns, EveryConversionEndsZeroWithThePinnedBytesAndNothingBeside) {
    if (const auto start = Begin(); start != NetworkShare::Start::Mounted) {
        if (MaySkip(start)) GTEST_SKIP() << share.Why();
        FAIL() << share.Why();
    }
    const fs::path dir = share.Directory();
    const bool noSize = ToldNoSize(dir);
    const std::vector<records::SourcePlayerRecord> sources = SampleRecords(10);
    const Bytes original = StoredBytes(sources);

    for (const Tool tool : {Tool::A, Tool::B}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(ProgramName(tool)) + (keep ? " --keep-original" : ""));
            for (const std::string& name : Entries(dir)) fs::remove(dir / name);
            ScratchDir::WriteFileAt(dir / "PLAYERS.QZT", original);

            const ChildResult check = RunTool(tool, dir, {"--check"});
            EXPECT_EQ(check.Status, 0) << check.Output << check.Errors;
            EXPECT_NE(check.Output.find("check: a conversion now would end with exit status 0\n"), std::string::npos)
                << check.Output;
            if (noSize) {
                EXPECT_NE(check.Output.find(std::string("room: ") + UnknownRoom + "\n"), std::string::npos);
            }

            const ChildResult r = RunTool(tool, dir, keep ? std::vector<std::string>{"--keep-original"}
                                                           : std::vector<std::string>{});
            EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
            const std::string room = noSize ? std::string("The room for PLAYERS.BAK ") + UnknownRoom + "\n" : "";
            EXPECT_EQ(r.Output, room + Swapped);
            EXPECT_EQ(r.Errors, "");
            const std::vector<std::string> left =
                keep ? std::vector<std::string>{"PLAYERS.OLD", "PLAYERS.QZT"} : std::vector<std::string>{"PLAYERS.QZT"};
            EXPECT_EQ(SettledEntries(dir), left);
            const Bytes converted = ExpectedOutput(tool, sources);
            EXPECT_EQ(ScratchDir::ReadFileAt(dir / "PLAYERS.QZT"), converted);
            if (keep) {
                EXPECT_EQ(ScratchDir::ReadFileAt(dir / "PLAYERS.OLD"), original);
            }

            // The converted file mended and the mend undone, in place on the share.
            const std::string layout = tool == Tool::A ? "a" : "b";
            const ChildResult edit = RunEdit(dir, {"--layout", layout, "--record", "1", "--set", "Value2=5", "PLAYERS.QZT"});
            EXPECT_EQ(edit.Status, 0) << edit.Output << edit.Errors;
            EXPECT_NE(ScratchDir::ReadFileAt(dir / "PLAYERS.QZT"), converted);
            const ChildResult undo = RunEdit(dir, {"--undo", "PLAYERS.QZT"});
            EXPECT_EQ(undo.Status, 0) << undo.Output << undo.Errors;
            EXPECT_EQ(ScratchDir::ReadFileAt(dir / "PLAYERS.QZT"), converted);
            EXPECT_EQ(SettledEntries(dir), left);
        }
    }
}

// What the host tells of each share, and of the local disk beside it: sshfs
// numbers files itself; smbnetfs does too, and keeps an open file's name.
TEST_P(NetworkShareRuns, TheHostTellsWhatTheShareDoes) {
    if (const auto start = Begin(); start != NetworkShare::Start::Mounted) {
        if (MaySkip(start)) GTEST_SKIP() << share.Why();
        FAIL() << share.Why();
    }
    const bool smb = std::string(GetParam()) == "smb";
    const platform::FileSystemTraits traits = platform::Host().DescribeFileSystem(share.Directory().c_str());
    EXPECT_EQ(traits.OpenFilesKeepTheirNames, smb);
    EXPECT_TRUE(traits.NumbersMayChange);
    EXPECT_TRUE(traits.OpensDropCachedData);
    std::uint64_t free = 0;
    EXPECT_EQ(platform::Host().FreeBytes(share.Directory().c_str(), free), !smb) << "smbnetfs tells no sizes";
    const platform::FileSystemTraits local = platform::Host().DescribeFileSystem(scratch.Path().c_str());
    EXPECT_FALSE(local.OpenFilesKeepTheirNames);
    EXPECT_FALSE(local.NumbersMayChange);
    EXPECT_FALSE(local.OpensDropCachedData);

    // A record read past the cache on the share is the record.
    std::vector<unsigned char> bytes(3 * 18688);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    ScratchDir::WriteFileAt(share.Directory() / "DATA.BIN", bytes);
    platform::OpenRequest request;
    request.Read = true;
    request.Uncached = true;
    platform::FileInfo info;
    const platform::HostFile file = platform::Host().OpenFile((share.Directory() / "DATA.BIN").c_str(), request, info);
    ASSERT_NE(file, platform::NoFile);
    std::vector<unsigned char> record(18688);
    EXPECT_EQ(platform::Host().ReadAt(file, record.data(), record.size(), 18688), 18688);
    EXPECT_TRUE(platform::Host().CloseFile(file));
    EXPECT_EQ(record, std::vector<unsigned char>(bytes.begin() + 18688, bytes.begin() + 2 * 18688));
}

// A share on a disk too small for PLAYERS.BAK: where the room is told, the
// run stops before the first record; where it is not (smbnetfs), the run
// goes on, says so, and stops at the full disk as any write error does.
// Either way PLAYERS.QZT is as it was.
TEST_P(NetworkShareRuns, AFullDiskStopsTheRunWithPlayersQztUnchanged) {
    const fs::path small = scratch.Path() / "disk";
    fs::create_directory(small);
    if (!disk.Tmpfs(small, 2 << 20)) GTEST_SKIP() << disk.Why();
    fs::permissions(small, fs::perms::all);
    if (const auto start = Begin(small); start != NetworkShare::Start::Mounted) {
        if (MaySkip(start)) GTEST_SKIP() << share.Why();
        FAIL() << share.Why();
    }
    const fs::path dir = share.Directory();
    const bool noSize = ToldNoSize(dir);
    const Bytes original = StoredBytes(SampleRecords(60));  // 1.1 MB of 2 MiB: no room for a second copy
    for (const Tool tool : {Tool::A, Tool::B}) {
        SCOPED_TRACE(ProgramName(tool));
        for (const std::string& name : Entries(dir)) fs::remove(dir / name);
        ScratchDir::WriteFileAt(dir / "PLAYERS.QZT", original);
        const ChildResult r = RunTool(tool, dir);
        EXPECT_EQ(r.Status, 1) << r.Output << r.Errors;
        if (noSize) {
            EXPECT_EQ(r.Output, std::string("The room for PLAYERS.BAK ") + UnknownRoom +
                                    "\nFatal Error - Error writing file PLAYERS.BAK Code - 101\r\n");
        } else {
            EXPECT_EQ(r.Output.rfind("PLAYERS.BAK needs ", 0), 0u) << r.Output;
        }
        EXPECT_EQ(ScratchDir::ReadFileAt(dir / "PLAYERS.QZT"), original);
    }
}

// A swap split after the delete (the interpreter's ren refused once),
// finished on the share by --finish-swap with the project's interpreter.
TEST_P(NetworkShareRuns, FinishSwapInstallsASplitSwapsConversion) {
    if (const auto start = Begin(); start != NetworkShare::Start::Mounted) {
        if (MaySkip(start)) GTEST_SKIP() << share.Why();
        FAIL() << share.Why();
    }
    const fs::path dir = share.Directory();
    const std::vector<records::SourcePlayerRecord> sources = SampleRecords(10);
    ScratchDir refusing;
    PlantInterpreter(refusing.Path(), "[ \"$2\" = ren ] && exit 1\nexec '" + (BinDirectory() / "command.com").string() +
                                          "' \"$@\"");
    for (const Tool tool : {Tool::A, Tool::B}) {
        SCOPED_TRACE(ProgramName(tool));
        for (const std::string& name : Entries(dir)) fs::remove(dir / name);
        ScratchDir::WriteFileAt(dir / "PLAYERS.QZT", StoredBytes(sources));
        const ChildResult split = RunTool(tool, dir, {}, refusing.Path().string());
        EXPECT_EQ(split.Status, 3) << split.Output << split.Errors;
        EXPECT_EQ(SettledEntries(dir), (std::vector<std::string>{"PLAYERS.BAK", "plyconv-finished.rec"}));
        const ChildResult finish = RunTool(tool, dir, {"--finish-swap"});
        EXPECT_EQ(finish.Status, 0) << finish.Output << finish.Errors;
        EXPECT_EQ(SettledEntries(dir), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(ScratchDir::ReadFileAt(dir / "PLAYERS.QZT"), ExpectedOutput(tool, sources));
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, NetworkShareRuns, ::testing::Values("sshfs", "sshfs-nocache", "smb"),
                         [](const ::testing::TestParamInfo<const char*>& leg) {
                             std::string name = leg.param;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

}  // namespace
