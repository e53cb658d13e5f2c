// The Windows backend: its error table, its PATH rules, and the sharing of
// files with other holders, as DOS programs on a network saw it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "platform/host.h"
#include "platform/process.h"
#include "recfile/record_access.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using namespace platform;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

TEST(Win32Errors, MapOntoTheirDosNumbers) {
    struct Case {
        DWORD Error;
        IoKind Kind;
        IoResultCode Code;
        bool Critical;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, IoKind::Other, IoFileNotFound, false},
        {ERROR_PATH_NOT_FOUND, IoKind::Other, IoPathNotFound, false},
        {ERROR_TOO_MANY_OPEN_FILES, IoKind::Other, IoTooManyOpenFiles, false},
        {ERROR_ACCESS_DENIED, IoKind::Other, IoAccessDenied, false},
        // Another process holds the file in a way that forbids the access: retried as denied.
        {ERROR_SHARING_VIOLATION, IoKind::Other, IoAccessDenied, false},
        {ERROR_LOCK_VIOLATION, IoKind::Other, IoAccessDenied, false},
        {ERROR_INVALID_HANDLE, IoKind::Other, IoInvalidHandle, false},
        {ERROR_FILE_EXISTS, IoKind::Other, IoFileExists, false},
        {ERROR_ALREADY_EXISTS, IoKind::Other, IoFileExists, false},
        {ERROR_DISK_FULL, IoKind::Write, IoShortWrite, false},
        {ERROR_DISK_FULL, IoKind::Other, IoGeneralError, false},
        {ERROR_HANDLE_DISK_FULL, IoKind::Write, IoShortWrite, false},
        {ERROR_WRITE_PROTECT, IoKind::Other, CriticalWriteProtect, true},
        {ERROR_NOT_READY, IoKind::Other, CriticalDriveNotReady, true},
        {ERROR_GEN_FAILURE, IoKind::Other, CriticalGeneralFailure, true},
        {ERROR_INVALID_PARAMETER, IoKind::Other, IoGeneralError, false},
    };
    for (const Case& c : cases) {
        const MappedError mapped = DosErrorOf(static_cast<HostErrorCode>(c.Error), c.Kind);
        EXPECT_EQ(mapped.Code, c.Code) << "Win32 error " << c.Error;
        EXPECT_EQ(mapped.Critical, c.Critical) << "Win32 error " << c.Error;
    }
    for (const HostFailure failure : {HostFailure::NotFound, HostFailure::Exists, HostFailure::AccessDenied,
                                      HostFailure::DiskFull, HostFailure::DeviceError, HostFailure::NoHardLinks}) {
        EXPECT_EQ(ErrorMeaning(ErrorOf(failure)), failure) << static_cast<int>(failure);
    }
}

TEST(WindowsPath, OnlyAbsoluteEntriesAreSearched) {
    struct Case {
        std::string List;
        std::vector<std::string> Tried;
    };
    const Case cases[] = {
        {"C:\\DOS;D:\\BIN\\", {"C:\\DOS\\command.com", "D:\\BIN\\command.com"}},
        {"\\\\server\\share\\bin;Z:/tmp", {"\\\\server\\share\\bin\\command.com", "Z:/tmp\\command.com"}},
        // The current drive's directory, a drive-relative one, a rooted one and relative ones: skipped.
        {"C:;C:dir;\\dir;dir;.;;..\\x", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        HostPathText found;
        const bool result = SearchDirectoryList(
            "command.com", c.List, HostPathRules(),
            [&](std::string_view candidate) {
                tried.emplace_back(candidate);
                return false;
            },
            found);
        EXPECT_FALSE(result);
        EXPECT_EQ(tried, c.Tried) << c.List;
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
