// Files changed under a running conversion, at an exact record: the run
// stops with 76 before the swap, creates nothing in place of what went
// missing, and leaves what the other party left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "in_process_run.h"
#include "run/run_state.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

// Does something to the directory once, the first time the run looks at or
// opens the watched name for the chosen record (the read made ahead of a
// record, on the helper thread, is made while the record before it is
// converted); and notes a read or write of an open file that is not a
// regular one.
class ChangingHost : public testing_support::TestHost {
public:
    // Compared as a whole string with the path the run passes, so it has to be spelled as the run
    // spells it: the bare name, not a full path.
    std::string Watched;
    int AtRecord = 0;
    // Works on bare names in the current directory, and may be called on the helper thread as well
    // as on the thread that runs the conversion.
    std::function<void()> Change;
    // Stays false when the watched name is never met at the chosen record; the test checks it so
    // that such a case cannot pass without having changed a thing.
    bool Changed = false;
    int Spawns = 0;
    bool UsedSpecialFile = false;

    // The change is made before the real look, so this very call already sees the changed
    // directory. OpenFile keeps the same order.
    bool LookUp(const char* path, platform::FileInfo& info) override {
        Watch(path);
        return TestHost::LookUp(path, info);
    }
    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override {
        Watch(path);
        const platform::HostFile file = TestHost::OpenFile(path, request, info);
        // Judged by the kind reported for the file just opened, not by a separate look at its
        // name.
        if (file != platform::NoFile && info.Kind != platform::FileKind::Regular) special_.insert(file);
        return file;
    }
    bool CloseFile(platform::HostFile file) override {
        // Forgotten before the close, because a handle value may be given out again: a regular
        // file opened later could otherwise be taken for a special one.
        special_.erase(file);
        return TestHost::CloseFile(file);
    }
    long long ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) override {
        // Only notes the access; the call still goes through, so the run behaves as it would
        // without the note.
        if (special_.count(file) != 0) UsedSpecialFile = true;
        return TestHost::ReadAt(file, buffer, count, offset);
    }
    long long WriteAt(platform::HostFile file, const void* buffer, std::size_t count, std::int64_t offset) override {
        if (special_.count(file) != 0) UsedSpecialFile = true;
        return TestHost::WriteAt(file, buffer, count, offset);
    }
    // Starts no program: the attempt is counted and reported as not found, so a count of 0 shows
    // that the run never got as far as asking for one.
    bool RunProgram(const char*, const char*, platform::ChildEnd&) override {
        ++Spawns;
        return Failing(platform::HostFailure::NotFound, false);
    }

private:
    void Watch(const char* path) {
        // A call from another thread than the one that built the host is a read ahead, and counts
        // for the next record. With AtRecord 2, the helper's open matches while RecordNumber is
        // still 1, the main thread's once it is 2.
        const bool ahead = std::this_thread::get_id() != main_;
        // The RecordCount test keeps out calls made before the run has a count of records, when
        // RecordNumber alone could already match.
        if (!Changed && Watched == path && run::Run.RecordNumber + (ahead ? 1 : 0) == AtRecord && run::Run.RecordCount > 0) {
            // A second change would spoil the evidence: renaming PLAYERS.QZT to kept.qzt again,
            // for instance, would put the FIFO over the source kept there.
            Changed = true;
            Change();
        }
    }
    std::set<platform::HostFile> special_;
    // Taken when the host is built, so the host must be built on the thread that then runs the
    // conversion.
    std::thread::id main_ = std::this_thread::get_id();
};

// Overwrites in place: without O_CREAT or O_TRUNC the file stays the same file, unlike the cases
// that rename another one over it.
void WriteAt(const char* name, const Bytes& bytes, off_t offset) {
    const int fd = ::open(name, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(MidRunChange, AFileChangedDuringTheRunStopsItBeforeTheSwap) {
    // Four records, so that a change at record 1, 2 or 3 falls inside the run.
    const Bytes source = StoredBytes(SampleRecords(4));
    const Bytes other(3 * RecordSize, 0x33);
    const Bytes update(RecordSize, 0x44);
    struct Case {
        const char* What;
        const char* Watched;
        int AtRecord;
        std::function<void()> Change;
        const char* Line;
        std::function<void(const ScratchDir&)> After;  // what the directory holds afterwards
    };
    const auto playerAsBefore = [&](const ScratchDir& d) { EXPECT_EQ(d.ReadFile("PLAYERS.QZT"), source); };
    const Case cases[] = {
        {"backup deleted", "PLAYERS.BAK", 2, [] { ::unlink("PLAYERS.BAK"); },
         "PLAYERS.BAK was deleted during the conversion",
         [&](const ScratchDir& d) {
             playerAsBefore(d);
             EXPECT_FALSE(d.Exists("PLAYERS.BAK")) << "not created again";
         }},
        {"backup replaced", "PLAYERS.BAK", 2,
         [&] {
             // Written under another name and renamed over the backup, so the name is never
             // missing and leads to a different file at once.
             ScratchDir::WriteFileAt("new.bak", other);
             ::rename("new.bak", "PLAYERS.BAK");
         },
         "PLAYERS.BAK was replaced during the conversion",
         [&](const ScratchDir& d) {
             playerAsBefore(d);
             EXPECT_EQ(d.ReadFile("PLAYERS.BAK"), other);
         }},
        {"backup swapped for a link", "PLAYERS.BAK", 3,
         [&] {
             // The link leads to a regular file with known bytes; finding them untouched
             // afterwards shows that nothing was written through the link.
             ScratchDir::WriteFileAt("elsewhere", other);
             ::unlink("PLAYERS.BAK");
             ::symlink("elsewhere", "PLAYERS.BAK");
         },
         "PLAYERS.BAK was deleted or replaced during the conversion",
         [&](const ScratchDir& d) {
             playerAsBefore(d);
             EXPECT_EQ(d.ReadFile("elsewhere"), other);
         }},
        // Kinds the open meets now that the name is not looked at first: each
        // is refused as before, and nothing is read from or written to it.
        {"backup swapped for a directory", "PLAYERS.BAK", 2,
         [] {
             ::unlink("PLAYERS.BAK");
             ::mkdir("PLAYERS.BAK", 0755);
         },
         "PLAYERS.BAK was deleted during the conversion",
         [&](const ScratchDir& d) {
             playerAsBefore(d);
             EXPECT_TRUE(fs::is_directory(d.Path() / "PLAYERS.BAK"));
         }},
        {"backup swapped for a FIFO", "PLAYERS.BAK", 1,
         [] {
             ::unlink("PLAYERS.BAK");
             ::mkfifo("PLAYERS.BAK", 0666);
         },
         "PLAYERS.BAK was deleted or replaced during the conversion",
         [&](const ScratchDir& d) {
             playerAsBefore(d);
             EXPECT_TRUE(fs::is_fifo(d.Path() / "PLAYERS.BAK"));
         }},
        {"player file swapped for a FIFO", "PLAYERS.QZT", 1,
         [] {
             ::rename("PLAYERS.QZT", "kept.qzt");
             ::mkfifo("PLAYERS.QZT", 0666);
         },
         "PLAYERS.QZT was deleted or replaced during the conversion",
         [&](const ScratchDir& d) {
             EXPECT_TRUE(fs::is_fifo(d.Path() / "PLAYERS.QZT"));
             EXPECT_EQ(d.ReadFile("kept.qzt"), source);
         }},
        {"player file swapped for a directory", "PLAYERS.QZT", 2,
         [] {
             ::rename("PLAYERS.QZT", "kept.qzt");
             ::mkdir("PLAYERS.QZT", 0755);
         },
         "PLAYERS.QZT was deleted or replaced during the conversion",
         [&](const ScratchDir& d) {
             EXPECT_TRUE(fs::is_directory(d.Path() / "PLAYERS.QZT"));
             EXPECT_EQ(d.ReadFile("kept.qzt"), source);
         }},
        {"player file swapped for a link", "PLAYERS.QZT", 3,
         [] {
             ::rename("PLAYERS.QZT", "kept.qzt");
             ::symlink("kept.qzt", "PLAYERS.QZT");
         },
         "PLAYERS.QZT was deleted or replaced during the conversion",
         [&](const ScratchDir& d) {
             // The link leads to the very source file, so its bytes would read the same; the run
             // has to refuse it for being a link.
             EXPECT_TRUE(fs::is_symlink(d.Path() / "PLAYERS.QZT"));
             EXPECT_EQ(d.ReadFile("kept.qzt"), source);
         }},
        {"player file deleted", "PLAYERS.QZT", 2, [] { ::unlink("PLAYERS.QZT"); },
         "PLAYERS.QZT was deleted or replaced during the conversion",
         [](const ScratchDir& d) { EXPECT_FALSE(d.Exists("PLAYERS.QZT")) << "the player file is never created"; }},
        {"player file replaced", "PLAYERS.QZT", 1,
         [&] {
             ScratchDir::WriteFileAt("new.qzt", other);
             ::rename("new.qzt", "PLAYERS.QZT");
         },
         "PLAYERS.QZT was replaced during the conversion",
         [&](const ScratchDir& d) { EXPECT_EQ(d.ReadFile("PLAYERS.QZT"), other); }},
        // The application saves record 0 while record 2 is converted: that update must not be lost.
        {"player file written", "PLAYERS.QZT", 2, [&] { WriteAt("PLAYERS.QZT", update, 0); },
         "PLAYERS.QZT was written while it was converted: its update would be lost",
         [&](const ScratchDir& d) {
             // The source with only its first record overwritten: this shows both that the update
             // survived and that no converted bytes took its place.
             Bytes updated = source;
             std::copy(update.begin(), update.end(), updated.begin());
             EXPECT_EQ(d.ReadFile("PLAYERS.QZT"), updated);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        // Comes before the run because the cases change files by bare name, relative to the
        // working directory.
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", source);
        ChangingHost host;
        host.Watched = c.Watched;
        host.AtRecord = c.AtRecord;
        host.Change = c.Change;
        // Declared after the host, so it is destroyed first and never outlives the host it refers
        // to.
        ScopedHost scoped(host);
        // Run inside the test process, since the host has to see each call and read run::Run while
        // the conversion is under way.
        const int status = fault_runs::RunInProcess(Tool::B);
        EXPECT_TRUE(host.Changed);
        EXPECT_EQ(status, 76);
        // The added newline pins the end of the message, so a longer line that merely starts the
        // same way does not pass.
        EXPECT_NE(host.Console.find(std::string(c.Line) + "\n"), std::string::npos) << host.Console;
        EXPECT_EQ(host.Spawns, 0) << "nothing is swapped";
        EXPECT_FALSE(host.UsedSpecialFile) << "refused from the open file, before any read or write";
        c.After(dir);
    }
}

}  // namespace
