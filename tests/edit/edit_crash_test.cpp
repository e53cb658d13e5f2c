// plyedit under a power cut at every moment of an edit, in a crash model of
// its own: a file's data as of its last flush or, since a write may reach
// the disk before any flush, as of its last write; the directory as of its
// last sync plus any subset of the entry changes made since. Every such
// state is the original without an undo file, the edit beside a finished
// one, or an unfinished one that the real plyedit --undo resolves to the
// original: the undo file is flushed and its entry synced before the record
// is written and flushed, and the mark after. A failed directory sync means
// nothing is edited. Beside it, in-process: what the edit cannot do with its
// undo file ends it before FILE changes, and a write to FILE by another
// program between the edit's read and its write is noticed.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "in_process_edit.h"
#include "manual/exit_status.h"
#include "scratch_dir.h"
#include "test_host.h"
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

constexpr char UndoName[] = "plyedit-undo.rec";
constexpr std::size_t StateByte = 18;  // after the title line

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

// One directory state a crash may leave: each name and its bytes on disk.
using CrashState = std::map<std::string, Bytes>;

// Records what may be on the disk, and when, as the edit goes.
class EditCrashRecorder : public FaultHost {
public:
    explicit EditCrashRecorder(const fs::path& directory) : FaultHost(BinDirectory()) {
        LockForReal = false;
        for (const auto& entry : fs::directory_iterator(directory)) {
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            const auto inode = static_cast<std::uint64_t>(info.st_ino);
            names_[entry.path().filename().string()] = inode;
            flushed_[inode] = written_[inode] = ReadAll(entry.path().string());
        }
        NoteCrashPoint();
    }

    std::set<CrashState> States;
    long CrashPoints = 0;

    // What is on the disk for sure: the directory as of its last sync, each
    // file as of its last flush.
    [[nodiscard]] CrashState Durable() {
        CrashState state;
        for (const auto& [name, inode] : names_) state[name] = flushed_[inode];
        return state;
    }

    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override {
        const platform::HostFile file = FaultHost::OpenFile(path, request, info);
        if (file == platform::NoFile) return file;
        open_[file] = {path, info.Inode};
        if (request.CreateNew) {
            written_[info.Inode] = {};
            Change({Entry::Create, Name(path), info.Inode});
        }
        return file;
    }
    bool CloseFile(platform::HostFile file) override {
        open_.erase(file);
        return FaultHost::CloseFile(file);
    }
    long long WriteAt(platform::HostFile file, const void* buffer, std::size_t count, std::int64_t offset) override {
        const long long n = FaultHost::WriteAt(file, buffer, count, offset);
        if (n > 0) {
            written_[open_[file].Inode] = ReadAll(open_[file].Path);
            NoteCrashPoint();
        }
        return n;
    }
    bool FlushFile(platform::HostFile file) override {
        const bool flushed = FaultHost::FlushFile(file);
        if (flushed) {
            flushed_[open_[file].Inode] = written_[open_[file].Inode];
            NoteCrashPoint();
        }
        return flushed;
    }
    bool RemoveFile(const char* path) override {
        const bool removed = FaultHost::RemoveFile(path);
        if (removed) Change({Entry::Remove, Name(path), 0});
        return removed;
    }
    bool FlushDirectory(const char* directory) override {
        const bool synced = FaultHost::FlushDirectory(directory);
        if (synced) {
            names_ = Apply(names_, pending_, ~0U);
            pending_.clear();
            NoteCrashPoint();
        }
        return synced;
    }

private:
    struct Entry {
        enum Kind { Create, Remove } What;
        std::string Name;
        std::uint64_t Inode;
    };
    struct Open {
        std::string Path;
        std::uint64_t Inode = 0;
    };

    static std::string Name(const char* path) { return fs::path(path).filename().string(); }

    void Change(const Entry& entry) {
        pending_.push_back(entry);
        NoteCrashPoint();
    }

    static std::map<std::string, std::uint64_t> Apply(std::map<std::string, std::uint64_t> names,
                                                      const std::vector<Entry>& changes, unsigned chosen) {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if ((chosen & (1U << i)) == 0) continue;
            if (changes[i].What == Entry::Create) {
                names[changes[i].Name] = changes[i].Inode;
            } else {
                names.erase(changes[i].Name);
            }
        }
        return names;
    }

    // Every directory the pending changes may leave, and in it every file
    // as of its last flush or of its last write.
    void NoteCrashPoint() {
        ++CrashPoints;
        for (unsigned chosen = 0; chosen < (1U << pending_.size()); ++chosen) {
            const auto names = Apply(names_, pending_, chosen);
            std::vector<std::pair<std::string, std::uint64_t>> files(names.begin(), names.end());
            for (unsigned late = 0; late < (1U << files.size()); ++late) {
                CrashState state;
                for (std::size_t i = 0; i < files.size(); ++i) {
                    const std::uint64_t inode = files[i].second;
                    state[files[i].first] = (late & (1U << i)) != 0 ? written_[inode] : flushed_[inode];
                }
                States.insert(state);
            }
        }
    }

    std::map<std::string, std::uint64_t> names_;  // the directory as of its last sync
    std::vector<Entry> pending_;
    std::map<std::uint64_t, Bytes> flushed_, written_;
    std::map<platform::HostFile, Open> open_;
};

// Runs plyedit in-process under the host; its exit status.
int RunEdit(FaultHost& host, const std::vector<const char*>& arguments) {
    int status = -1;
    {
        ScopedHost scoped(host);
        status = fault_runs::RunEditInProcess(arguments);
    }
    host.CloseLeftOpen();
    return status;
}

const std::vector<const char*> EditArguments = {"--record", "1", "--set", "Value2=7", "PLAYERS.QZT"};

struct Files {
    Bytes Original, Edited;
};

// The edit of EditArguments, made once for real.
Files MakeFiles() {
    Files f{StoredBytes(SampleRecords(3)), {}};
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", f.Original);
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Arguments = {EditArguments.begin(), EditArguments.end()};
    const ChildResult r = testing_support::RunChild(BinDirectory() / "plyedit", options);
    EXPECT_EQ(r.Status, 0) << r.Errors;
    f.Edited = dir.ReadFile("PLAYERS.QZT");
    EXPECT_NE(f.Edited, f.Original);
    return f;
}

// What follows the edit's first line (the field's old and new value).
std::string AfterFirstLine(const std::string& console) { return console.substr(console.find('\n') + 1); }

// Bytes written into the file in place, keeping its identity.
void WriteInPlace(const fs::path& file, const Bytes& bytes) {
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

// How many crash states fell into each kind.
struct Kinds {
    int Original = 0, Unfinished = 0, UnfinishedEdited = 0, Finished = 0;
};

// Puts each state in the directory the edit ran in (PLAYERS.QZT in place,
// so that it stays the file edited) and holds it against the rules, the
// real plyedit --undo resolving every undo file.
Kinds CheckStates(const ScratchDir& dir, const Files& files, const std::set<CrashState>& states) {
    Kinds kinds;
    for (const CrashState& state : states) {
        std::string names;
        for (const auto& [name, bytes] : state) names += name + "(" + std::to_string(bytes.size()) + ") ";
        SCOPED_TRACE(names);
        const auto player = state.find("PLAYERS.QZT");
        if (player == state.end()) {
            ADD_FAILURE() << "PLAYERS.QZT is gone";
            continue;
        }
        const auto undo = state.find(UndoName);
        const char mark = undo == state.end() ? '-' : undo->second.size() > StateByte ? static_cast<char>(undo->second[StateByte]) : '?';
        if (mark == 'F') {
            EXPECT_EQ(player->second, files.Edited) << "a finished undo file beside a file that is not the edit";
            ++kinds.Finished;
        } else if (mark == 'U') {
            EXPECT_TRUE(player->second == files.Original || player->second == files.Edited);
            ++(player->second == files.Edited ? kinds.UnfinishedEdited : kinds.Unfinished);
        } else {
            // None, or one cut short: the edit never began.
            EXPECT_EQ(player->second, files.Original) << "the record changed without an undo file that puts it back";
            ++kinds.Original;
        }
        if (undo == state.end()) continue;
        WriteInPlace(dir.Path() / "PLAYERS.QZT", player->second);
        fs::remove(dir.Path() / UndoName);
        dir.WriteFile(UndoName, undo->second);
        fs::permissions(dir.Path() / UndoName, fs::perms::owner_read | fs::perms::owner_write);
        ChildOptions options;
        options.WorkingDirectory = dir.Path();
        options.Arguments = {"--undo", "PLAYERS.QZT"};
        const ChildResult r = testing_support::RunChild(BinDirectory() / "plyedit", options);
        EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), files.Original);
        EXPECT_FALSE(dir.Exists(UndoName));
    }
    return kinds;
}

TEST(EditCrashModel, EveryCrashLeavesTheOriginalTheEditOrAnUndoThatPutsItBack) {
    const Files files = MakeFiles();
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", files.Original);
    EditCrashRecorder host(dir.Path());
    ASSERT_EQ(RunEdit(host, EditArguments), 0) << host.Console;
    ASSERT_EQ(dir.ReadFile("PLAYERS.QZT"), files.Edited);
    // Once the edit says it is done, the edit and its finished mark are durable.
    const CrashState durable = host.Durable();
    ASSERT_EQ(durable.count(UndoName), 1U);
    EXPECT_EQ(durable.at("PLAYERS.QZT"), files.Edited);
    EXPECT_EQ(durable.at(UndoName), dir.ReadFile(UndoName));
    EXPECT_EQ(static_cast<char>(durable.at(UndoName).at(StateByte)), 'F');
    const Kinds kinds = CheckStates(dir, files, host.States);
    std::cout << "plyedit: " << host.CrashPoints << " crash points, " << host.States.size() << " states: "
              << kinds.Original << " with the original alone, " << kinds.Unfinished << " and "
              << kinds.UnfinishedEdited << " with an unfinished undo file beside the original and the edit, "
              << kinds.Finished << " finished\n";
    EXPECT_GT(kinds.Original, 0);
    EXPECT_GT(kinds.Unfinished, 0);
    EXPECT_GT(kinds.UnfinishedEdited, 0);
    EXPECT_GT(kinds.Finished, 0);
}

TEST(EditCrashModel, AFailedDirectorySyncMeansNothingIsEdited) {
    const Files files = MakeFiles();
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.QZT", files.Original);
    EditCrashRecorder host(dir.Path());
    host.Plan.First = 1;
    host.Plan.Only = Operation::FlushDirectory;
    host.Plan.Error = EIO;
    EXPECT_EQ(RunEdit(host, EditArguments), manual::FailedStatus);
    EXPECT_EQ(AfterFirstLine(host.Console),
              "plyedit: cannot write the undo file plyedit-undo.rec (DOS error 12); nothing was edited\n");
    EXPECT_EQ(host.Failed, 1);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), files.Original);
    EXPECT_FALSE(dir.Exists(UndoName));
    const Kinds kinds = CheckStates(dir, files, host.States);
    EXPECT_EQ(kinds.Finished + kinds.UnfinishedEdited, 0) << "the record was written in some state";
    EXPECT_GT(kinds.Unfinished, 0);
}

// A host that lets another program act at the directory sync after the
// undo file, between the edit's read of FILE and its write.
class Meddler : public FaultHost {
public:
    Meddler() : FaultHost(BinDirectory()) { LockForReal = false; }
    std::function<void()> AtSync;
    bool FlushDirectory(const char* directory) override {
        if (AtSync) {
            AtSync();
            AtSync = nullptr;
        }
        return FaultHost::FlushDirectory(directory);
    }
};

TEST(EditCrashModel, AWriteByAnotherProgramBetweenTheReadAndTheWriteIsNoticed) {
    const Files files = MakeFiles();
    Bytes theirs = files.Original;
    for (std::size_t i = 0; i < 16; ++i) theirs[i] ^= 0x5A;  // record 0, not the one edited
    for (const bool keepTime : {false, true}) {
        SCOPED_TRACE(keepTime ? "the modification time put back" : "a plain write");
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", files.Original);
        const fs::path player = dir.Path() / "PLAYERS.QZT";
        Meddler host;
        host.AtSync = [&] {
            struct stat before {};
            ASSERT_EQ(::stat(player.c_str(), &before), 0);
            WriteInPlace(player, theirs);
            // A write within the clock's step leaves the time as it was.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            if (keepTime) {
                ASSERT_EQ(::utimensat(AT_FDCWD, player.c_str(), times, 0), 0);
            }
        };
        EXPECT_EQ(RunEdit(host, EditArguments), manual::StaleUndoStatus) << host.Console;
        EXPECT_NE(host.Console.find("plyedit: PLAYERS.QZT was replaced or written since it was read; nothing was edited\n"),
                  std::string::npos)
            << host.Console;
        EXPECT_EQ(host.AtSync, nullptr) << "the other program never ran";
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), theirs);
        EXPECT_FALSE(dir.Exists(UndoName));
    }
}

TEST(EditCrashModel, WhatTheEditCannotDoWithItsUndoFileEndsItBeforeFileChanges) {
    const Files files = MakeFiles();
    const struct Case {
        const char* What;
        long First;  // among the opens of the undo file once it is made
        std::string Line;
    } cases[] = {
        {"it cannot be opened to be marked", 1,
         "plyedit: cannot open the undo file plyedit-undo.rec to mark it finished (DOS error 5); nothing was edited\n"},
        {"it cannot be read back", 2,
         "plyedit: the undo file plyedit-undo.rec cannot be read back: it cannot be read (DOS error 5); nothing was "
         "edited\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", files.Original);
        FaultHost host(BinDirectory());
        host.LockForReal = false;
        host.Plan.First = c.First;
        host.Plan.Only = Operation::Open;
        host.Plan.File = UndoName;
        host.Plan.Error = EACCES;
        host.Plan.While = [&dir] { return dir.Exists(UndoName); };
        EXPECT_EQ(RunEdit(host, EditArguments), manual::FailedStatus);
        EXPECT_EQ(host.Failed, 1);
        EXPECT_EQ(AfterFirstLine(host.Console), c.Line) << host.Console;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), files.Original);
        EXPECT_FALSE(dir.Exists(UndoName));
    }
}

}  // namespace
