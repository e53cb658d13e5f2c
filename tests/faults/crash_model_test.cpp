// A power cut at every moment of a run. The run's file-system operations are
// recorded, the interpreter's delete and rename included (its commands run
// in-process through the same host), and at every point a crash could stop
// it the test keeps only what was made durable: each file's data as of its
// last flush, and the directory as of its last sync plus any subset of the
// entry changes made since. Every such state must hold the complete
// original, or a complete conversion that --finish-swap installs; with
// --keep-original, linked or (without hard links) copied, every state in
// which PLAYERS.QZT is not the original holds it whole as PLAYERS.OLD.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command/dos_commands.h"
#include "fault_host.h"
#include "in_process_run.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::Forever;
using testing_support::Operation;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

// One directory state a crash may leave: each name and its durable bytes.
using CrashState = std::map<std::string, Bytes>;

std::string EntryName(const char* path) { return fs::path(path).filename().string(); }

// Records what becomes durable, and when, as the run goes.
class CrashRecorder : public FaultHost {
public:
    explicit CrashRecorder(const fs::path& directory) : FaultHost(BinDirectory()) { Reset(directory); }

    // Starts over from the directory as it is now, all of it durable.
    void Reset(const fs::path& directory) {
        durableNames_.clear();
        durableData_.clear();
        pending_.clear();
        States.clear();
        CrashPoints = 0;
        for (const auto& entry : fs::directory_iterator(directory)) {
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            const auto inode = static_cast<std::uint64_t>(info.st_ino);
            durableNames_[entry.path().filename().string()] = inode;
            std::ifstream in(entry.path(), std::ios::binary);
            durableData_[inode] = Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        NoteCrashPoint();
    }

    // Every state a crash at some point of the run may have left.
    std::set<CrashState> States;
    long CrashPoints = 0;

    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override {
        const platform::HostFile file = FaultHost::OpenFile(path, request, info);
        if (file == platform::NoFile) return file;
        inodes_[file] = info.Inode;
        paths_[file] = path;
        if (request.CreateNew) Change({Entry::Create, EntryName(path), "", info.Inode});
        return file;
    }
    bool CloseFile(platform::HostFile file) override {
        inodes_.erase(file);
        paths_.erase(file);
        return FaultHost::CloseFile(file);
    }
    bool FlushFile(platform::HostFile file) override {
        const bool flushed = FaultHost::FlushFile(file);
        if (flushed) {
            // The file's data as it stands now is durable (read by name: it
            // may be open for writing only).
            std::ifstream in(paths_[file], std::ios::binary);
            const Bytes data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
            durableData_[inodes_[file]] = data;
            NoteCrashPoint();
        }
        return flushed;
    }
    bool MakeLink(const char* from, const char* to) override {
        const bool made = FaultHost::MakeLink(from, to);
        if (made) Change({Entry::Link, EntryName(from), EntryName(to), 0});
        return made;
    }
    bool RemoveFile(const char* path) override {
        const bool removed = FaultHost::RemoveFile(path);
        if (removed) Change({Entry::Remove, EntryName(path), "", 0});
        return removed;
    }
    bool RenameNoReplace(const char* from, const char* to) override {
        const bool renamed = FaultHost::RenameNoReplace(from, to);
        if (renamed) Change({Entry::Rename, EntryName(from), EntryName(to), 0});
        return renamed;
    }
    bool FlushDirectory(const char* directory) override {
        const bool synced = FaultHost::FlushDirectory(directory);
        if (synced) {
            durableNames_ = Apply(durableNames_, pending_, ~0U);
            pending_.clear();
            NoteCrashPoint();
        }
        return synced;
    }
    // The interpreter's commands run here, through this host.
    bool RunProgram(const char*, const char* commandTail, platform::ChildEnd& end) override {
        end = {true, command::Interpret(commandTail)};
        return true;
    }

private:
    struct Entry {
        enum Kind { Create, Remove, Rename, Link } What;
        std::string Name, Other;
        std::uint64_t Inode;
    };

    void Change(const Entry& entry) {
        pending_.push_back(entry);
        NoteCrashPoint();
    }

    // The directory after the chosen entry changes (bit i: pending[i]);
    // a change whose name is not there any more does nothing.
    static std::map<std::string, std::uint64_t> Apply(std::map<std::string, std::uint64_t> names,
                                                      const std::vector<Entry>& changes, unsigned chosen) {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if ((chosen & (1U << i)) == 0) continue;
            const Entry& e = changes[i];
            const auto from = names.find(e.Name);
            switch (e.What) {
                case Entry::Create: names[e.Name] = e.Inode; break;
                case Entry::Remove:
                    if (from != names.end()) names.erase(from);
                    break;
                case Entry::Rename:
                    if (from != names.end() && names.count(e.Other) == 0) {
                        names[e.Other] = from->second;
                        names.erase(e.Name);
                    }
                    break;
                case Entry::Link:
                    if (from != names.end() && names.count(e.Other) == 0) names[e.Other] = from->second;
                    break;
            }
        }
        return names;
    }

    void NoteCrashPoint() {
        ++CrashPoints;
        const unsigned subsets = 1U << pending_.size();
        for (unsigned chosen = 0; chosen < subsets; ++chosen) {
            CrashState state;
            for (const auto& [name, inode] : Apply(durableNames_, pending_, chosen)) {
                const auto data = durableData_.find(inode);
                state[name] = data == durableData_.end() ? Bytes() : data->second;  // never flushed: nothing
            }
            States.insert(state);
        }
    }

    std::map<std::string, std::uint64_t> durableNames_;
    std::map<std::uint64_t, Bytes> durableData_;
    std::vector<Entry> pending_;
    std::map<platform::HostFile, std::uint64_t> inodes_;
    std::map<platform::HostFile, std::string> paths_;
};

struct CrashCase {
    Tool Which;
    std::vector<const char*> Arguments;
    // A file system without hard links: PLAYERS.OLD is made as a copy.
    bool NoHardLinks = false;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << ProgramName(c.Which);
    for (const char* argument : c.Arguments) *os << " " << argument;
    if (c.NoHardLinks) *os << " (no hard links)";
}

class CrashModel : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashModel, EveryCrashLeavesTheOriginalOrAConversionThatFinishSwapInstalls) {
    const CrashCase& c = GetParam();
    const auto sources = SampleRecords(3);
    const Bytes original = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(c.Which, sources);

    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", original);
    CrashRecorder host(dir.Path());
    if (c.NoHardLinks) {
        host.Plan.First = 1;
        host.Plan.Count = Forever;
        host.Plan.Error = EXDEV;
        host.Plan.Only = Operation::MakeLink;
    }
    const int status = fault_runs::RunUnder(host, c.Which, c.Arguments);
    ASSERT_EQ(status, 0) << host.Console;
    ASSERT_EQ(dir.ReadFile("PLAYERS.QZT"), converted);

    int keptOriginal = 0, installed = 0, done = 0, keptAsOld = 0;
    for (const CrashState& state : host.States) {
        std::string names;
        for (const auto& [name, bytes] : state) names += name + "(" + std::to_string(bytes.size()) + ") ";
        SCOPED_TRACE(names);
        const auto player = state.find("PLAYERS.QZT");
        if (player != state.end() && player->second == original) {
            ++keptOriginal;
            continue;
        }
        // PLAYERS.QZT is no longer the original: a PLAYERS.OLD there holds it whole.
        const auto old = state.find("PLAYERS.OLD");
        if (old != state.end()) {
            EXPECT_EQ(old->second, original) << "PLAYERS.OLD is not the whole original";
            ++keptAsOld;
        }
        // Not the original: the whole conversion, now or after --finish-swap.
        ScratchDir after;
        for (const auto& [name, bytes] : state) {
            after.WriteFile(name, bytes);
            fs::permissions(after.Path() / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                     fs::perms::others_read);
        }
        const testing_support::ChildResult r = RunTool(c.Which, after.Path(), {"--finish-swap"});
        EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
        ASSERT_TRUE(after.Exists("PLAYERS.QZT")) << r.Output << r.Errors;
        EXPECT_EQ(after.ReadFile("PLAYERS.QZT"), converted) << r.Output << r.Errors;
        EXPECT_FALSE(after.Exists("plyconv-finished.rec"));
        ++(player != state.end() && player->second == converted ? done : installed);
    }
    std::cout << ProgramName(c.Which) << (c.Arguments.empty() ? "" : " ") << (c.Arguments.empty() ? "" : c.Arguments[0])
              << (c.NoHardLinks ? " (no hard links)" : "") << ": " << host.CrashPoints << " crash points, "
              << host.States.size() << " states: " << keptOriginal << " with the original, " << installed
              << " installed by --finish-swap, " << done << " converted; " << keptAsOld
              << " of these with PLAYERS.OLD\n";
    EXPECT_GT(keptOriginal, 0);
    EXPECT_GT(installed, 0) << "no crash fell between the delete and the rename";
    EXPECT_GT(done, 0);
    if (!c.Arguments.empty()) {
        EXPECT_EQ(keptAsOld, installed + done) << "a state without the original as PLAYERS.QZT lacks PLAYERS.OLD";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashModel,
                         ::testing::Values(CrashCase{Tool::A, {}}, CrashCase{Tool::B, {}},
                                           CrashCase{Tool::A, {"--keep-original"}},
                                           CrashCase{Tool::B, {"--keep-original"}},
                                           CrashCase{Tool::A, {"--keep-original"}, true},
                                           CrashCase{Tool::B, {"--keep-original"}, true}),
                         [](const ::testing::TestParamInfo<CrashCase>& param) {
                             return std::string(ProgramName(param.param.Which)) +
                                    (param.param.Arguments.empty() ? "" : "_KeepOriginal") +
                                    (param.param.NoHardLinks ? "_Copied" : "");
                         });

// A swap found completed by a later run: the interpreter's rename was made
// but not yet synced (its interpreter stopped before the sync), and a plain
// run or --finish-swap finds PLAYERS.QZT converted and removes the record.
// A power cut at any moment of that run must leave the conversion in place
// or one that --finish-swap installs: the rename is on disk before the
// record goes.
struct SettleCase {
    Tool Which;
    std::vector<const char*> Arguments;
};

void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << ProgramName(c.Which) << (c.Arguments.empty() ? "" : " ") << (c.Arguments.empty() ? "" : c.Arguments[0]);
}

class CrashWhileSettling : public ::testing::TestWithParam<SettleCase> {};

// The swap split after the delete (the interpreter's rename fails), then
// the rename made through host, not synced.
void SplitSwapRenamedUnsynced(Tool tool, const ScratchDir& dir, CrashRecorder& host) {
    {
        CrashRecorder split(dir.Path());
        split.LockForReal = false;  // the later run takes the directory's lock in this process
        split.Plan.First = 1;
        split.Plan.Only = Operation::RenameNoReplace;
        ScopedHost scoped(split);
        ASSERT_EQ(fault_runs::RunInProcess(tool), 3) << split.Console;
        split.CloseLeftOpen();
    }
    ASSERT_TRUE(dir.Exists("plyconv-finished.rec"));
    ASSERT_FALSE(dir.Exists("PLAYERS.QZT"));
    host.Reset(dir.Path());
    host.LockForReal = false;  // the --finish-swap after it is a child process
    ASSERT_TRUE(host.RenameNoReplace("PLAYERS.BAK", "PLAYERS.QZT"));
}

TEST_P(CrashWhileSettling, EveryCrashLeavesTheConversionInPlaceOrInstallable) {
    const SettleCase& c = GetParam();
    const auto sources = SampleRecords(3);
    const Bytes converted = ExpectedOutput(c.Which, sources);
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    CrashRecorder host(dir.Path());
    SplitSwapRenamedUnsynced(c.Which, dir, host);
    if (HasFatalFailure()) return;
    const int status = fault_runs::RunUnder(host, c.Which, c.Arguments);
    ASSERT_EQ(status, 0) << host.Console;
    ASSERT_NE(host.Console.find("The swap was completed"), std::string::npos) << host.Console;
    ASSERT_FALSE(dir.Exists("plyconv-finished.rec"));

    int done = 0, installed = 0;
    for (const CrashState& state : host.States) {
        std::string names;
        for (const auto& [name, bytes] : state) names += name + "(" + std::to_string(bytes.size()) + ") ";
        SCOPED_TRACE(names);
        const auto player = state.find("PLAYERS.QZT");
        if (player != state.end() && player->second == converted) {
            ++done;
            continue;
        }
        ScratchDir after;
        for (const auto& [name, bytes] : state) after.WriteFile(name, bytes);
        const testing_support::ChildResult r = RunTool(c.Which, after.Path(), {"--finish-swap"});
        EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
        ASSERT_TRUE(after.Exists("PLAYERS.QZT")) << r.Output << r.Errors;
        EXPECT_EQ(after.ReadFile("PLAYERS.QZT"), converted) << r.Output << r.Errors;
        ++installed;
    }
    EXPECT_GT(done, 0);
    EXPECT_GT(installed, 0) << "no crash fell before the rename was on disk";
}

// The sync before the record goes fails: 74, the record stays, and
// --finish-swap completes it once the disk is sound.
TEST_P(CrashWhileSettling, AFailedSyncKeepsTheRecord) {
    const SettleCase& c = GetParam();
    const auto sources = SampleRecords(3);
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    CrashRecorder host(dir.Path());
    SplitSwapRenamedUnsynced(c.Which, dir, host);
    if (HasFatalFailure()) return;
    host.Plan.First = 1;
    host.Plan.Count = Forever;
    host.Plan.Only = Operation::FlushDirectory;
    const int status = fault_runs::RunUnder(host, c.Which, c.Arguments);
    const std::string tool = ProgramName(c.Which);
    EXPECT_EQ(status, 74) << host.Console;
    EXPECT_TRUE(dir.Exists("plyconv-finished.rec"));
    EXPECT_NE(host.Console.find("the directory could not be synced: the swap may not survive a power cut. Run " + tool +
                                " --finish-swap once the disk is sound"),
              std::string::npos)
        << host.Console;
    const testing_support::ChildResult r = RunTool(c.Which, dir.Path(), {"--finish-swap"});
    EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(c.Which, sources));
    EXPECT_FALSE(dir.Exists("plyconv-finished.rec"));
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashWhileSettling,
                         ::testing::Values(SettleCase{Tool::A, {}}, SettleCase{Tool::B, {}},
                                           SettleCase{Tool::A, {"--finish-swap"}}, SettleCase{Tool::B, {"--finish-swap"}}),
                         [](const ::testing::TestParamInfo<SettleCase>& param) {
                             return std::string(ProgramName(param.param.Which)) +
                                    (param.param.Arguments.empty() ? "" : "_FinishSwap");
                         });

}  // namespace
