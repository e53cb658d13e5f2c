// The one read of a state file, on real files: what stands under the name
// (none, torn, untrusted and why, found), the trust checks made before the
// seal is looked at, and the seal over the bytes it covers alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/checksum.h"
#include "fault_host_calls.h"
#include "host/host.h"
#include "scratch_dir.h"
#include "state/sealed_file.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::SystemCalls;
using state::Outcome;
using testing_support::FailCalls;
using testing_support::ScopedHost;
using testing_support::ScopedSystemCalls;
using testing_support::ScratchDir;
using testing_support::TestHost;

// The cases write to dir.Path() / Name while Read passes this bare name, so the two meet only once
// SetUp has entered the scratch directory.
constexpr char Name[] = "state.rec";
// Two bytes that may change in place, then the sealed lines.
constexpr std::size_t SealedFrom = 2;
// Its length must stay equal to SealedFrom: the two bytes "B\n" put the start of Body at offset 2,
// where the seal begins to cover.
const std::string Head = "B\n";
const std::string Body = "first line\nsecond line\n";
// One reason serves for an empty file, a cut one, a seal that is not hex and a seal that does not
// match.
constexpr char TornWhy[] = "is torn or cut short: its seal does not match its text";

// The seal line as the file format has it, written here by hand.
std::string SealLine(const std::string& sealed) {
    const checksum::Digest digest = checksum::ChecksumOf(sealed.data(), sealed.size());
    char line[64];
    // Each half is padded to 16 digits, high half first, so the line is 5 + 32 + 1 = 38 characters
    // whatever the digest, and fits the array with its ending null.
    std::snprintf(line, sizeof line, "seal %016llx%016llx\n", static_cast<unsigned long long>(digest.High),
                  static_cast<unsigned long long>(digest.Low));
    return line;
}

// Built from Head and Body, so it must stay below them: constants in one source file are
// initialised in order. Its 63 bytes are 2 of head, 23 of body and 38 of seal line, and the seal
// is taken over Body alone.
const std::string Whole = Head + Body + SealLine(Body);

// Writable by its owner alone, whatever the umask.
void Write(const fs::path& file, const std::string& text) {
    ScratchDir::WriteFileAt(file, std::vector<unsigned char>(text.begin(), text.end()));
    // The mode is replaced after the write, since a loose umask could otherwise leave the file
    // writable by the group and turn a Found case into Untrusted.
    fs::permissions(file, fs::perms(0644));
}

// This user as the host tells it: the files' owner, or another.
class UserHost : public TestHost {
public:
    // Starts as the effective user, who owns the files the tests create. Setting another number
    // makes those files look like someone else's without changing their owner, which would need
    // root.
    std::uint32_t User = ::geteuid();
    std::uint32_t CurrentUser() override { return User; }
};

// The other owner a file's rules name, and how the message names them.
struct Named {
    // While false, OtherOwner answers false and leaves its outputs alone, so a plain Read() has no
    // second owner to accept.
    bool Known = false;
    std::uint32_t Owner = 0;
};

bool OtherOwner(const void* context, std::string_view, std::uint32_t& owner, platform::MessageText& whose) {
    const auto& named = *static_cast<const Named*>(context);
    if (!named.Known) return false;
    whose = platform::MessageText("the other owner");
    owner = named.Owner;
    return true;
}

class SealedFile : public ::testing::Test {
protected:
    void SetUp() override { dir.Enter(); }

    // Builds the file's description afresh on each call and leaves the details in reading for the
    // test to look at. The rules hold a pointer to other; a default argument lives until the
    // calling expression ends, so the pointer stays good through the read.
    Outcome Read(const Named& other = {}, bool root = false) {
        state::SealedFile file{Name, "a test file", buffer, SealedFrom, {root, &OtherOwner, &other}};
        return state::ReadSealedFile(file, reading);
    }

    ScratchDir dir;
    UserHost host;
    // Declared after host because it is built from it; members are destroyed in reverse order, so
    // it also goes first.
    ScopedHost scoped{host};
    ScopedSystemCalls calls;
    // Whole takes 63 of these bytes. A file of 256, as long as the buffer itself, is already
    // refused as too long.
    char buffer[256];
    state::Reading reading;
};

TEST_F(SealedFile, AnswersWhatStandsUnderTheName) {
    const std::uint32_t me = ::geteuid();
    const std::string owner = std::to_string(me);
    struct Case {
        const char* What;
        // Makes what stands under the name (the file is Whole unless it says).
        void (*Make)(const fs::path& dir);
        Outcome Expected;
        // Compared as a whole, so a change of wording in the reader shows here; empty for None and
        // Found.
        std::string Why;
        // Another user is this user; the rules may name the files' owner.
        bool AnotherUser = false;
        Named Other = {};
    } cases[] = {
        {"no such name", [](const fs::path&) {}, Outcome::None, ""},
        {"no entry, whatever the open said",
         [](const fs::path&) { FailCalls<&SystemCalls::Open>(1, 1, EMFILE); }, Outcome::None, ""},
        {"whole and sealed", [](const fs::path& d) { Write(d / Name, Whole); }, Outcome::Found, ""},
        {"a byte the seal does not cover changed",
         [](const fs::path& d) { Write(d / Name, "U\n" + Body + SealLine(Body)); }, Outcome::Found, ""},
        {"empty", [](const fs::path& d) { Write(d / Name, ""); }, Outcome::Torn, TornWhy},
        {"cut short before its seal line", [](const fs::path& d) { Write(d / Name, Head + Body); }, Outcome::Torn,
         TornWhy},
        {"cut short in its seal line",
         [](const fs::path& d) { Write(d / Name, Whole.substr(0, Whole.size() - 4)); }, Outcome::Torn, TornWhy},
        {"a seal line without its newline",
         [](const fs::path& d) { Write(d / Name, Whole.substr(0, Whole.size() - 1) + " "); }, Outcome::Torn,
         TornWhy},
        {"a seal that is not hex digits",
         [](const fs::path& d) {
             std::string text = Whole;
             // The last character is the newline, so size() - 2 is the last hex digit. The length
             // stays right and only the digit is bad.
             text[text.size() - 2] = 'g';
             Write(d / Name, text);
         },
         Outcome::Torn, TornWhy},
        {"a broken seal: a byte it covers changed",
         [](const fs::path& d) {
             std::string text = Whole;
             // The first covered byte, 'f' becoming 'F', while the seal line still holds the
             // digest of the old text.
             text[SealedFrom] = 'F';
             Write(d / Name, text);
         },
         Outcome::Torn, TornWhy},
        {"a symbolic link to a whole file",
         [](const fs::path& d) {
             // The target would be Found under its own name, so the refusal comes from the link
             // and not from the content.
             Write(d / "target", Whole);
             fs::create_symlink("target", d / Name);
         },
         Outcome::Untrusted, "is a symbolic link, not a regular file"},
        {"a directory", [](const fs::path& d) { fs::create_directory(d / Name); }, Outcome::Untrusted,
         "is not a regular file"},
        {"a FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / Name).c_str(), 0600), 0); }, Outcome::Untrusted,
         "is not a regular file"},
        {"a whole file of two names",
         [](const fs::path& d) {
             Write(d / Name, Whole);
             fs::create_hard_link(d / Name, d / "other");
         },
         Outcome::Untrusted, "has other names (hard links)"},
        {"writable by the group",
         [](const fs::path& d) {
             Write(d / Name, Whole);
             fs::permissions(d / Name, fs::perms(0664));
         },
         Outcome::Untrusted, "may be written by other users"},
        {"writable by anyone",
         [](const fs::path& d) {
             Write(d / Name, Whole);
             // Others may write but the group may not, so this bit is tested apart from the
             // group's in the case above.
             fs::permissions(d / Name, fs::perms(0606));
         },
         Outcome::Untrusted, "may be written by other users"},
        {"another user's, whom the rules do not name", [](const fs::path& d) { Write(d / Name, Whole); },
         Outcome::Untrusted, "belongs to user " + owner + ", not to this user", true},
        {"another user's, the rules naming someone else", [](const fs::path& d) { Write(d / Name, Whole); },
         Outcome::Untrusted, "belongs to user " + owner + ", neither to this user nor to the other owner", true,
         {true, me + 1}},
        {"another user's whom the rules name", [](const fs::path& d) { Write(d / Name, Whole); }, Outcome::Found, "",
         true, {true, me}},
        {"another user's and torn: never taken for torn",
         [](const fs::path& d) { Write(d / Name, Head + Body); }, Outcome::Untrusted,
         "belongs to user " + owner + ", not to this user", true},
        {"writable by others and torn: never taken for torn",
         [](const fs::path& d) {
             // Two bytes with no seal line would be Torn on their own; the mode set next must win
             // over that.
             Write(d / Name, Head);
             fs::permissions(d / Name, fs::perms(0666));
         },
         Outcome::Untrusted, "may be written by other users"},
        {"an open refused",
         [](const fs::path& d) {
             Write(d / Name, Whole);
             // The same call failing with no file under the name gives None, as in the second
             // case; here the file exists, so the answer is Untrusted.
             FailCalls<&SystemCalls::Open>(1, 1, EACCES);
         },
         Outcome::Untrusted, "cannot be read (DOS error 5)"},
        {"a read that fails",
         [](const fs::path& d) {
             Write(d / Name, Whole);
             FailCalls<&SystemCalls::Pread>(1, 1, EIO);
         },
         Outcome::Untrusted, "cannot be read"},
        {"longer than a state file of its kind",
         [](const fs::path& d) { Write(d / Name, std::string(256, 'x')); }, Outcome::Untrusted,
         "is too long to be a test file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // remove_all takes a file, a directory, a FIFO or a missing name alike. It removes a
        // symbolic link and not what the link points to, so "target" is removed by itself.
        fs::remove_all(dir.Path() / Name);
        fs::remove_all(dir.Path() / "target");
        fs::remove_all(dir.Path() / "other");
        // Must stand before Make, which may plant a failing call, so that the fault ends with this
        // case.
        ScopedSystemCalls restore;
        // Set on every pass because host outlives the case; files belong to me, so me + 1 is a
        // stranger to them.
        host.User = c.AnotherUser ? me + 1 : me;
        // A failed ASSERT inside a Make returns from that lambda alone, and the loop still goes on
        // to the read.
        c.Make(dir.Path());
        EXPECT_EQ(Read(c.Other), c.Expected);
        EXPECT_EQ(std::string(reading.Why.View()), c.Why);
        if (c.Expected == Outcome::Found) {
            EXPECT_EQ(reading.Sealed, Body);
            // Just the size is compared, because the case that starts with "U\n" is Found too and
            // its text differs from Whole.
            EXPECT_EQ(reading.Text.size(), Whole.size());
            EXPECT_EQ(reading.Info.Links, 1U);
        }
    }
}

// A broken seal still hands over the bytes it covers, for the file's rules to
// judge (a whole record changed after it was sealed is no torn one); a file
// short of its seal line has none.
TEST_F(SealedFile, ABrokenSealHandsOverWhatItCovers) {
    std::string text = Whole;
    text[SealedFrom] = 'F';
    Write(dir.Path() / Name, text);
    ASSERT_EQ(Read(), Outcome::Torn);
    // The changed text comes back, "First line" and all, 23 bytes without the head or the seal
    // line.
    EXPECT_EQ(reading.Sealed, text.substr(SealedFrom, Body.size()));
    Write(dir.Path() / Name, Head + Body);
    ASSERT_EQ(Read(), Outcome::Torn);
    // reading is the object the previous read filled, so this also shows that its old Sealed does
    // not linger.
    EXPECT_TRUE(reading.Sealed.empty());
}

// Root's file is trusted by another user only where the rules say so.
TEST_F(SealedFile, RootsFileIsTrustedWhereTheRulesSaySo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file as root";
    Write(dir.Path() / Name, Whole);
    // Any number but 0 would do, as root owns the file. The two reads below differ in the root
    // flag alone.
    host.User = 4242;
    EXPECT_EQ(Read({}, true), Outcome::Found);
    EXPECT_EQ(Read({}, false), Outcome::Untrusted);
    EXPECT_EQ(std::string(reading.Why.View()), "belongs to user 0, not to this user");
}

TEST_F(SealedFile, TheSealLineIsTheFormatsOwn) {
    char line[state::SealLineSize];
    state::WriteSealLine(Body.data(), Body.size(), line);
    // The array is exactly SealLineSize long and the text is built by length, so no ending null is
    // counted on.
    EXPECT_EQ(std::string(line, sizeof line), SealLine(Body));
    checksum::Digest read;
    // Skips the five characters of "seal " to reach the digits, then checks that reading them
    // gives back the digest that was written.
    ASSERT_TRUE(state::ReadDigest(std::string_view(line + 5, state::DigestDigits), read));
    EXPECT_EQ(read, checksum::ChecksumOf(Body.data(), Body.size()));
    // In turn: nothing, 4 digits, 31, 32 with a 'g' at the end, 32 characters led by a minus sign,
    // and 33 digits. A parser such as strtoull would accept the sign, so length alone is not
    // enough of a check.
    for (const char* digits : {"", "0123", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdeg",
                               "-123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef0"}) {
        SCOPED_TRACE(digits);
        EXPECT_FALSE(state::ReadDigest(digits, read));
    }
}

}  // namespace
