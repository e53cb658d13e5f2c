// The one create path: the mode it is given whatever the umask, a taken
// name (a link included) never followed nor replaced, and a failure at any
// step after the create leaves no file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_host_calls.h"
#include "host/host.h"
#include "file_modes.h"
#include "scratch_dir.h"
#include "state/new_file.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::SystemCalls;
using state::Sync;
using testing_support::CallsMade;
using testing_support::CountCalls;
using testing_support::FailCalls;
using testing_support::ScopedHost;
using testing_support::ScopedSystemCalls;
using testing_support::ModeOf;
using testing_support::ScopedUmask;
using testing_support::ScratchDir;
using testing_support::TestHost;

using Bytes = std::vector<unsigned char>;
const Bytes Text = {'s', 't', 'a', 't', 'e', '\n'};

class NewFile : public ::testing::Test {
protected:
    void SetUp() override { dir.Enter(); }
    ScratchDir dir;
    TestHost host;
    ScopedHost scoped{host};
    ScopedSystemCalls calls;
};

TEST_F(NewFile, HasTheModeItIsGivenWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0222}, mode_t{0777}}) {
        for (const unsigned mode : {0600U, 0644U, 0640U}) {
            SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask << ", mode 0" << mode);
            fs::remove("state.rec");
            CountCalls<&SystemCalls::Fchmod>();
            {
                const ScopedUmask umask(mask);
                platform::FileInfo created;
                ASSERT_EQ(state::WriteNewFile("state.rec", mode, Sync::Later, Text.data(), Text.size(), &created).Error, 0);
                EXPECT_EQ(created.Permissions, mode);
            }
            EXPECT_EQ(ModeOf(dir.Path() / "state.rec"), mode);
            EXPECT_EQ(dir.ReadFile("state.rec"), Text);
            // Only a mode the umask changed is set again.
            EXPECT_EQ(CallsMade<&SystemCalls::Fchmod>(), (mode & ~mask) == mode ? 0 : 1);
        }
    }
}

TEST_F(NewFile, ATakenNameIsNeitherFollowedNorReplaced) {
    dir.WriteFile("other", {'o'});
    fs::create_symlink("missing", "dangling");
    fs::create_symlink("other", "link");
    for (const char* name : {"other", "dangling", "link"}) {
        SCOPED_TRACE(name);
        const platform::HostErrorCode error = state::WriteNewFile(name, 0600, Sync::Later, Text.data(), Text.size()).Error;
        EXPECT_EQ(platform::ErrorMeaning(error), platform::HostFailure::Exists);
    }
    EXPECT_EQ(dir.ReadFile("other"), Bytes{'o'});
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_TRUE(fs::is_symlink("dangling"));
    EXPECT_TRUE(fs::is_symlink("link"));
}

TEST_F(NewFile, AFailureAfterTheCreateLeavesNoFile) {
    const ScopedUmask umask(0777);  // the mode is set after the create
    const struct Case {
        const char* Call;
        void (*Fail)();
        int Error;
    } cases[] = {
        {"fchmod", [] { FailCalls<&SystemCalls::Fchmod>(1, 1, EPERM); }, EPERM},
        {"pwrite", [] { FailCalls<&SystemCalls::Pwrite>(1, 1, ENOSPC); }, ENOSPC},
        {"a pwrite that stores nothing",
         [] { platform::posix::Calls.Pwrite = [](int, const void*, size_t, off_t) -> ssize_t { return 0; }; }, 0},
        {"fsync", [] { FailCalls<&SystemCalls::Fsync>(1, 1, EIO); }, EIO},
        {"close", [] { FailCalls<&SystemCalls::Close>(1, 1, EIO); }, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        fs::remove(dir.Path() / "state.rec");
        ScopedSystemCalls restore;
        c.Fail();
        // Asked to sync the directory: a failure before it never gets there.
        const state::Created made = state::WriteNewFile("state.rec", 0600, Sync::Directory, Text.data(), Text.size());
        const platform::HostErrorCode error = made.Error;
        EXPECT_FALSE(made.Written);
        if (c.Error != 0) {
            EXPECT_EQ(error, c.Error);
        } else {
            EXPECT_EQ(platform::ErrorMeaning(error), platform::HostFailure::DiskFull);
        }
        EXPECT_FALSE(fs::exists(dir.Path() / "state.rec"));
    }
}

// Synced now, the directory is synced once the file is closed, and a sync
// that fails removes the file and says the file itself was written; synced
// later, the create syncs nothing but the file.
TEST_F(NewFile, SyncsItsDirectoryWhenAsked) {
    const struct Case {
        const char* What;
        Sync When;
        bool SyncFails;
        long Fsyncs;
    } cases[] = {
        {"synced now", Sync::Directory, false, 2},
        {"synced now, the sync failing", Sync::Directory, true, 2},
        {"synced later", Sync::Later, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(dir.Path() / "state.rec");
        ScopedSystemCalls restore;
        // The file's own flush is the first fsync, the directory's the second.
        if (c.SyncFails) {
            FailCalls<&SystemCalls::Fsync>(2, 1, EIO);
        } else {
            CountCalls<&SystemCalls::Fsync>();
        }
        const state::Created made = state::WriteNewFile("state.rec", 0600, c.When, Text.data(), Text.size());
        EXPECT_EQ(CallsMade<&SystemCalls::Fsync>(), c.Fsyncs);
        EXPECT_TRUE(made.Written);
        EXPECT_EQ(made.Error, c.SyncFails ? EIO : 0);
        EXPECT_EQ(fs::exists(dir.Path() / "state.rec"), !c.SyncFails);
    }
}

TEST_F(NewFile, AFillThatFailsLeavesNoFile) {
    const auto fill = [](void*, platform::HostFile file) -> platform::HostErrorCode {
        (void)platform::Host().WriteAt(file, "half", 4, 0);
        return platform::ErrorOf(platform::HostFailure::DeviceError);
    };
    EXPECT_EQ(state::WriteNewFile("copy", 0644, Sync::Later, fill, nullptr).Error,
              platform::ErrorOf(platform::HostFailure::DeviceError));
    EXPECT_FALSE(fs::exists(dir.Path() / "copy"));
}

}  // namespace
