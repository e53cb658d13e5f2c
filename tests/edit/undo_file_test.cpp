// The undo file's own rules on the state files' one read, in-process on real
// files: its fields read back as written, the state byte marked in place
// outside the seal, a torn file told from one that is no undo file, and the
// edited file's owner as the one other owner it may have.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/checksum.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "undo/undo_file.h"

namespace {

namespace fs = std::filesystem;
using state::Outcome;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;
using undo::UndoFileName;
using undo::UndoRecord;
using undo::UndoState;

// This user as the host tells it: the files' owner, or another.
class UserHost : public TestHost {
public:
    std::uint32_t User = ::geteuid();
    std::uint32_t CurrentUser() override { return User; }
};

std::string Text(const ScratchDir& dir) {
    const auto bytes = dir.ReadFile(UndoFileName);
    return {bytes.begin(), bytes.end()};
}

void Write(const ScratchDir& dir, const std::string& text) {
    dir.WriteFile(UndoFileName, std::vector<unsigned char>(text.begin(), text.end()));
    fs::permissions(dir.Path() / UndoFileName, fs::perms(0600));
}

// "plyedit undo file", the state byte, then the sealed lines and their seal.
std::string Sealed(const std::string& lines) {
    const checksum::Digest digest = checksum::ChecksumOf(lines.data(), lines.size());
    char seal[64];
    std::snprintf(seal, sizeof seal, "seal %016llx%016llx\n", static_cast<unsigned long long>(digest.High),
                  static_cast<unsigned long long>(digest.Low));
    return "plyedit undo file\nU\n" + lines + seal;
}

class UndoFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", {1, 2, 3});
        written.State = UndoState::Begun;
        written.File = platform::BoundedText<255>("PLAYERS.QZT");
        written.Record = 3;
        written.Identity.Device = 7;
        written.Identity.Inode = 8;
        written.Identity.Size = 9;
        written.Before = {0x0123456789abcdefULL, 0xfedcba9876543210ULL};
        for (std::size_t i = 0; i < sizeof written.Original; ++i) {
            written.Original[i] = static_cast<std::uint8_t>(i);
            written.Edited[i] = static_cast<std::uint8_t>(i * 7);
        }
        platform::FileInfo created;
        platform::HostErrorCode error = 0;
        ASSERT_TRUE(undo::WriteUndoFile(written, created, error)) << error;
        whole = Text(dir);
    }

    Outcome Read() {
        read = UndoRecord{};
        return undo::ReadUndoFile(read, why);
    }

    ScratchDir dir;
    UserHost host;
    ScopedHost scoped{host};
    UndoRecord written;
    std::string whole;
    UndoRecord read;
    platform::MessageText why;
};

TEST_F(UndoFile, ReadsBackAsWrittenAndMarkedInPlace) {
    ASSERT_EQ(Read(), Outcome::Found);
    EXPECT_EQ(read.State, UndoState::Begun);
    EXPECT_EQ(read.File.View(), "PLAYERS.QZT");
    EXPECT_EQ(read.Record, 3);
    EXPECT_EQ(read.Identity.Device, 7U);
    EXPECT_EQ(read.Identity.Inode, 8U);
    EXPECT_EQ(read.Identity.Size, 9);
    EXPECT_EQ(read.Before, written.Before);
    EXPECT_EQ(std::memcmp(read.Original, written.Original, sizeof read.Original), 0);
    EXPECT_EQ(std::memcmp(read.Edited, written.Edited, sizeof read.Edited), 0);
    // The state byte lies outside the seal: marked, the file is still whole.
    for (const UndoState to : {UndoState::Finished, UndoState::Undoing}) {
        platform::FileInfo info;
        platform::HostErrorCode error = 0;
        const platform::HostFile file = undo::OpenUndoFile(info, error);
        ASSERT_NE(file, platform::NoFile) << error;
        ASSERT_TRUE(undo::MarkUndoFile(file, to, error)) << error;
        (void)platform::Host().CloseFile(file);
        ASSERT_EQ(Read(), Outcome::Found);
        EXPECT_EQ(read.State, to);
    }
}

TEST_F(UndoFile, TellsATornFileFromOneThatIsNoUndoFile) {
    const struct Case {
        const char* What;
        std::string Text;
        Outcome Expected;
        std::string Why;
    } cases[] = {
        {"cut short in its title", whole.substr(0, 8), Outcome::Torn,
         "is torn or cut short: its seal does not match its text"},
        {"cut short after its state byte", whole.substr(0, 20), Outcome::Torn,
         "is torn or cut short: its seal does not match its text"},
        {"cut short in its images", whole.substr(0, whole.size() / 2), Outcome::Torn,
         "is torn or cut short: its seal does not match its text"},
        // (The title and the state byte are written at once: what follows a
        // whole title is taken for torn.)
        {"an unknown state byte", whole.substr(0, 18) + "X" + whole.substr(19), Outcome::Torn,
         "is torn or cut short: its seal does not match its text"},
        {"another title", "plyedit redo file\n" + whole.substr(18), Outcome::Untrusted, "is not an undo file"},
        {"another version", Sealed("version 2\nfile PLAYERS.QZT\n"), Outcome::Untrusted,
         "is of a version this plyedit does not read"},
        {"sealed, but short of its fields", Sealed("version 1\nfile PLAYERS.QZT\n"), Outcome::Untrusted,
         "is sealed but not an undo file this plyedit reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Write(dir, c.Text);
        EXPECT_EQ(Read(), c.Expected);
        EXPECT_EQ(why.View(), c.Why);
    }
}

// Another user (the conversion run by the administrator, say) trusts an undo
// file of the edited file's owner; with no such file to look at, no one's.
TEST_F(UndoFile, TheEditedFilesOwnerMayOwnIt) {
    host.User = ::geteuid() + 1;
    EXPECT_EQ(Read(), Outcome::Found);
    fs::remove(dir.Path() / "PLAYERS.QZT");
    EXPECT_EQ(Read(), Outcome::Untrusted);
    EXPECT_EQ(why.View(), "belongs to user " + std::to_string(::geteuid()) +
                              ", neither to this user nor to the owner of PLAYERS.QZT");
}

}  // namespace
