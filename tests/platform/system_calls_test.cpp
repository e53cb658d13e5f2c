// The POSIX backend below the host interface: its system calls replaced in
// the backend's table, so that interrupted calls, short transfers, the
// rename without its flag and a failing directory sync happen on purpose.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_host_calls.h"
#include "fault_host_outcomes.h"
#include "dos/console.h"
#include "dos/dos_files.h"
#include "host/host.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using namespace platform;
using posix::Calls;
using posix::RealSystemCalls;
using posix::SystemCalls;
using testing_support::CallsMade;
using testing_support::CountCalls;
using testing_support::FailCalls;
using testing_support::FailedCall;
using testing_support::InjectedFailure;
using testing_support::RealFailure;
using testing_support::ScopedHost;
using testing_support::ScopedSystemCalls;
using testing_support::ScratchDir;
using testing_support::TestHost;

constexpr long Forever = 1L << 40;

using Bytes = std::vector<unsigned char>;

class SystemCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Enter();
        dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8});
        AssignFile(file, "DATA.BIN");
    }
    ScratchDir dir;
    TestHost host;
    ScopedHost scoped{host};
    ScopedSystemCalls calls;
    RecordFile file{};
    unsigned char buffer[8] = {};
};

// The record operations over the calls that the backend repeats on EINTR,
// each call interrupted three times in a row: the operation succeeds as if
// nothing had happened, the call made a fourth time.
TEST_F(SystemCallTest, AnInterruptedOpenReadOrWriteIsRepeated) {
    struct Case {
        const char* Call;
        void (*Interrupt)();
        long (*Made)();
        long MadeUninterrupted;
    };
    const Case cases[] = {
        {"open", [] { FailCalls<&SystemCalls::Open>(1, 3, EINTR); }, &CallsMade<&SystemCalls::Open>, 1},
        {"pread", [] { FailCalls<&SystemCalls::Pread>(1, 3, EINTR); }, &CallsMade<&SystemCalls::Pread>, 1},
        {"pwrite", [] { FailCalls<&SystemCalls::Pwrite>(1, 3, EINTR); }, &CallsMade<&SystemCalls::Pwrite>, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8});
        c.Interrupt();
        ASSERT_EQ(OpenFile(file, 8), IoOk);
        ASSERT_EQ(ReadBlock(file, buffer), IoOk);
        EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        std::fill(buffer, buffer + 8, 9);
        EXPECT_EQ(WriteBlock(file, buffer), IoOk);
        EXPECT_EQ(CloseFile(file), IoOk);
        EXPECT_EQ(dir.ReadFile("DATA.BIN"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9}));
        EXPECT_EQ(c.Made(), 3 + c.MadeUninterrupted);
        Calls = RealSystemCalls();
    }
}

// A close that EINTR interrupts has closed the descriptor all the same.
TEST_F(SystemCallTest, AnInterruptedCloseIsNoFailure) {
    ASSERT_EQ(OpenFile(file, 8), IoOk);
    const int fd = static_cast<int>(file.Host);
    Calls.Close = [](int descriptor) {
        (void)RealSystemCalls().Close(descriptor);
        errno = EINTR;
        return -1;
    };
    EXPECT_EQ(CloseFile(file), IoOk);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
}

// The console's stream writes, without the real write: what reached it.
std::string streamed;
int streamInterruptions = 0;
ssize_t InterruptedThenKept(int, const void* bytes, size_t count) {
    if (streamInterruptions > 0) {
        --streamInterruptions;
        errno = EINTR;
        return -1;
    }
    streamed.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
}

TEST_F(SystemCallTest, AnInterruptedStreamWriteIsRepeated) {
    HostSystem backend;
    streamed.clear();
    streamInterruptions = 3;
    Calls.Write = &InterruptedThenKept;
    EXPECT_EQ(backend.WriteStream(Stream::Output, "line\n", 5), 5);
    EXPECT_EQ(streamed, "line\n");
    EXPECT_EQ(streamInterruptions, 0);
}

TEST_F(SystemCallTest, AnInterruptedWaitForAChildIsRepeated) {
    HostSystem backend;
    FailCalls<&SystemCalls::Waitpid>(1, 3, EINTR);
    ChildEnd end;
    ASSERT_TRUE(backend.RunProgram("/bin/false", "", end));
    EXPECT_TRUE(end.Normal);
    EXPECT_EQ(end.Code, 1);
    EXPECT_EQ(CallsMade<&SystemCalls::Waitpid>(), 4);
}

// Reads and writes that come up short are continued where they stopped
// until the record is whole; one that moves nothing ends the record as a
// short read (100) or a short write (101).
ssize_t ThreeBytesRead(int fd, void* bytes, size_t count, off_t offset) {
    return RealSystemCalls().Pread(fd, bytes, std::min<size_t>(count, 3), offset);
}
ssize_t ThreeBytesWritten(int fd, const void* bytes, size_t count, off_t offset) {
    return RealSystemCalls().Pwrite(fd, bytes, std::min<size_t>(count, 3), offset);
}

TEST_F(SystemCallTest, ShortTransfersAreContinuedUntilTheRecordIsWhole) {
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Calls.Pread = &ThreeBytesRead;
    Calls.Pwrite = &ThreeBytesWritten;
    ASSERT_EQ(OpenFile(file, 8), IoOk);
    ASSERT_EQ(SeekRecord(file, 1), IoOk);
    ASSERT_EQ(ReadBlock(file, buffer), IoOk);
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{9, 10, 11, 12, 13, 14, 15, 16}));
    ASSERT_EQ(SeekRecord(file, 0), IoOk);
    ASSERT_EQ(WriteBlock(file, buffer), IoOk);
    EXPECT_EQ(CloseFile(file), IoOk);
    EXPECT_EQ(dir.ReadFile("DATA.BIN"), (Bytes{9, 10, 11, 12, 13, 14, 15, 16, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(SystemCallTest, ATransferThatMovesNothingIsAShortRecord) {
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    Calls.Pread = &ThreeBytesRead;
    ASSERT_EQ(OpenFile(file, 8), IoOk);
    ASSERT_EQ(SeekRecord(file, 1), IoOk);
    EXPECT_EQ(ReadBlock(file, buffer), IoShortRead) << "three bytes, then the end of the file";
    Calls.Pwrite = [](int, const void*, size_t, off_t) -> ssize_t { return 0; };
    ASSERT_EQ(SeekRecord(file, 0), IoOk);
    EXPECT_EQ(WriteBlock(file, buffer), IoShortWrite);
    EXPECT_EQ(CloseFile(file), IoOk);
}

// Where renameat2 does not take RENAME_NOREPLACE (EINVAL from the file
// system, ENOSYS from the kernel), a new link and the removal of the old
// name stand in: a taken name is never replaced there either.
TEST_F(SystemCallTest, ARenameWithoutTheNoReplaceFlagFallsBackOnANewLink) {
    const struct {
        int Refusal;
        bool TargetTaken;
        bool Renamed;
        HostFailure Meaning;
    } cases[] = {
        {EINVAL, false, true, HostFailure::Other},   {ENOSYS, false, true, HostFailure::Other},
        {EINVAL, true, false, HostFailure::Exists},  {ENOSYS, true, false, HostFailure::Exists},
        {EACCES, false, false, HostFailure::AccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "renameat2 errno " << c.Refusal << (c.TargetTaken ? ", taken" : ""));
        dir.WriteFile("OLD.BIN", {1, 2});
        ::unlink("NEW.BIN");
        if (c.TargetTaken) dir.WriteFile("NEW.BIN", {3});
        FailCalls<&SystemCalls::Renameat2>(1, Forever, c.Refusal);
        CountCalls<&SystemCalls::Link>();
        EXPECT_EQ(Host().RenameNoReplace("OLD.BIN", "NEW.BIN"), c.Renamed);
        if (c.Renamed) {
            EXPECT_FALSE(dir.Exists("OLD.BIN"));
            EXPECT_EQ(dir.ReadFile("NEW.BIN"), (Bytes{1, 2}));
        } else {
            EXPECT_EQ(ErrorMeaning(Host().LastError()), c.Meaning);
            EXPECT_EQ(dir.ReadFile("OLD.BIN"), (Bytes{1, 2}));
            EXPECT_EQ(dir.Exists("NEW.BIN"), c.TargetTaken);
            if (c.TargetTaken) {
                EXPECT_EQ(dir.ReadFile("NEW.BIN"), (Bytes{3}));
            }
        }
        EXPECT_EQ(CallsMade<&SystemCalls::Link>(), c.Refusal == EACCES ? 0 : 1);
    }
}

// Without the flag and without hard links (as on an SMB share: EINVAL, then
// EPERM, ENOTSUP or ENOSYS for the link), the rename is a plain one once the
// new name is seen to be free; a taken name is still refused, untouched.
TEST_F(SystemCallTest, ARenameWithNeitherTheFlagNorLinksIsAPlainRenameToAFreeName) {
    for (const int linkRefusal : {EPERM, ENOTSUP, ENOSYS}) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "link errno " << linkRefusal << (taken ? ", taken" : ""));
            dir.WriteFile("OLD.BIN", {1, 2});
            ::unlink("NEW.BIN");
            if (taken) dir.WriteFile("NEW.BIN", {3});
            // The flag refused, a plain rename made.
            Calls.Renameat2 = [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
                if (flags != 0) {
                    errno = EINVAL;
                    return -1;
                }
                return ::renameat2(fromDir, from, toDir, to, flags);
            };
            FailCalls<&SystemCalls::Link>(1, Forever, linkRefusal);
            EXPECT_EQ(Host().RenameNoReplace("OLD.BIN", "NEW.BIN"), !taken);
            if (taken) {
                EXPECT_EQ(ErrorMeaning(Host().LastError()), HostFailure::Exists);
                EXPECT_EQ(dir.ReadFile("OLD.BIN"), (Bytes{1, 2}));
                EXPECT_EQ(dir.ReadFile("NEW.BIN"), (Bytes{3}));
            } else {
                EXPECT_FALSE(dir.Exists("OLD.BIN"));
                EXPECT_EQ(dir.ReadFile("NEW.BIN"), (Bytes{1, 2}));
            }
        }
    }
}

// A file system of no blocks at all (as smbnetfs answers) tells no room:
// FreeBytes fails rather than answer 0 free.
TEST_F(SystemCallTest, AFileSystemOfNoBlocksTellsNoRoom) {
    std::uint64_t bytes = 7;
    ASSERT_TRUE(Host().FreeBytes(".", bytes));
    Calls.Statvfs = [](const char*, struct statvfs* info) {
        *info = {};
        info->f_frsize = 4096;
        return 0;
    };
    EXPECT_FALSE(Host().FreeBytes(".", bytes));
    Calls.Statvfs = [](const char*, struct statvfs* info) {
        *info = {};
        info->f_frsize = 4096;
        info->f_blocks = 100;
        return 0;
    };
    ASSERT_TRUE(Host().FreeBytes(".", bytes));
    EXPECT_EQ(bytes, 0u) << "a full disk of known size has no room";
}

// The file system's type tells what a share does: SMB (the kernel's
// clients) keeps an open file's name; FUSE may renumber files; a local
// disk neither, and nor does a directory statfs cannot reach.
TEST_F(SystemCallTest, TheFileSystemTypeTellsWhatTheShareDoes) {
    static long type = 0;
    Calls.Statfs = [](const char*, struct statfs* info) {
        *info = {};
        info->f_type = type;
        return 0;
    };
    const struct {
        long Type;
        bool KeepsNames;
        bool Renumbers;
    } cases[] = {
        {0xEF53, false, false},                          // ext4
        {0x01021994, false, false},                      // tmpfs
        {static_cast<long>(0xFF534D42), true, false},    // cifs
        {static_cast<long>(0xFE534D42), true, false},    // smb2
        {0x517B, true, false},                           // smbfs
        {0x65735546, false, true},                       // a FUSE file system that is not in mountinfo as SMB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.Type);
        type = c.Type;
        const FileSystemTraits traits = Host().DescribeFileSystem(".");
        EXPECT_EQ(traits.OpenFilesKeepTheirNames, c.KeepsNames);
        EXPECT_EQ(traits.NumbersMayChange, c.Renumbers);
    }
    FailCalls<&SystemCalls::Statfs>(1, Forever, EIO);
    const FileSystemTraits unknown = Host().DescribeFileSystem(".");
    EXPECT_FALSE(unknown.OpenFilesKeepTheirNames);
    EXPECT_FALSE(unknown.NumbersMayChange);
}

TEST_F(SystemCallTest, AFallbackRenameThatCannotRemoveTheOldNameTakesTheNewOneBack) {
    dir.WriteFile("OLD.BIN", {1, 2});
    FailCalls<&SystemCalls::Renameat2>(1, Forever, EINVAL);
    FailCalls<&SystemCalls::Unlink>(1, 1, EACCES);
    EXPECT_FALSE(Host().RenameNoReplace("OLD.BIN", "NEW.BIN"));
    EXPECT_EQ(Host().LastError(), EACCES);
    EXPECT_EQ(dir.ReadFile("OLD.BIN"), (Bytes{1, 2}));
    EXPECT_FALSE(dir.Exists("NEW.BIN"));
}

// A directory sync that fails is reported with its error, except where the
// file system has no directory sync at all (EINVAL); the directory's
// descriptor is closed either way.
TEST_F(SystemCallTest, AFailingDirectorySyncIsReported) {
    const struct {
        int OpenError;
        int SyncError;
        bool Synced;
    } cases[] = {{0, 0, true}, {0, EIO, false}, {0, ENOSPC, false}, {0, EINVAL, true}, {EACCES, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "open errno " << c.OpenError << ", fsync errno " << c.SyncError);
        FailCalls<&SystemCalls::Open>(c.OpenError != 0 ? 1 : 0, 1, c.OpenError);
        FailCalls<&SystemCalls::Fsync>(c.SyncError != 0 ? 1 : 0, 1, c.SyncError);
        CountCalls<&SystemCalls::Close>();
        EXPECT_EQ(Host().FlushDirectory("."), c.Synced);
        if (!c.Synced) {
            EXPECT_EQ(Host().LastError(), c.OpenError != 0 ? c.OpenError : c.SyncError);
        }
        EXPECT_EQ(CallsMade<&SystemCalls::Fsync>(), c.OpenError != 0 ? 0 : 1);
        EXPECT_EQ(CallsMade<&SystemCalls::Close>(), CallsMade<&SystemCalls::Fsync>());
    }
}

// Where statx is refused, fstat describes what the open found.
TEST_F(SystemCallTest, AnOpenWhoseStatxIsRefusedIsDescribedByFstat) {
    FailCalls<&SystemCalls::Statx>(1, Forever, ENOSYS);
    CountCalls<&SystemCalls::Fstat>();
    ASSERT_EQ(OpenFile(file, 8, OpenedInfo::Cached), IoOk);
    EXPECT_EQ(file.Opened.Size, 8);
    EXPECT_EQ(file.Opened.Kind, FileKind::Regular);
    EXPECT_EQ(CallsMade<&SystemCalls::Fstat>(), 1);
    EXPECT_EQ(CloseFile(file), IoOk);
}

// A standard stream found closed is opened on the null device, and the
// caller hears whether it was standard output. The streams of the test
// itself are left alone: the checks and the copy onto them are the table's.
int closedStream = -1;
std::vector<std::pair<int, int>> copies;

int ClosedStreamCheck(int fd, int command, int argument) {
    if (fd == closedStream && command == F_GETFD) {
        errno = EBADF;
        return -1;
    }
    return RealSystemCalls().Fcntl(fd, command, argument);
}

int KeptCopy(int from, int to) {
    copies.emplace_back(from, to);
    return to;
}

TEST_F(SystemCallTest, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
    for (const int closed : {0, 1, 2}) {
        SCOPED_TRACE(closed);
        closedStream = closed;
        copies.clear();
        Calls.Fcntl = &ClosedStreamCheck;
        Calls.Dup2 = &KeptCopy;
        CountCalls<&SystemCalls::Close>();
        HostSystem backend;
        bool outputWasClosed = true;
        backend.FillClosedStreams(outputWasClosed);
        EXPECT_EQ(outputWasClosed, closed == 1);
        ASSERT_EQ(copies.size(), 1U);
        EXPECT_EQ(copies[0].second, closed);
        EXPECT_GT(copies[0].first, 2);
        EXPECT_EQ(CallsMade<&SystemCalls::Close>(), 1) << "the null device's own descriptor is closed";
        EXPECT_EQ(::fcntl(copies[0].first, F_GETFD), -1);
    }
}

// A program that cannot be started leaves the start's own error number
// (posix_spawn answers it rather than setting errno).
TEST_F(SystemCallTest, AProgramThatCannotBeStartedLeavesTheStartsError) {
    Calls.PosixSpawn = [](pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                          char* const*, char* const*) {
        errno = 0;
        return EACCES;
    };
    CountCalls<&SystemCalls::Waitpid>();
    HostSystem backend;
    ChildEnd end;
    EXPECT_FALSE(backend.RunProgram("/bin/true", "", end));
    EXPECT_EQ(backend.LastError(), EACCES);
    EXPECT_EQ(CallsMade<&SystemCalls::Waitpid>(), 0);
}

// Where even the null device cannot be opened, the stream stays closed and
// the caller still hears that standard output was.
TEST_F(SystemCallTest, AClosedStreamWithNoNullDeviceStaysClosed) {
    closedStream = 1;
    copies.clear();
    Calls.Fcntl = &ClosedStreamCheck;
    Calls.Dup2 = &KeptCopy;
    FailCalls<&SystemCalls::Open>(1, Forever, ENFILE);
    HostSystem backend;
    bool outputWasClosed = false;
    backend.FillClosedStreams(outputWasClosed);
    EXPECT_TRUE(outputWasClosed);
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(CallsMade<&SystemCalls::Open>(), 1);
}

// What each host error becomes, in the numbering that record operations
// report: DOS's error numbers (2 file not found, 3 path not found, 4 too
// many open files, 5 access denied, 6 invalid handle, 80 file exists, 31
// for any other failure), 101 for a write that could not store the whole
// record, and 150 plus DOS's critical-error code for a device error (150
// write-protected, 152 drive not ready, 162 general failure). Produced for
// real where this process can: a missing name, a path through a file, a
// directory opened for writing, a name taken by a creation.
// A record file is made readable and writable by its user alone whatever
// the umask; a mode that cannot be set fails the create as an open that
// failed with the same errno does, and leaves no file.
TEST_F(SystemCallTest, ACreatedRecordFileHasMode0600WhateverTheUmask) {
    const mode_t saved = ::umask(0777);
    RecordFile made{};
    AssignFile(made, "MADE.BAK");
    EXPECT_EQ(CreateRecordFile(made, 8), IoOk);
    EXPECT_EQ(CloseFile(made), IoOk);
    struct stat info {};
    EXPECT_EQ(::lstat("MADE.BAK", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    ASSERT_EQ(::unlink("MADE.BAK"), 0);

    FailCalls<&SystemCalls::Open>(1, 1, EPERM);
    const IoResultCode refused = CreateRecordFile(made, 8);
    FailCalls<&SystemCalls::Fchmod>(1, 1, EPERM);
    EXPECT_EQ(CreateRecordFile(made, 8), refused);
    EXPECT_NE(refused, IoOk);
    EXPECT_NE(::lstat("MADE.BAK", &info), 0) << "the file whose mode could not be set stays";
    (void)::umask(saved);
}

TEST_F(SystemCallTest, RealFailuresGiveTheirDosNumbers) {
    ASSERT_EQ(::mkdir("ADIR", 0755), 0);
    const RealFailure rows[] = {
        {"MISSING.BIN", false, 2},
        {"DATA.BIN/INSIDE", false, 3},
        {"ADIR", false, 5},
        {"DATA.BIN", true, 80},
    };
    testing_support::ExpectRealFailures(rows, 8);
}

// Every time: a name whose open seems to find it gone is looked up and
// opened once more.
void FailFromNowOn(FailedCall call, int error) {
    const long first = error != 0 ? 1 : 0;
    switch (call) {
        case FailedCall::Open: FailCalls<&SystemCalls::Open>(first, Forever, error); break;
        case FailedCall::Read: FailCalls<&SystemCalls::Pread>(first, Forever, error); break;
        case FailedCall::Write: FailCalls<&SystemCalls::Pwrite>(first, Forever, error); break;
    }
}

// The rest injected into the call that meets them: an open, a read or a write.
TEST_F(SystemCallTest, InjectedFailuresGiveTheirDosNumbers) {
    using enum FailedCall;
    const InjectedFailure rows[] = {
        {Open, ENOENT, 2},      {Open, ENOTDIR, 3},   {Open, ENAMETOOLONG, 3}, {Open, EMFILE, 4},
        {Open, ENFILE, 4},      {Open, EACCES, 5},    {Open, EPERM, 5},        {Open, EISDIR, 5},
        {Open, EBUSY, 5},       {Open, ETXTBSY, 5},   {Open, EEXIST, 80},      {Open, ELOOP, 31},
        {Open, ENOSPC, 31},     {Open, EROFS, 150},   {Open, ENXIO, 152},      {Open, ENODEV, 152},
        {Open, ENOMEDIUM, 152}, {Open, EIO, 162},     {Read, EBADF, 6},        {Read, EACCES, 5},
        {Read, EIO, 162},       {Read, ENXIO, 152},   {Read, ENOSPC, 31},      {Read, EFBIG, 31},
        {Read, EDQUOT, 31},     {Read, EPIPE, 31},    {Write, ENOSPC, 101},    {Write, EFBIG, 101},
        {Write, EDQUOT, 101},   {Write, EPIPE, 101},  {Write, EBADF, 6},       {Write, EROFS, 150},
        {Write, EIO, 162},      {Write, EINVAL, 31},
    };
    testing_support::ExpectInjectedFailures(rows, "DATA.BIN", 8, &FailFromNowOn);
    EXPECT_EQ(dir.ReadFile("DATA.BIN"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8})) << "no failed write stored anything";
}

}  // namespace
