// The Windows backend: its error table, its PATH rules, and the sharing of
// files with other holders, as DOS programs on a network saw it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_files.h"
#include "host/host.h"
#include "dos/process.h"
#include "recfile/record_access.h"
#include "fault_host_outcomes.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using namespace platform;
using testing_support::FailedCall;
using testing_support::InjectedFailure;
using testing_support::ProgramExit;
using testing_support::RealFailure;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

// Fails every open, read or write with a chosen Win32 error.
class FailingHost : public TestHost {
public:
    int OpenError = 0;
    int ReadError = 0;
    int WriteError = 0;
    HostFile OpenFile(const char* path, const OpenRequest& request, FileInfo& info) override {
        if (OpenError != 0) return FailingWith(OpenError, NoFile);
        return TestHost::OpenFile(path, request, info);
    }
    long long ReadAt(HostFile file, void* buffer, std::size_t count, std::int64_t offset) override {
        if (ReadError != 0) return FailingWith(ReadError, -1LL);
        return TestHost::ReadAt(file, buffer, count, offset);
    }
    long long WriteAt(HostFile file, const void* buffer, std::size_t count, std::int64_t offset) override {
        if (WriteError != 0) return FailingWith(WriteError, -1LL);
        return TestHost::WriteAt(file, buffer, count, offset);
    }
};

FailingHost* failing = nullptr;

void FailFromNowOn(FailedCall call, int error) {
    switch (call) {
        case FailedCall::Open: failing->OpenError = error; break;
        case FailedCall::Read: failing->ReadError = error; break;
        case FailedCall::Write: failing->WriteError = error; break;
    }
}

// What each Win32 error becomes, in the numbering that record operations
// report: DOS's error numbers (2 file not found, 3 path not found, 4 too
// many open files, 5 access denied, 6 invalid handle, 80 file exists, 31
// for any other failure), 101 for a write that could not store the whole
// record, and 150 plus DOS's critical-error code for a device error (0
// write-protected, 2 drive not ready, 4 data error, 6 seek error, 8 sector
// not found, 10 write fault, 11 read fault, 12 general failure).
TEST(Win32Errors, GiveTheirDosNumbersWhereTheyAreMet) {
    using enum FailedCall;
    const InjectedFailure rows[] = {
        {Open, ERROR_FILE_NOT_FOUND, 2},
        {Open, ERROR_PATH_NOT_FOUND, 3},
        {Open, ERROR_INVALID_NAME, 3},
        {Open, ERROR_FILENAME_EXCED_RANGE, 3},
        {Open, ERROR_BAD_PATHNAME, 3},
        {Open, ERROR_DIRECTORY, 3},
        {Open, ERROR_TOO_MANY_OPEN_FILES, 4},
        {Open, ERROR_ACCESS_DENIED, 5},
        {Open, ERROR_SHARING_VIOLATION, 5},
        {Open, ERROR_LOCK_VIOLATION, 5},
        {Open, ERROR_FILE_EXISTS, 80},
        {Open, ERROR_ALREADY_EXISTS, 80},
        {Open, ERROR_DISK_FULL, 31},
        {Open, ERROR_INVALID_PARAMETER, 31},
        {Open, ERROR_WRITE_PROTECT, 150},
        {Open, ERROR_NOT_READY, 152},
        {Read, ERROR_INVALID_HANDLE, 6},
        {Read, ERROR_LOCK_VIOLATION, 5},
        {Read, ERROR_HANDLE_DISK_FULL, 31},
        {Read, ERROR_BROKEN_PIPE, 31},
        {Read, ERROR_NO_DATA, 31},
        {Read, ERROR_CRC, 154},
        {Read, ERROR_SEEK, 156},
        {Read, ERROR_SECTOR_NOT_FOUND, 158},
        {Read, ERROR_READ_FAULT, 161},
        {Read, ERROR_WRITE_FAULT, 160},
        {Read, ERROR_GEN_FAILURE, 162},
        {Write, ERROR_DISK_FULL, 101},
        {Write, ERROR_HANDLE_DISK_FULL, 101},
        {Write, ERROR_BROKEN_PIPE, 101},
        {Write, ERROR_NO_DATA, 101},
        {Write, ERROR_WRITE_PROTECT, 150},
        {Write, ERROR_WRITE_FAULT, 160},
        {Write, ERROR_READ_FAULT, 161},
        {Write, ERROR_CRC, 154},
        {Write, ERROR_INVALID_HANDLE, 6},
    };
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4});
    FailingHost host;
    ScopedHost scoped(host);
    failing = &host;
    testing_support::ExpectInjectedFailures(rows, "DATA.BIN", 4, &FailFromNowOn);
    failing = nullptr;
    EXPECT_EQ(dir.ReadFile("DATA.BIN"), (std::vector<unsigned char>{1, 2, 3, 4})) << "no failed write stored anything";
}

// The same numbers from failures the backend meets for real.
TEST(Win32Errors, RealFailuresGiveTheirDosNumbers) {
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4});
    const RealFailure rows[] = {
        {"MISSING.BIN", false, 2},
        // Not there under that path: the name is looked up once more, and not found.
        {"NODIR\\DATA.BIN", false, 2},
        {"A?B.BIN", false, 3},
        {"A<B.BIN", false, 3},
        {"DATA.BIN", true, 80},
    };
    testing_support::ExpectRealFailures(rows, 4);
}

// What the platform's own logic asks of an error: the failure that a test
// leaves is the failure it means.
TEST(Win32Errors, MeanTheFailuresTheyAreLeftFor) {
    for (const HostFailure failure : {HostFailure::NotFound, HostFailure::Exists, HostFailure::AccessDenied,
                                      HostFailure::DiskFull, HostFailure::DeviceError, HostFailure::NoHardLinks}) {
        EXPECT_EQ(ErrorMeaning(ErrorOf(failure)), failure) << static_cast<int>(failure);
    }
}

// A handle on the file that lets others do nothing with it meanwhile.
HANDLE HoldWithoutSharing(const std::filesystem::path& file) {
    return CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

TEST(WindowsSharing, OpensInTheSharedModeAndSeeAHolderThatForbidsItAsAccessDenied) {
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.BAK", {1, 2, 3, 4});
    RecordFile first{};
    RecordFile second{};
    FileOpenMode = OpenModeSharedReadWrite;
    AssignFile(first, "PLAYERS.BAK");
    AssignFile(second, "players.bak");  // names are matched without regard to case
    ASSERT_EQ(OpenFile(first, 4), IoOk);
    // Read and write, others may read and write: a second such open is let in.
    EXPECT_EQ(OpenFile(second, 4), IoOk);
    EXPECT_EQ(CloseFile(second), IoOk);
    EXPECT_EQ(CloseFile(first), IoOk);

    const HANDLE holder = HoldWithoutSharing(dir.Path() / "PLAYERS.BAK");
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenFile(first, 4), IoAccessDenied);
    CloseHandle(holder);
    EXPECT_EQ(OpenFile(first, 4), IoOk);
    EXPECT_EQ(CloseFile(first), IoOk);
}

// Lets the holder go after the given number of back-off waits.
class ReleasingHost : public TestHost {
public:
    HANDLE Holder = INVALID_HANDLE_VALUE;
    std::size_t ReleaseAfter = 0;
    void SleepMilliseconds(unsigned ms) override {
        TestHost::SleepMilliseconds(ms);
        if (Sleeps.size() == ReleaseAfter && Holder != INVALID_HANDLE_VALUE) {
            CloseHandle(Holder);
            Holder = INVALID_HANDLE_VALUE;
        }
    }
};

TEST(WindowsSharing, AFileHeldByAnotherIsRetriedAfterABackOffUntilItIsFree) {
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("PLAYERS.BAK", {1, 2, 3, 4});
    for (const std::size_t waits : {std::size_t{3}, std::size_t{60}}) {
        ReleasingHost host;
        ScopedHost scoped(host);
        host.Holder = HoldWithoutSharing(dir.Path() / "PLAYERS.BAK");
        ASSERT_NE(host.Holder, INVALID_HANDLE_VALUE);
        host.ReleaseAfter = waits;
        RecordFile file{};
        int status = -1;
        try {
            recfile::OpenRecordFile(file, "PLAYERS.BAK", 4);
            recfile::CloseRecordFile(file);
            status = 0;
        } catch (const ProgramExit& e) {
            status = e.Status;
        }
        if (waits == 3) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(host.Sleeps.size(), 3u);
        } else {
            // Held past the 50 retries: the fatal line, and the file is left alone.
            EXPECT_EQ(status, recfile::FatalErrorStatus);
            EXPECT_EQ(host.Sleeps.size(), 50u);
            EXPECT_NE(host.Console.find("Fatal Error - Unable to lock file PLAYERS.BAK"), std::string::npos)
                << host.Console;
            CloseHandle(host.Holder);
        }
        for (const unsigned ms : host.Sleeps) {
            EXPECT_GE(ms, 500u);
            EXPECT_LE(ms, 999u);
        }
    }
    EXPECT_EQ(dir.ReadFile("PLAYERS.BAK"), (std::vector<unsigned char>{1, 2, 3, 4}));
}

// A file that must be there: a directory of its name is access denied to
// the open, and is refused at once rather than retried; a regular file held
// by another is retried as ever, and is the same file a fetched open sees.
TEST(WindowsSharing, AFileThatMustBeThereIsRefusedAtOnceWhenADirectoryHasItsName) {
    ScratchDir dir;
    dir.Enter();
    ASSERT_TRUE(CreateDirectoryA("PLAYERS.BAK", nullptr));
    dir.WriteFile("PLAYERS.QZT", {1, 2, 3, 4});
    ReleasingHost host;
    ScopedHost scoped(host);
    RecordFile file{};
    for (const char* name : {"PLAYERS.BAK", "MISSING.BAK"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(recfile::OpenExistingRecordFile(file, name, 4));
        EXPECT_FALSE(file.IsOpen);
        EXPECT_TRUE(host.Sleeps.empty());
        EXPECT_EQ(host.Console, "");
    }

    FileOpenMode = OpenModeSharedReadWrite;
    AssignFile(file, "PLAYERS.QZT");
    ASSERT_EQ(OpenFile(file, 4), IoOk);
    const FileInfo fetched = file.Opened;
    ASSERT_EQ(CloseFile(file), IoOk);
    host.Holder = HoldWithoutSharing(dir.Path() / "PLAYERS.QZT");
    ASSERT_NE(host.Holder, INVALID_HANDLE_VALUE);
    host.ReleaseAfter = 2;
    ASSERT_TRUE(recfile::OpenExistingRecordFile(file, "PLAYERS.QZT", 4));
    EXPECT_EQ(host.Sleeps.size(), 2u);
    EXPECT_TRUE(SameFile(file.Opened, fetched));
    EXPECT_EQ(file.Opened.Kind, FileKind::Regular);
    recfile::CloseRecordFile(file);
}

TEST(WindowsDirectoryLock, IsTakenOnceAndGoesWithItsHolder) {
    ScratchDir dir;
    EXPECT_EQ(Host().LockDirectory(dir.Path().string().c_str()), DirectoryLock::Taken);
    EXPECT_EQ(Host().LockDirectory(dir.Path().string().c_str()), DirectoryLock::HeldByAnother);
}

}  // namespace
