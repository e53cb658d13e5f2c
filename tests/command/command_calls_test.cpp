// The interpreter's delete and rename in-process, over the backend's
// system calls: each change of a directory entry is followed by a sync of
// that directory, and one that cannot be synced fails the command.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command/dos_commands.h"
#include "fault_host_calls.h"
#include "host/posix/system_calls.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using platform::posix::Calls;
using platform::posix::RealSystemCalls;
using platform::posix::SystemCalls;
using testing_support::FailCalls;
using testing_support::ScopedHost;
using testing_support::ScopedSystemCalls;
using testing_support::ScratchDir;
using testing_support::TestHost;

// The calls that change or sync a directory, in the order made: "unlink",
// "renameat2", "link", and "fsync dir" for an fsync of a descriptor opened
// on a directory.
std::vector<std::string> journal;
// The directory descriptors open at this moment. The system gives a closed number out again, so
// one left here could make a later file's sync count as a directory's.
std::vector<int> directoryDescriptors;
// The errno that each directory sync fails with; 0 lets the real call through.
int directorySyncError = 0;

// Puts recording functions in place of five system calls, each passing on to the real one. They
// capture nothing and share the globals above, which are emptied first.
void Record() {
    journal.clear();
    directoryDescriptors.clear();
    Calls.Open = [](const char* path, int flags, mode_t mode) {
        const int fd = RealSystemCalls().Open(path, flags, mode);
        // Recognised by the O_DIRECTORY flag and not by the path; a directory opened without it
        // would have its sync left out of the journal.
        if (fd >= 0 && (flags & O_DIRECTORY) != 0) directoryDescriptors.push_back(fd);
        return fd;
    };
    Calls.Fsync = [](int fd) {
        bool directory = false;
        for (const int d : directoryDescriptors) directory = directory || d == fd;
        if (!directory) return RealSystemCalls().Fsync(fd);
        // Noted before the failure is played, so the journal shows a sync that was tried even when
        // it did not succeed.
        journal.emplace_back("fsync dir");
        if (directorySyncError != 0) {
            errno = directorySyncError;
            return -1;
        }
        return RealSystemCalls().Fsync(fd);
    };
    Calls.Close = [](int fd) {
        std::erase(directoryDescriptors, fd);
        return RealSystemCalls().Close(fd);
    };
    Calls.Unlink = [](const char* path) {
        journal.emplace_back("unlink");
        return RealSystemCalls().Unlink(path);
    };
    Calls.Renameat2 = [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
        journal.emplace_back("renameat2");
        return RealSystemCalls().Renameat2(fromDir, from, toDir, to, flags);
    };
}

// The members are built in the order written and destroyed in reverse, so host exists before
// scoped refers to it and outlives it.
class CommandCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", {1});
        dir.WriteFile("PLAYERS.BAK", {2});
        // The global outlives a test, so an error code set by an earlier one has to be cleared
        // here.
        directorySyncError = 0;
        Record();
    }
    ScratchDir dir;
    TestHost host;
    ScopedHost scoped{host};
    ScopedSystemCalls calls;
};

TEST_F(CommandCallsTest, EachChangeOfTheDirectoryIsSyncedBeforeTheCommandSucceeds) {
    // The cases build on each other: del frees the name PLAYERS.QZT, which ren then takes. The
    // final contents {2} show that the file there is the former PLAYERS.BAK.
    const struct {
        const char* Line;
        std::vector<std::string> Calls;
    } cases[] = {
        {"/c del PLAYERS.QZT>NUL", {"unlink", "fsync dir"}},
        {"/c ren PLAYERS.BAK PLAYERS.QZT>NUL", {"renameat2", "fsync dir"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        journal.clear();
        EXPECT_EQ(command::Interpret(c.Line), command::Succeeded);
        EXPECT_EQ(journal, c.Calls);
        EXPECT_TRUE(directoryDescriptors.empty()) << "the directory's descriptor is closed";
    }
    EXPECT_FALSE(dir.Exists("PLAYERS.BAK"));
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), (std::vector<unsigned char>{2}));
}

TEST_F(CommandCallsTest, ADirectoryThatCannotBeSyncedFailsTheCommandAndSaysSo) {
    const struct {
        const char* Line;
        const char* Says;
    } cases[] = {
        {"/c del PLAYERS.QZT", "del PLAYERS.QZT: directory not synced\n"},
        {"/c ren PLAYERS.BAK PLAYERS.OLD", "ren PLAYERS.BAK PLAYERS.OLD: directory not synced\n"},
    };
    for (const int error : {EIO, ENOSPC}) {
        directorySyncError = error;
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.Line << ", errno " << error);
            host.Console.clear();
            journal.clear();
            // The directory entry is changed before the sync fails, so both files are put back for
            // every case and the new name is removed.
            dir.WriteFile("PLAYERS.QZT", {1});
            dir.WriteFile("PLAYERS.BAK", {2});
            (void)RealSystemCalls().Unlink("PLAYERS.OLD");
            EXPECT_EQ(command::Interpret(c.Line), command::Failed);
            EXPECT_EQ(host.Console, c.Says);
            // ASSERT, because the next line reads journal[1]. The first entry differs between the
            // cases, unlink or renameat2, and is not compared.
            ASSERT_EQ(journal.size(), 2U);
            EXPECT_EQ(journal[1], "fsync dir");
        }
    }
}

// Where renameat2 refuses its flag, the rename takes the fallback through a
// new link, and the directory is synced after it all the same.
TEST_F(CommandCallsTest, ARenameThroughTheFallbackIsSyncedToo) {
    // The refused call does not reach the recording function, which is why the expected journal
    // holds no "renameat2".
    FailCalls<&SystemCalls::Renameat2>(1, 1, EINVAL);
    Calls.Link = [](const char* from, const char* to) {
        journal.emplace_back("link");
        return RealSystemCalls().Link(from, to);
    };
    // The target's name must be free, since link does not replace an existing one. Calling
    // ::unlink directly keeps this step out of the journal.
    ASSERT_EQ(::unlink("PLAYERS.QZT"), 0);
    EXPECT_EQ(command::Interpret("/c ren PLAYERS.BAK PLAYERS.QZT"), command::Succeeded);
    // The order is the point: the new name exists before the old one goes, so the file has a name
    // throughout, and the sync covers both changes.
    EXPECT_EQ(journal, (std::vector<std::string>{"link", "unlink", "fsync dir"}));
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), (std::vector<unsigned char>{2}));
    EXPECT_FALSE(dir.Exists("PLAYERS.BAK"));
    EXPECT_EQ(host.Console, "");
}

}  // namespace
