// plyview run in-process under the fault host, which it reads and writes
// through: each host call it makes failing in turn ends it with 1 and a
// line that says what failed (a read that looks for the layout, with the
// line that the layout cannot be told, and the records in the source
// layout); a standard output that takes
// nothing ends it with 1 and its line, one that takes a few bytes at a time
// gets every byte.
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_host.h"
#include "sample_players.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "records/record_fields.h"
#include "view/view_run.h"

namespace {

using testing_support::BinDirectory;
using testing_support::FaultHost;
using testing_support::Operation;
using testing_support::OperationName;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

// Runs plyview with the arguments after its name; its exit status.
int RunView(platform::HostSystem& host, const std::vector<const char*>& arguments) {
    std::vector<const char*> argv{"plyview"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    ScopedHost scoped(host);
    try {
        view::RunView(static_cast<int>(argv.size() - 1), argv.data());
    } catch (const ProgramExit& e) {
        return e.Status;
    }
}

// Two files of three records: the source file, and a copy that --diff
// reads in layout A.
class PlyviewFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<unsigned char> bytes;
        for (std::int32_t i = 0; i < 3; ++i) {
            records::SourcePlayerRecord record;
            sample::FillSampleRecord(5, i, record);
            const auto* p = reinterpret_cast<const unsigned char*>(&record);
            bytes.insert(bytes.end(), p, p + records::StoredRecordSize);  // as the file stores it
        }
        dir.WriteFile("PLAYERS.QZT", bytes);
        dir.WriteFile("PLAYERS.NEW", bytes);
        dir.Enter();
    }
    ScratchDir dir;
};

// A standard output that fails every write, or takes at most 7 bytes a write.
class ShortOutput : public TestHost {
public:
    bool Full = false;
    long long WriteStream(platform::Stream stream, const void* buffer, std::size_t count) override {
        if (stream != platform::Stream::Output) return TestHost::WriteStream(stream, buffer, count);
        if (Full) return FailingWith(ENOSPC, -1LL);
        const std::size_t taken = count < 7 ? count : 7;
        Output.append(static_cast<const char*>(buffer), taken);
        return static_cast<long long>(taken);
    }
    std::string Output;
};

TEST_F(PlyviewFaults, EveryFailedCallEndsWithOneAndSaysWhat) {
    const std::vector<std::vector<const char*>> runs = {
        {"--json", "PLAYERS.QZT"},
        {"--record", "1", "PLAYERS.QZT"},
        {"--diff", "--json", "--layout", "a", "PLAYERS.QZT", "PLAYERS.NEW"},
    };
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments.front());
        FaultHost clean(BinDirectory());
        ASSERT_EQ(RunView(clean, arguments), 0) << clean.Console;
        ASSERT_GT(clean.Calls, 3);
        for (long call = 1; call <= clean.Calls; ++call) {
            // A file is closed only as the in-process run unwinds, its status
            // decided (the real program ends before it).
            if (clean.Sequence[static_cast<std::size_t>(call - 1)] == Operation::Close) continue;
            SCOPED_TRACE(std::to_string(call) + ": " + OperationName(clean.Sequence[static_cast<std::size_t>(call - 1)]));
            FaultHost host(BinDirectory());
            host.Plan.First = call;
            const int status = RunView(host, arguments);
            EXPECT_EQ(host.Failed, 1);
            EXPECT_NE(host.Console.find("plyview: "), std::string::npos) << host.Console;
            // A read that looks for the layout shows the records in the
            // source layout all the same, and says so.
            if (host.Console.starts_with("plyview: cannot tell the layout of PLAYERS.QZT (cannot read record ")) {
                EXPECT_EQ(status, 0);
                continue;
            }
            EXPECT_EQ(status, 1) << host.Console;
        }
    }
}

TEST_F(PlyviewFaults, AFailedReadNamesTheRecordAndTheReason) {
    FaultHost host(BinDirectory());
    host.Plan.Only = Operation::Read;
    host.Plan.First = 2;
    EXPECT_EQ(RunView(host, {"--layout", "source", "PLAYERS.QZT"}), 1);
    EXPECT_NE(host.Console.find("plyview: cannot read record 1 of PLAYERS.QZT: Input/output error\n"), std::string::npos)
        << host.Console;
}

TEST_F(PlyviewFaults, AFullOutputEndsWithOneAndItsLine) {
    for (const std::vector<const char*>& arguments :
         {std::vector<const char*>{"PLAYERS.QZT"}, {"--json", "PLAYERS.QZT"}, {"--diff", "--layout", "a", "PLAYERS.QZT", "PLAYERS.NEW"},
          {"--help"}}) {
        SCOPED_TRACE(arguments.front());
        ShortOutput host;
        host.Full = true;
        EXPECT_EQ(RunView(host, arguments), 1);
        const bool help = std::string(arguments.front()) == "--help";
        // --help ends with 1 and no line, as before.
        EXPECT_EQ(host.Console, help ? "" : "plyview: cannot write the output: No space left on device\n");
    }
}

TEST_F(PlyviewFaults, AnOutputOfShortWritesGetsEveryByte) {
    ShortOutput host;
    ASSERT_EQ(RunView(host, {"--json", "PLAYERS.QZT"}), 0) << host.Console;
    testing_support::ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Arguments = {"--json", "PLAYERS.QZT"};
    const testing_support::ChildResult real = testing_support::RunChild(BinDirectory() / "plyview", options);
    ASSERT_EQ(real.Status, 0);
    EXPECT_EQ(host.Output, real.Output);
}

}  // namespace
