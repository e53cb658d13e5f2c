#pragma once
// The operator's machine for the model test, in-process: the fault host
// (calls counted, a kill at call N) with the interpreter's commands run
// through it, a chosen user for the process with the file-system rules that
// user meets (modes, owners, the sticky bit) enforced on the scratch
// directory even though the test runs as root, and a record of what is
// durable, so that a power cut can drop every directory change not yet
// synced and every byte not yet flushed.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fault_host.h"

namespace model_test {

using Bytes = std::vector<unsigned char>;

class ModelHost : public testing_support::FaultHost {
public:
    // The directory is the scratch directory the programs work in (their
    // current directory); user the uid the programs run as.
    ModelHost(const std::filesystem::path& directory, uid_t user);

    uid_t User;
    // Called before every counted call, for the world's moves between calls.
    std::function<void()> BeforeCall;
    // Whether the calls the interpreter makes count towards the plan: when
    // not, a kill falls only on the tool's own calls, and an interpreter at
    // work finishes its command (it is a process of its own).
    bool PlanCountsInterpreter = true;

    // Starts a program's run: counters and plan cleared, the console empty.
    void StartRun();
    // Everything in the directory as it is now is durable (after a move of
    // another user's, who syncs, or at the start).
    void SyncAll();
    // The directory changes so far are durable (the data stays as flushed).
    void SyncEntries();
    // A power cut now: every directory change since the last sync is kept
    // or dropped as the bits of choice say (bit i: the i-th change kept),
    // and every file holds what it held at its last flush.
    void PowerCut(std::uint32_t choice);

    // Whether `user` may remove or rename the name in the directory, and
    // write or read the file, by the modes, owners and the sticky bit.
    [[nodiscard]] bool MayUnlink(uid_t user, const std::string& name) const;
    [[nodiscard]] bool MayOpen(uid_t user, const std::string& name, bool write) const;
    [[nodiscard]] bool MayCreateIn(uid_t user) const;

    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override;
    bool CloseFile(platform::HostFile file) override;
    bool FlushFile(platform::HostFile file) override;
    bool CopyOwnerAndMode(platform::HostFile file, const platform::FileInfo& like) override;
    bool MakeLink(const char* from, const char* to) override;
    bool RemoveFile(const char* path) override;
    bool RenameNoReplace(const char* from, const char* to) override;
    bool FlushDirectory(const char* directory) override;
    bool MayAccess(const char* path, int access) override;
    std::uint32_t CurrentUser() override { return User; }
    // The interpreter's commands run here, through this host, as this user.
    bool RunProgram(const char* path, const char* commandTail, platform::ChildEnd& end) override;

private:
    struct Change {
        enum Kind { Create, Remove, Rename, Link } What;
        std::string Name, Other;
        std::uint64_t Inode;
    };
    struct Meta {
        uid_t Owner;
        gid_t Group;
        mode_t Mode;
    };

    // The name in the scratch directory a path names, or "" for a path elsewhere.
    [[nodiscard]] std::string InDirectory(const char* path) const;
    void Note(const Change& change) { pending_.push_back(change); }
    void Remember(std::uint64_t id, const std::string& name);
    // Writes an inode's durable bytes, owner and mode as a new file.
    void WriteDurable(const std::filesystem::path& to, std::uint64_t id);

    // A file's own number, apart from its inode number, which a new file
    // may take over once the old one is gone.
    std::uint64_t IdOf(std::uint64_t inode);
    std::uint64_t NewId(std::uint64_t inode) { return ids_[inode] = nextId_++; }

    bool inInterpreter_ = false;
    std::filesystem::path directory_;
    std::map<std::uint64_t, std::uint64_t> ids_;  // inode -> file
    std::uint64_t nextId_ = 1;
    // Below, files are named by their own numbers.
    std::map<std::string, std::uint64_t> durableNames_;
    std::map<std::uint64_t, Bytes> durableData_;
    std::map<std::uint64_t, Meta> meta_;
    std::vector<Change> pending_;
    std::map<platform::HostFile, std::uint64_t> inodes_;
};

}  // namespace model_test
