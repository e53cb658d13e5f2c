// A PLAYERS.OLD made as a copy, where the file system makes no hard links:
// it has the player file's permission bits whatever the umask.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "fault_host.h"
#include "file_modes.h"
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
using testing_support::ModeOf;
using testing_support::ScopedUmask;
using testing_support::ScratchDir;

TEST(CopiedOriginal, HasThePlayerFilesBitsUnderAnyUmask) {
    const auto sources = SampleRecords(2);
    const Bytes original = StoredBytes(sources);
    // Neither mode is what a plain 0666 create leaves under these masks: 0222 gives 0444, 0777
    // gives 0 and 022 gives 0644. Masking the player file's own bits fails too, as 0640 under 0222
    // becomes 0440.
    for (const unsigned playerMode : {0640U, 0604U}) {
        for (const mode_t mask : {mode_t{0222}, mode_t{0777}, mode_t{022}}) {
            SCOPED_TRACE(testing::Message() << "player file 0" << std::oct << playerMode << ", umask 0" << mask);
            ScratchDir dir;
            dir.Enter();
            dir.WriteFile("PLAYERS.QZT", original);
            fs::permissions(dir.Path() / "PLAYERS.QZT", static_cast<fs::perms>(playerMode));
            FaultHost host(BinDirectory());
            // Every hard link from the first on fails with EXDEV, which leaves a copy as the only
            // way to make PLAYERS.OLD.
            host.Plan.First = 1;
            host.Plan.Count = Forever;
            host.Plan.Error = EXDEV;
            host.Plan.Only = Operation::MakeLink;
            int status = -1;
            {
                // The umask belongs to the whole process, so it is held for the run alone; the
                // scratch files above are made before it applies.
                const ScopedUmask umask(mask);
                ScopedHost scoped(host);
                status = fault_runs::RunInProcess(Tool::A, {"--keep-original"});
            }
            host.CloseLeftOpen();
            EXPECT_EQ(status, 0) << host.Console;
            // A hard link shares its inode's mode, so without a failed link the mode check on
            // PLAYERS.OLD could pass with no copy made.
            EXPECT_GT(host.Failed, 0) << "the link was never tried";
            ASSERT_TRUE(dir.Exists("PLAYERS.OLD"));
            EXPECT_EQ(dir.ReadFile("PLAYERS.OLD"), original);
            EXPECT_EQ(ModeOf(dir.Path() / "PLAYERS.OLD"), playerMode);
            // PLAYERS.QZT is by now the converted file, and it must carry the same bits.
            EXPECT_EQ(ModeOf(dir.Path() / "PLAYERS.QZT"), playerMode);
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(Tool::A, sources));
        }
    }
}

}  // namespace
