// The shared record-file operations: the retry decision, the lock calls
// around reads and writes, existence tests and the fatal error report.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/interrupts.h"
#include "dos/runtime.h"
#include "recfile/record_access.h"
#include "scratch_dir.h"
#include "service/service_status.h"
#include "test_host.h"

namespace {

using namespace recfile;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

// Refuses the first DeniedOpens opens of existing files with access denied
// and fails reads with ReadErrno.
class BusyHost : public TestHost {
public:
    // The limit is compared with the running OpenAttempts, so a test that opens several times must
    // add the attempts already made.
    int DeniedOpens = 0;
    int OpenAttempts = 0;
    int ReadErrno = 0;
    int ReadAttempts = 0;
    // Zero here, as in ReadErrno and CloseErrno, lets the real call through.
    int CreateErrno = 0;

    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override {
        // A refused creation does not reach the disk, and no creation is counted in OpenAttempts.
        if (request.CreateNew && CreateErrno != 0) return FailingWith(CreateErrno, platform::NoFile);
        if (!request.CreateNew) {
            ++OpenAttempts;
            // The attempt is counted first: with DeniedOpens at 3, attempts 1 to 3 are refused and
            // the fourth reaches the real open.
            if (OpenAttempts <= DeniedOpens) return Failing(platform::HostFailure::AccessDenied, platform::NoFile);
        }
        return TestHost::OpenFile(path, request, info);
    }
    int CloseErrno = 0;
    int CloseAttempts = 0;
    bool CloseFile(platform::HostFile file) override {
        ++CloseAttempts;
        // The real close comes before the failure is reported; otherwise each injected failure
        // would leave a descriptor open.
        const bool closed = TestHost::CloseFile(file);
        return CloseErrno != 0 ? FailingWith(CloseErrno, false) : closed;
    }
    long long ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) override {
        ++ReadAttempts;
        if (ReadErrno != 0) return FailingWith(ReadErrno, -1LL);
        return TestHost::ReadAt(file, buffer, count, offset);
    }
};

// Runs the record operations on real files in a scratch directory, through a host whose failures
// and counters the tests set between calls.
class RecordAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Enter();
        // The count is shared by the whole process, so one left by an earlier test must not carry
        // over.
        RetryCount = 0;
    }
    // Runs the action and returns the program's exit status, or -1 when it did not end.
    template <class Action>
    int ExitStatusOf(Action action) {
        // The test host ends the program by throwing ProgramExit, which lets a test go on after a
        // fatal error. The -1 cannot be taken for one of the statuses expected here: 1, 5 and 80.
        try {
            action();
        } catch (const ProgramExit& e) {
            return e.Status;
        }
        return -1;
    }

    ScratchDir dir;
    // Must stay declared before scoped, which refers to it: members are destroyed in reverse
    // order, so the host outlives its registration.
    BusyHost host;
    ScopedHost scoped{host};
    RecordFile file{};
    unsigned char record[4] = {};
};

TEST_F(RecordAccessTest, AccessDeniedThreeTimesIsRetriedAfterThreeWaits) {
    dir.WriteFile("PLAYERS.QZT", {1, 2, 3, 4});
    host.DeniedOpens = 3;
    OpenRecordFile(file, "PLAYERS.QZT", 4);
    EXPECT_EQ(host.OpenAttempts, 4);
    ASSERT_EQ(host.Sleeps.size(), 3U);
    // With 500 to 999 ms for each wait, the 50 waits allowed take from 25 to just under 50
    // seconds, which agrees with the limit in the message.
    for (unsigned ms : host.Sleeps) {
        EXPECT_GE(ms, 500U);
        EXPECT_LE(ms, 999U);
    }
    // Success clears the count, so the next operation has its full number of retries again.
    EXPECT_EQ(RetryCount, 0);
    // Said once, at the first retry.
    EXPECT_EQ(host.Console, "PLAYERS.QZT: access denied, retrying for up to 50 seconds\n");
    CloseRecordFile(file);
}

TEST_F(RecordAccessTest, AccessDeniedEveryTimeGivesUpAfterFiftyOneAttempts) {
    dir.WriteFile("PLAYERS.QZT", {1, 2, 3, 4});
    // More than the attempts the operation makes, so no open succeeds.
    host.DeniedOpens = 1000;
    // The expected line ends in 10455, not in the 5 of a denied access: once the retries are used
    // up, the code reported is the one in the service status.
    service::Status.ServiceError = service::ErrorServiceNotActive;  // as after a record was written
    EXPECT_EQ(ExitStatusOf([&] { OpenRecordFile(file, "PLAYERS.QZT", 4); }), FatalErrorStatus);
    // One first attempt and one more after each of the 50 waits; the last refusal is followed by
    // the fatal error, not by another wait.
    EXPECT_EQ(host.OpenAttempts, 51);
    EXPECT_EQ(host.Sleeps.size(), 50U);
    EXPECT_EQ(host.Console,
              "PLAYERS.QZT: access denied, retrying for up to 50 seconds\n"
              "Fatal Error - Unable to lock file PLAYERS.QZT Code - 10455\r\n");
}

// Every failure but access denied ends the program at once, after one
// attempt and no wait, with the operation's message and the failure's code:
// a close is never retried, since the host releases the handle whatever it
// answers.
TEST_F(RecordAccessTest, OtherFailuresAreFatalAtOnceWithTheirOwnCodes) {
    // Which operation meets the failure. In the third case nothing is injected: record 1 of a
    // four-byte file starts at offset 4, its end, so the read moves no bytes and gives 100.
    enum class Step { Close, Read };
    const struct {
        const char* What;
        Step At;
        int CloseErrno;
        int ReadErrno;
        std::int32_t Record;
        const char* Line;
    } cases[] = {
        {"a failed close", Step::Close, EACCES, 0, 0, "Fatal Error - Error closing file PLAYERS.QZT Code - 5\r\n"},
        {"an invalid handle", Step::Read, 0, EBADF, 0, "Fatal Error - Error reading file PLAYERS.QZT Code - 6\r\n"},
        {"reading past the end", Step::Read, 0, 0, 1, "Fatal Error - Error reading file PLAYERS.QZT Code - 100\r\n"},
        {"a drive not ready", Step::Read, 0, ENXIO, 0, "Fatal Error - Error reading file PLAYERS.QZT Code - 152\r\n"},
    };
    dir.WriteFile("PLAYERS.QZT", {1, 2, 3, 4});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        OpenRecordFile(file, "PLAYERS.QZT", 4);
        // A good read comes first, so the failure that follows is due to what the case injects or
        // to the record it asks for. The counters are cleared afterwards to leave this read out.
        ReadRecord(file, 0, record, false);
        EXPECT_EQ(record[3], 4);
        host.Console.clear();
        host.CloseAttempts = 0;
        host.ReadAttempts = 0;
        host.CloseErrno = c.CloseErrno;
        host.ReadErrno = c.ReadErrno;
        EXPECT_EQ(ExitStatusOf([&] {
                      if (c.At == Step::Close) {
                          CloseRecordFile(file);
                      } else {
                          ReadRecord(file, c.Record, record, false);
                      }
                  }),
                  FatalErrorStatus);
        EXPECT_EQ(c.At == Step::Close ? host.CloseAttempts : host.ReadAttempts, 1);
        EXPECT_TRUE(host.Sleeps.empty());
        EXPECT_EQ(host.Console, c.Line);
        // The failures are lifted before the cleanup: a close that still failed would throw
        // ProgramExit outside ExitStatusOf and break off the test.
        host.CloseErrno = 0;
        host.ReadErrno = 0;
        // A case that left the file open must close it, since the next one opens the same
        // variable.
        if (file.IsOpen) CloseRecordFile(file);
    }
}

// A lock call is made again only while the service reports a failure of
// a kind that may clear on its own: ServiceOk false and one of the numbers
// 9900, 10065, 10110, 10306, 10330, 10332, 10335, 10355, 10360, 10390,
// 10397, 10399. Any other number, its neighbours included, ends the loop
// at once, and so does any number while ServiceOk is true.
TEST_F(RecordAccessTest, ALockCallIsRepeatedOnlyForTheFailuresThatMayClear) {
    const std::int16_t mayClear[] = {9900, 10065, 10110, 10306, 10330, 10332, 10335, 10355, 10360, 10390, 10397, 10399};
    const std::int16_t others[] = {0, 9903, 10001, 10009, 10200, 10299, 10340, 10410, 10455, -1, -32768, 32767};
    struct Case {
        std::int16_t Error;
        bool ServiceOk;
        bool Repeated;
    };
    std::vector<Case> cases;
    // Four cases for each number: repeated while ServiceOk is false, not repeated while it is
    // true, and not repeated for either neighbour. 10330, for example, adds 10329 and 10331. This
    // relies on no two numbers in the list being adjacent.
    for (const std::int16_t error : mayClear) {
        cases.push_back({error, false, true});
        cases.push_back({error, true, false});
        cases.push_back({static_cast<std::int16_t>(error - 1), false, false});
        cases.push_back({static_cast<std::int16_t>(error + 1), false, false});
    }
    for (const std::int16_t error : others) cases.push_back({error, false, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "error " << c.Error << (c.ServiceOk ? ", ServiceOk" : ""));
        // Each repeated case raises the count by one and the message appears only at the first
        // retry, so without this reset the second repeated case would find a count of 2 and an
        // empty console.
        RetryCount = 0;
        host.Sleeps.clear();
        host.Console.clear();
        service::Status = {c.ServiceOk, c.Error, false};
        // True means that the loop is over, false that the lock call is to be made again. The
        // check does the waiting, counting and reporting itself before it answers false.
        EXPECT_EQ(LockRetryCheck("PLAYERS.QZT"), !c.Repeated);
        EXPECT_EQ(host.Sleeps.size(), c.Repeated ? 1U : 0U);
        EXPECT_EQ(RetryCount, c.Repeated ? 1 : 0);
        EXPECT_EQ(host.Console, c.Repeated ? "PLAYERS.QZT: access denied, retrying for up to 50 seconds\n" : "");
    }
}

TEST_F(RecordAccessTest, AnUnlockedReadMakesNoLockCallAndEveryWriteOneUnlock) {
    dir.WriteFile("PLAYERS.QZT", {1, 2, 3, 4});
    OpenRecordFile(file, "PLAYERS.QZT", 4);
    service::Status = {true, 1234, true};  // a lock or unlock call would replace this
    ReadRecord(file, 0, record, false);
    EXPECT_EQ(service::Status.ServiceError, 1234);
    EXPECT_TRUE(service::Status.DriveNotReadyFlag);

    // Record 2 starts at offset 8 of a file four bytes long, so bytes 4 to 7 become a gap that
    // reads as zeros in the final comparison.
    WriteRecord(file, 2, record);
    EXPECT_FALSE(service::Status.ServiceOk);
    // The unlock's failure is not one that may clear, so the write finishes without a wait.
    EXPECT_EQ(service::Status.ServiceError, service::ErrorServiceNotActive);
    EXPECT_FALSE(service::Status.DriveNotReadyFlag);
    EXPECT_TRUE(host.Sleeps.empty());

    service::Status = {true, 1234, true};
    // The last argument asks for the lock; the replaced 1234 is the trace of that call.
    ReadRecord(file, 2, record, true);
    EXPECT_EQ(service::Status.ServiceError, service::ErrorServiceNotActive);
    EXPECT_TRUE(host.Sleeps.empty());
    CloseRecordFile(file);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), (std::vector<unsigned char>{1, 2, 3, 4, 0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST_F(RecordAccessTest, OpenCreatesAMissingFileAndLeavesAnExistingOneAlone) {
    OpenRecordFile(file, "PLAYERS.BAK", 4);
    EXPECT_EQ(platform::FileOpenMode, platform::OpenModeSharedReadWrite);
    CloseRecordFile(file);
    EXPECT_TRUE(dir.ReadFile("PLAYERS.BAK").empty());

    // Three bytes are less than one record of four: opening neither rejects, pads nor cuts such a
    // file.
    dir.WriteFile("PLAYERS.QZT", {9, 8, 7});
    OpenRecordFile(file, "PLAYERS.QZT", 4);
    CloseRecordFile(file);
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), (std::vector<unsigned char>{9, 8, 7}));
    // The name can still be read from the file variable after the close.
    EXPECT_EQ(FileNameOf(file).View(), "PLAYERS.QZT");
}

TEST_F(RecordAccessTest, AFailedCreationIsARunTimeErrorStop) {
    // The same errno that is retried when an existing file is opened; for a creation it ends the
    // program, with the DOS number 5 as the exit status.
    host.CreateErrno = EACCES;
    EXPECT_EQ(ExitStatusOf([&] { OpenRecordFile(file, "PLAYERS.BAK", 4); }), 5);
    EXPECT_EQ(host.Console, "Runtime error 5 at PLAYERS.BAK.\r\n");
    EXPECT_EQ(host.OpenAttempts, 0) << "a failed creation is not retried";
}

TEST_F(RecordAccessTest, AFileThatIsADirectoryCannotBeCreated) {
    // The name is taken, so the creation, which never replaces an entry, fails: 80, file exists.
    ::mkdir("PLAYERS.BAK", 0755);
    EXPECT_EQ(ExitStatusOf([&] { OpenRecordFile(file, "PLAYERS.BAK", 4); }), 80);
    EXPECT_EQ(host.Console, "Runtime error 80 at PLAYERS.BAK.\r\n");
}

TEST_F(RecordAccessTest, FileExistsForFilesOnlyHiddenAndReadOnlyIncluded) {
    ::mkdir("ADIR", 0755);
    dir.WriteFile(".hidden", {1});
    dir.WriteFile("READONLY", {1});
    ::chmod("READONLY", 0444);
    // Stored in lower case and asked for in upper case below: the lookup ignores case.
    dir.WriteFile("players.qzt", {1});
    const struct {
        const char* Name;
        bool Exists;
    } cases[] = {{"ADIR", false}, {".hidden", true}, {"READONLY", true}, {"PLAYERS.QZT", true}, {"NOPE", false}};
    for (const auto& c : cases) EXPECT_EQ(FileExists(c.Name), c.Exists) << c.Name;
}

// A file that must be there: the open answers, and only when it fails is
// the name looked at. What is not a regular file is refused at once, also
// the directory that an open finds access denied, and a denied open of a
// regular file is retried as ever.
TEST_F(RecordAccessTest, OpeningAFileThatMustBeThereRefusesAnythingButARegularFileWithoutRetries) {
    ::mkdir("ADIR", 0755);
    ASSERT_EQ(::mkfifo("APIPE", 0666), 0);
    dir.WriteFile("TARGET", {1, 2, 3, 4});
    // The link is refused although its target is a regular file with a whole record.
    ASSERT_EQ(::symlink("TARGET", "ALINK"), 0);
    dir.WriteFile("players.qzt", {1, 2, 3, 4});
    const struct {
        const char* Name;
        int DeniedOpens;
        bool Opens;
        std::size_t Waits;
    } cases[] = {
        {"MISSING", 0, false, 0}, {"ADIR", 0, false, 0},       {"APIPE", 0, false, 0},
        {"ALINK", 0, false, 0},   {"PLAYERS.QZT", 0, true, 0}, {"PLAYERS.QZT", 2, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // OpenAttempts runs on through the cases, so the limit is set relative to it: after 5
        // attempts, a case with 2 denials sets 7, and attempts 6 and 7 are refused.
        host.DeniedOpens = host.OpenAttempts + c.DeniedOpens;
        host.Sleeps.clear();
        host.Console.clear();
        EXPECT_EQ(OpenExistingRecordFile(file, c.Name, 4), c.Opens);
        EXPECT_EQ(file.IsOpen, c.Opens);
        EXPECT_EQ(host.Sleeps.size(), c.Waits);
        EXPECT_EQ(RetryCount, 0);
        EXPECT_EQ(host.Console, c.Waits == 0 ? "" : "PLAYERS.QZT: access denied, retrying for up to 50 seconds\n");
        if (c.Opens) {
            struct stat named {};
            ASSERT_EQ(::stat("players.qzt", &named), 0);
            // The same inode shows that the upper-case name opened the lower-case file on disk.
            EXPECT_EQ(file.Opened.Inode, static_cast<std::uint64_t>(named.st_ino));
            CloseRecordFile(file);
        }
    }
}

// The values reach from the lowest 16-bit number to the highest 32-bit one.
TEST(CodeText, IsDecimalWithASignAndNoPadding) {
    const struct {
        std::int32_t Code;
        const char* Text;
    } cases[] = {{10335, "10335"}, {-1, "-1"}, {0, "0"}, {-32768, "-32768"}, {2147483647, "2147483647"}};
    for (const auto& c : cases) EXPECT_EQ(CodeText(c.Code).View(), c.Text);
}

TEST(FatalError, ClearsTheScreenWritesOneLineCutAt255AndExitsWithOne) {
    TestHost host;
    // A terminal makes the report clear the screen first; without one, as in the next test, the
    // console holds the line alone.
    host.Terminal = true;
    ScopedHost scoped(host);
    const std::string longMessage(300, 'x');
    int status = -1;
    try {
        FatalError(longMessage, 100);
    } catch (const ProgramExit& e) {
        status = e.Status;
    }
    EXPECT_EQ(status, FatalErrorStatus);
    // The last move to the top left corner ends the clearing. The sequence is 6 characters long,
    // so the report starts 6 further on.
    const std::size_t home = host.Console.rfind("\x1b[1;1H");
    ASSERT_NE(home, std::string::npos);
    EXPECT_NE(host.Console.find("\x1b[25;1H\x1b[80X"), std::string::npos);
    const std::string line = host.Console.substr(home + 6);
    // The prefix takes 14 of the 255 characters, which leaves 241 of the 300 x's. The code text is
    // cut off with the rest, and the line end is added after the cut.
    EXPECT_EQ(line, "Fatal Error - " + std::string(255 - 14, 'x') + "\r\n");
}

// At namespace scope because the exit procedure is a plain function without arguments and can
// reach no local variable.
int fileServiceExits = 0;
void CountExit() { ++fileServiceExits; }

TEST(FatalError, RunsTheExitChain) {
    TestHost host;
    ScopedHost scoped(host);
    fileServiceExits = 0;
    // Installed after ScopedHost and run by the program's end, before ProgramExit reaches the
    // catch below.
    platform::ExitChainHead = &CountExit;
    try {
        FatalError("Error reading file PLAYERS.QZT", 100);
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(fileServiceExits, 1);
    EXPECT_EQ(host.Console, "Fatal Error - Error reading file PLAYERS.QZT Code - 100\r\n");
}

}  // namespace
