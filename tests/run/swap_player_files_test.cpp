// The file swap in process: what it runs, with which vectors in place, and
// the report line, with the child processes replaced by the test host.
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/interrupts.h"
#include "run/run_state.h"
#include "run/swap_player_files.h"
#include "scratch_dir.h"
#include "service/dos_service_vectors.h"
#include "service/hooks.h"
#include "test_host.h"

namespace {

using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

// Records each program start instead of running it.
class ChildHost : public TestHost {
public:
    const char* PathValue = "bin";
    int SpawnError = 0;  // host error of a start that fails, 0 to start
    int ExitCode = 0;    // exit status of every child
    std::vector<std::string> Starts;  // program and arguments, blank-separated
    std::vector<platform::InterruptHandler> CriticalVectorAtStart;

    const char* Environment(const char* name) override {
        return std::string_view(name) == "PATH" ? PathValue : TestHost::Environment(name);
    }
    bool RunProgram(const char* path, const char* commandTail, platform::ChildEnd& end) override {
        Starts.push_back(std::string(path) + commandTail);  // the tail begins with its blank
        CriticalVectorAtStart.push_back(platform::GetInterruptHandler(platform::CriticalErrorVector));
        if (SpawnError != 0) return FailingWith(SpawnError, false);
        end = {true, ExitCode};  // a normal end with that exit code
        return true;
    }
};

class SwapPlayerFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Enter();
        std::filesystem::create_directory(dir.Path() / "bin");
        dir.WriteFile("bin/command.com", {});
        std::filesystem::permissions(dir.Path() / "bin/command.com", std::filesystem::perms::owner_all);
        bin = (dir.Path() / "bin").string();
        host.PathValue = bin.c_str();
        service::InitDosServiceVectors();
        service::InstallCriticalErrorHandler();
        run::Run.CommandPath.Clear();
    }

    ScratchDir dir;
    std::string bin;  // the absolute bin directory, PATH's only entry
    ChildHost host;
    ScopedHost scoped{host};
};

TEST_F(SwapPlayerFilesTest, RunsDeleteThenRenameWithTheSystemsVectorsAndReports) {
    run::SwapPlayerFiles();
    EXPECT_EQ(run::Run.CommandPath.View(), bin + "/command.com");
    const std::vector<std::string> expected{bin + "/command.com /c del PLAYERS.QZT>NUL",
                                            bin + "/command.com /c ren PLAYERS.BAK PLAYERS.QZT>NUL"};
    EXPECT_EQ(host.Starts, expected);
    // The children run with the handler the program found at start...
    ASSERT_EQ(host.CriticalVectorAtStart.size(), 2u);
    for (const auto handler : host.CriticalVectorAtStart) EXPECT_EQ(handler, &platform::PlatformCriticalErrorHandler);
    // ...and the program has its own again afterwards.
    EXPECT_EQ(platform::GetInterruptHandler(platform::CriticalErrorVector), &service::CriticalErrorHandler);
    EXPECT_EQ(host.Console, "Exec successful. Child process exit code = 0\r\n");
}

TEST_F(SwapPlayerFilesTest, ReportsTheSecondRunsOutcome) {
    struct Case {
        const char* What;
        std::string PathValue;
        int SpawnError;
        int ExitCode;
        std::size_t Starts;
        const char* Line;
    } cases[] = {
        {"exit code word", bin, 0, 5, 2, "Exec successful. Child process exit code = 5\r\n"},
        {"start refused", bin, EACCES, 0, 2, "Dos error #5\r\n"},
        {"start failed on a device", bin, EIO, 0, 2, "Dos error #31\r\n"},
        {"no interpreter on PATH", "/nowhere:/elsewhere", 0, 0, 0, "Dos error #2\r\n"},
        {"no PATH entries", "", 0, 0, 0, "Dos error #2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        host.Console.clear();
        host.Starts.clear();
        host.PathValue = c.PathValue.c_str();
        host.SpawnError = c.SpawnError;
        host.ExitCode = c.ExitCode;
        run::SwapPlayerFiles();
        EXPECT_EQ(host.Starts.size(), c.Starts);
        EXPECT_EQ(host.Console, c.Line);
        EXPECT_EQ(platform::GetInterruptHandler(platform::CriticalErrorVector), &service::CriticalErrorHandler);
    }
}

}  // namespace
