// Files changed under a running conversion, at an exact record: the run
// stops with 76 before the swap, creates nothing in place of what went
// missing, and leaves what the other party left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "convert_b/convert_b.h"
#include "run/conversion_run.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;

records::PlayerRecordB Target{};
void ConvertToB() { convert_b::ConvertPlayerRecord(run::SourceBuffer, Target); }

// Does something to the directory once, the first time the run looks at
// the watched name while converting the chosen record.
class ChangingHost : public testing_support::TestHost {
public:
    std::string Watched;
    int AtRecord = 0;
    std::function<void()> Change;
    bool Changed = false;
    int Spawns = 0;

    bool LookUp(const char* path, platform::FileInfo& info) override {
        if (!Changed && Watched == path && run::RecordNumber == AtRecord && run::RecordCount > 0) {
            Changed = true;
            Change();
        }
        return TestHost::LookUp(path, info);
    }
    bool RunProgram(const char*, const char*, platform::ChildEnd&) override {
        ++Spawns;
        return Failing(platform::HostFailure::NotFound, false);
    }
};

void WriteAt(const char* name, const Bytes& bytes, off_t offset) {
    const int fd = ::open(name, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(MidRunChange, AFileChangedDuringTheRunStopsItBeforeTheSwap) {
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
             ScratchDir::WriteFileAt("elsewhere", other);
             ::unlink("PLAYERS.BAK");
             ::symlink("elsewhere", "PLAYERS.BAK");
         },
         "PLAYERS.BAK was deleted or replaced during the conversion",
         [&](const ScratchDir& d) {
             playerAsBefore(d);
             EXPECT_EQ(d.ReadFile("elsewhere"), other);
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
             Bytes updated = source;
             std::copy(update.begin(), update.end(), updated.begin());
             EXPECT_EQ(d.ReadFile("PLAYERS.QZT"), updated);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.Enter();
        dir.WriteFile("PLAYERS.QZT", source);
        ChangingHost host;
        host.Watched = c.Watched;
        host.AtRecord = c.AtRecord;
        host.Change = c.Change;
        ScopedHost scoped(host);
        run::ResetRunState();
        std::memset(&Target, 0, sizeof Target);

        int status = -1;
        try {
            const char* argv[] = {"plyconvb", nullptr};
            run::RunProgram({"plyconvb", 'B', &ConvertToB, nullptr, &Target.RecordIndex, &Target}, 1, argv);
        } catch (const ProgramExit& e) {
            status = e.Status;
        }
        EXPECT_TRUE(host.Changed);
        EXPECT_EQ(status, 76);
        EXPECT_NE(host.Console.find(std::string(c.Line) + "\r\n"), std::string::npos) << host.Console;
        EXPECT_EQ(host.Spawns, 0) << "nothing is swapped";
        c.After(dir);
    }
}

}  // namespace
