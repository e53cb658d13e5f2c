/*
 * Carries out file calls on a real scratch directory through FaultHost while keeping a second
 * record of what stable storage would hold. A call first meets the permission rules for User, then
 * goes to the base class, and a successful change of names is queued in pending_. FlushFile moves
 * a file's bytes into the durable record, and FlushDirectory moves the queued names there.
 * PowerCut rebuilds the directory from that record plus a chosen subset of the queue, then takes
 * the result as the new durable state. Files are tracked by numbers of their own, because the
 * kernel reuses inode numbers.
 */
#include "model_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "command/dos_commands.h"
#include "child_process.h"
#include "scratch_dir.h"

namespace model_test {

namespace fs = std::filesystem;
using testing_support::BinDirectory;

namespace {

// A file that cannot be opened reads as empty, the same as one of zero length.
Bytes ReadPath(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses lstat, so a symbolic link is described itself and a dangling one still counts as present.
bool Stat(const fs::path& path, struct stat& info) { return ::lstat(path.c_str(), &info) == 0; }

// The permission class a user falls in for a file or directory.
bool Allows(uid_t user, const struct stat& info, mode_t ownerBits, mode_t otherBits) {
    if (user == 0) return true;
    // One class alone decides, as in the kernel: with mode 0006 the owner is refused while others
    // may read and write. Group bits are not consulted.
    return (info.st_mode & (info.st_uid == user ? ownerBits : otherBits)) != 0;
}

}  // namespace

ModelHost::ModelHost(const fs::path& directory, uid_t user)
    : FaultHost(BinDirectory()), User(user), directory_(directory) {
    LockForReal = false;
    SyncAll();
}

// The durable record and pending_ carry over from the previous run, so a later cut can still drop
// changes made before this call. PlanCountsInterpreter goes back to true here, so a caller who
// wants it false must set it after StartRun.
void ModelHost::StartRun() {
    Plan = {};
    Calls = Matched = Failed = MatchedAfterFailure = 0;
    FirstFailure.reset();
    PerOperation.clear();
    Sequence.clear();
    Opens.clear();
    Console.clear();
    PlanCountsInterpreter = true;
    // Set after Plan is cleared, which would wipe it. Both flags are read at the time of the call,
    // not captured now.
    Plan.While = [this] {
        if (BeforeCall) BeforeCall();
        return PlanCountsInterpreter || !inInterpreter_;
    };
}

// Numbers a file on first sight, which covers files put in the directory without going through
// OpenFile.
std::uint64_t ModelHost::IdOf(std::uint64_t inode) {
    const auto found = ids_.find(inode);
    return found != ids_.end() ? found->second : NewId(inode);
}

void ModelHost::Remember(std::uint64_t id, const std::string& name) {
    struct stat info {};
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. If
    // the name is gone, the earlier record stays.
    if (Stat(directory_ / name, info)) meta_[id] = {info.st_uid, info.st_gid, info.st_mode & 07777};
}

void ModelHost::SyncAll() {
    durableNames_.clear();
    // The scan below already sees the outcome of the queued changes, so replaying them later would
    // apply them twice.
    pending_.clear();
    for (const auto& entry : fs::directory_iterator(directory_)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        if (!Stat(entry.path(), info)) continue;
        const std::uint64_t id = IdOf(info.st_ino);
        durableNames_[name] = id;
        durableData_[id] = ReadPath(entry.path());
        Remember(id, name);
    }
}

void ModelHost::PowerCut(std::uint32_t choice) {
    CloseLeftOpen();
    inodes_.clear();
    // The names as the disk holds them: the durable ones and the chosen changes.
    std::map<std::string, std::uint64_t> names = durableNames_;
    // Changes are replayed in order, each on the result of those before. With choice 5 (binary
    // 101) changes 0 and 2 are kept and 1 is dropped. From index 32 on there is no bit left, so
    // the change is kept; the test of i also prevents a shift by the full width.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (i < 32 && (choice & (1U << i)) == 0) continue;
        const Change& c = pending_[i];
        const auto from = names.find(c.Name);
        switch (c.What) {
            case Change::Create: names[c.Name] = c.Inode; break;
            case Change::Remove:
                if (from != names.end()) names.erase(from);
                break;
            case Change::Rename:
                // A dropped earlier change can leave the target taken. For "remove B, rename A to
                // B" with choice 2, B is still there, so the rename does nothing and both names
                // stay; with choice 3, B becomes A's file.
                if (from != names.end() && names.count(c.Other) == 0) {
                    names[c.Other] = from->second;
                    names.erase(c.Name);
                }
                break;
            case Change::Link:
                if (from != names.end() && names.count(c.Other) == 0) names[c.Other] = from->second;
                break;
        }
    }
    // Where each inode still has a name now, so that a name put back keeps its file.
    std::map<std::uint64_t, std::string> present;
    // Names as they are before any repair. A file with several links keeps just one of them in
    // present, and any will do as a source for a new link.
    std::map<std::string, std::uint64_t> now;
    for (const auto& entry : fs::directory_iterator(directory_)) {
        struct stat info {};
        if (!Stat(entry.path(), info)) continue;
        const std::uint64_t id = IdOf(info.st_ino);
        now[entry.path().filename().string()] = id;
        present[id] = entry.path().filename().string();
    }
    // Three passes: give each misplaced file a spare name, remove the wrong names, then move the
    // spares into place. Removing first could drop a file's last link and its contents. If A was
    // renamed to B and that change is lost, .cut0 is linked to B, B is unlinked, and .cut0 becomes
    // A.
    int spare = 0;
    std::map<std::string, std::string> staged;  // name -> the spare name its file waits under
    for (const auto& [name, inode] : names) {
        const auto current = now.find(name);
        if (current != now.end() && current->second == inode) continue;
        const std::string spareName = ".cut" + std::to_string(spare++);
        const fs::path to = directory_ / spareName;
        const auto found = present.find(inode);
        if (found != present.end()) {
            (void)::link((directory_ / found->second).c_str(), to.c_str());
        } else {
            // The file is gone from the directory: it comes back as a new
            // file with its durable bytes (a new inode number).
            WriteDurable(to, inode);
        }
        staged[name] = spareName;
    }
    // Walks the snapshot taken before staging, so the spare names are not among those removed.
    for (const auto& [name, inode] : now) {
        const auto kept = names.find(name);
        if (kept == names.end() || kept->second != inode) (void)::unlink((directory_ / name).c_str());
    }
    for (const auto& [name, spareName] : staged) {
        (void)::rename((directory_ / spareName).c_str(), (directory_ / name).c_str());
    }
    // Every file holds what was flushed (a file never flushed: nothing).
    for (const auto& [name, inode] : names) {
        const fs::path path = directory_ / name;
        const auto data = durableData_.find(inode);
        const Bytes bytes = data == durableData_.end() ? Bytes() : data->second;
        if (ReadPath(path) == bytes) continue;
        // O_NOFOLLOW makes the open fail on a symbolic link, so the bytes cannot land in the file
        // it points to.
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
        if (fd < 0) continue;
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
    // Files brought back have new inode numbers, so the names, bytes and owners are recorded
    // afresh, and the queue is emptied.
    SyncAll();
}

void ModelHost::WriteDurable(const fs::path& to, std::uint64_t inode) {
    const auto data = durableData_.find(inode);
    testing_support::ScratchDir::WriteFileAt(to, data == durableData_.end() ? Bytes() : data->second);
    // The owner is set before the mode, since chown may clear the setuid and setgid bits.
    const auto meta = meta_.find(inode);
    if (meta != meta_.end()) {
        (void)::chown(to.c_str(), meta->second.Owner, meta->second.Group);
        (void)::chmod(to.c_str(), meta->second.Mode);
    }
}

// Compares text and resolves nothing: for the directory /tmp/s, both "A.TXT" and "/tmp/s/A.TXT"
// give "A.TXT", but "./A.TXT" gives "". Callers take "" as a path to pass on with no rules applied
// and no change recorded.
std::string ModelHost::InDirectory(const char* path) const {
    if (path == nullptr) return "";
    const fs::path p(path);
    if (p.is_relative()) return p.has_parent_path() ? "" : p.filename().string();
    return p.parent_path() == directory_ ? p.filename().string() : "";
}

bool ModelHost::MayCreateIn(uid_t user) const {
    struct stat dir {};
    // A new entry needs both write and search permission on the directory.
    return Stat(directory_, dir) && Allows(user, dir, S_IWUSR, S_IWOTH) && Allows(user, dir, S_IXUSR, S_IXOTH);
}

bool ModelHost::MayUnlink(uid_t user, const std::string& name) const {
    struct stat dir {}, file {};
    if (!MayCreateIn(user) || !Stat(directory_, dir) || !Stat(directory_ / name, file)) return false;
    // Without the sticky bit, write access to the directory is enough, whoever owns the file. With
    // mode 1777 and root as the directory's owner, user 1000 may remove their own files but not
    // root's.
    if (user == 0 || (dir.st_mode & S_ISVTX) == 0) return true;
    return file.st_uid == user || dir.st_uid == user;
}

bool ModelHost::MayOpen(uid_t user, const std::string& name, bool write) const {
    struct stat file {};
    if (!Stat(directory_ / name, file)) return true;  // the open itself says it is missing
    return write ? Allows(user, file, S_IWUSR, S_IWOTH) : Allows(user, file, S_IRUSR, S_IROTH);
}

platform::HostFile ModelHost::OpenFile(const char* path, const platform::OpenRequest& request,
                                       platform::FileInfo& info) {
    const std::string name = InDirectory(path);
    if (!name.empty() && User != 0) {
        struct stat existing {};
        const bool exists = Stat(directory_ / name, existing);
        // Creating over an existing name is not refused here: the real call reports that. Opening
        // an existing file needs each kind of access that was requested.
        const bool refused = request.CreateNew ? !exists && !MayCreateIn(User)
                                               : (request.Read && !MayOpen(User, name, false)) ||
                                                     (request.Write && !MayOpen(User, name, true));
        if (refused) {
            // Counted as the call it is, and refused as the kernel would.
            Opens.push_back({name, request.CreateNew, request.CachedInfo});
            // Fails comes first, so a failure planned for this call takes precedence over EACCES.
            if (Fails(request.CreateNew ? testing_support::Operation::Create : testing_support::Operation::Open, name)) {
                return platform::NoFile;
            }
            return FailingWith(EACCES, platform::NoFile);
        }
    }
    const platform::HostFile file = FaultHost::OpenFile(path, request, info);
    if (file == platform::NoFile || name.empty()) return file;
    if (request.CreateNew) {
        // The kernel made the file as root, so it is handed to User. This comes before Remember,
        // which must record the new owner.
        if (User != 0) (void)::fchown(static_cast<int>(file), User, User);
        // NewId, not IdOf: the inode number may have belonged to a deleted file, whose durable
        // bytes this one would otherwise inherit. With no bytes recorded yet, a cut before the
        // first flush leaves the file empty.
        const std::uint64_t id = NewId(info.Inode);
        Note({Change::Create, name, "", id});
        Remember(id, name);
    }
    inodes_[file] = IdOf(info.Inode);
    return file;
}

bool ModelHost::CloseFile(platform::HostFile file) {
    // Dropped because the descriptor number can be given to another file next. Closing makes
    // nothing durable.
    inodes_.erase(file);
    return FaultHost::CloseFile(file);
}

// Flushes are counted and modelled, never made on the real disk: the
// scratch files need no stable storage, and the model knows what would be.
bool ModelHost::FlushFile(platform::HostFile file) {
    // On failure the bytes of the last good flush stay in the record. Success covers the contents
    // but not the name: a new file can still vanish in a cut until FlushDirectory succeeds.
    const bool flushed = !Fails(testing_support::Operation::FlushFile, "");
    const auto inode = inodes_.find(file);
    if (flushed && inode != inodes_.end()) {
        // Read through the descriptor's own link: it may be open for writing only.
        durableData_[inode->second] = ReadPath("/proc/self/fd/" + std::to_string(file));
        // Its owner and mode with it (a power cut must not take back a chown
        // that a flush made durable).
        struct stat info {};
        if (::fstat(static_cast<int>(file), &info) == 0) {
            meta_[inode->second] = {info.st_uid, info.st_gid, info.st_mode & 07777};
        }
    }
    return flushed;
}

bool ModelHost::CopyOwnerAndMode(platform::HostFile file, const platform::FileInfo& like) {
    struct stat before {};
    // Taken before the base call changes the file, as the code below restores from it. The owner
    // goes back first and the mode is set after, since fchown may clear mode bits. meta_ is not
    // touched here; it picks up the result at the next flush or SyncAll.
    const bool described = ::fstat(static_cast<int>(file), &before) == 0;
    const bool copied = FaultHost::CopyOwnerAndMode(file, like);
    if (User == 0 || !described) return copied;
    // As a user other than root: only the mode, and only of a file of one's
    // own. (The backend, running as root, gave the owner too: put it back.)
    (void)::fchown(static_cast<int>(file), before.st_uid, before.st_gid);
    if (before.st_uid != User) {
        (void)::fchmod(static_cast<int>(file), before.st_mode & 07777);
        return FailingWith(EPERM, false);
    }
    (void)::fchmod(static_cast<int>(file), copied ? static_cast<mode_t>(like.Permissions & 07777) : before.st_mode & 07777);
    return copied;
}

bool ModelHost::MakeLink(const char* from, const char* to) {
    const std::string source = InDirectory(from), target = InDirectory(to);
    if (User != 0 && !source.empty()) {
        struct stat file {};
        const bool own = Stat(directory_ / source, file) && file.st_uid == User;
        // Linking needs a writable directory and a file that is one's own or that one may both
        // read and write. A missing source passes, because MayOpen says true for it, and the real
        // call then reports it.
        if (!MayCreateIn(User) || (!own && !(MayOpen(User, source, false) && MayOpen(User, source, true)))) {
            if (Fails(testing_support::Operation::MakeLink, source)) return false;
            return FailingWith(EPERM, false);
        }
    }
    const bool made = FaultHost::MakeLink(from, to);
    // Only Create carries a file number. The replay finds the file of the other kinds through its
    // name, hence the 0.
    if (made && !source.empty() && !target.empty()) Note({Change::Link, source, target, 0});
    return made;
}

bool ModelHost::RemoveFile(const char* path) {
    const std::string name = InDirectory(path);
    // A missing name skips the check, since MayUnlink would say false for it and hide the real
    // error.
    if (User != 0 && !name.empty() && fs::exists(fs::symlink_status(directory_ / name)) && !MayUnlink(User, name)) {
        if (Fails(testing_support::Operation::RemoveFile, name)) return false;
        // EPERM when the directory is writable and the sticky bit forbids it, EACCES when the
        // directory itself is not writable.
        return FailingWith(MayCreateIn(User) ? EPERM : EACCES, false);
    }
    const bool removed = FaultHost::RemoveFile(path);
    if (removed && !name.empty()) Note({Change::Remove, name, "", 0});
    return removed;
}

bool ModelHost::RenameNoReplace(const char* from, const char* to) {
    const std::string source = InDirectory(from), target = InDirectory(to);
    if (User != 0 && !source.empty() && fs::exists(fs::symlink_status(directory_ / source)) && !MayUnlink(User, source)) {
        if (Fails(testing_support::Operation::RenameNoReplace, source)) return false;
        return FailingWith(MayCreateIn(User) ? EPERM : EACCES, false);
    }
    const bool renamed = FaultHost::RenameNoReplace(from, to);
    // Recorded only when both names lie in the scratch directory, as the queue holds bare names.
    if (renamed && !source.empty() && !target.empty()) Note({Change::Rename, source, target, 0});
    return renamed;
}

bool ModelHost::FlushDirectory(const char* directory) {
    // No real sync is made. On failure the queue stays, so a cut can still drop those changes.
    const bool synced = !Fails(testing_support::Operation::FlushDirectory, fs::path(directory).filename().string());
    if (synced) SyncEntries();
    return synced;
}

void ModelHost::SyncEntries() {
    {
        // The same replay as in PowerCut, with every change kept and the durable names as its
        // target. File contents are not involved: a name synced here whose file was never flushed
        // comes back empty.
        for (const Change& c : pending_) {
            const auto from = durableNames_.find(c.Name);
            switch (c.What) {
                case Change::Create: durableNames_[c.Name] = c.Inode; break;
                case Change::Remove:
                    if (from != durableNames_.end()) durableNames_.erase(from);
                    break;
                case Change::Rename:
                    if (from != durableNames_.end() && durableNames_.count(c.Other) == 0) {
                        durableNames_[c.Other] = from->second;
                        durableNames_.erase(c.Name);
                    }
                    break;
                case Change::Link:
                    if (from != durableNames_.end() && durableNames_.count(c.Other) == 0) {
                        durableNames_[c.Other] = from->second;
                    }
                    break;
            }
        }
        // Emptied so that bit 0 of the next choice refers to the first change after this sync.
        pending_.clear();
    }
}

bool ModelHost::MayAccess(const char* path, int access) {
    const std::string name = InDirectory(path);
    // Called for every path, before the rules for User are looked at, so the base class sees each
    // access check.
    const bool real = FaultHost::MayAccess(path, access);
    if (User == 0 || (name.empty() && fs::path(path) != directory_ && std::string(path) != ".")) return real;
    struct stat info {};
    const fs::path at = name.empty() ? directory_ : directory_ / name;
    if (!Stat(at, info)) return real;
    // A kind of access not asked for passes. Asking to read and write a file of mode 0444 passes
    // the first test and fails the second, which gives EACCES.
    const bool allowed = ((access & platform::MayRead) == 0 || Allows(User, info, S_IRUSR, S_IROTH)) &&
                         ((access & platform::MayWrite) == 0 || Allows(User, info, S_IWUSR, S_IWOTH)) &&
                         ((access & platform::MayExecute) == 0 || Allows(User, info, S_IXUSR, S_IXOTH));
    return allowed ? true : FailingWith(EACCES, false);
}

bool ModelHost::RunProgram(const char* path, const char* commandTail, platform::ChildEnd& end) {
    if (Fails(testing_support::Operation::RunProgram, fs::path(path).filename().string())) return false;
    // Tells Plan.While that the calls from here on are the interpreter's, which runs in this
    // process.
    inInterpreter_ = true;
    try {
        end = {true, command::Interpret(commandTail)};
    } catch (...) {
        // An exception goes on to the caller, but the flag must be cleared first: otherwise, with
        // PlanCountsInterpreter false, the tool's own later calls would not count towards the
        // plan.
        inInterpreter_ = false;
        throw;
    }
    inInterpreter_ = false;
    return true;
}

}  // namespace model_test
