// The platform layer: DOS name lookup, record I/O outcomes,
// the console, and the run time's ends.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/console.h"
#include "dos/delay_random.h"
#include "host/dos_error.h"
#include "dos/dos_name.h"
#include "dos/interrupts.h"
#include "dos/dos_files.h"
#include "dos/runtime.h"
#include "layout/table.h"
#include "layout/text.h"
#include "host/bounded_text.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using namespace platform;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

class DosNameTest : public ::testing::Test {
protected:
    // The tests mix dir.WriteFile with system calls on relative names, so the scratch directory
    // has to be entered before a test's body runs.
    void SetUp() override { dir.Enter(); }
    ScratchDir dir;
};

TEST_F(DosNameTest, ExactMatchWinsOverCaseInsensitiveOne) {
    // The two names must be able to stand side by side, which takes a file system that tells upper
    // from lower case.
    dir.WriteFile("players.qzt", {1});
    dir.WriteFile("PLAYERS.QZT", {2});
    HostPathText path;
    ASSERT_TRUE(ResolveDosName("PLAYERS.QZT", path));
    EXPECT_EQ(path.View(), "PLAYERS.QZT");
}

TEST_F(DosNameTest, FindsAnEntryThatDiffersOnlyInCase) {
    dir.WriteFile("players.qzt", {1});
    ::mkdir("Sub", 0755);
    dir.WriteFile("Sub/Players.Bak", {1});
    HostPathText path;
    ASSERT_TRUE(ResolveDosName("PLAYERS.QZT", path));
    EXPECT_EQ(path.View(), "players.qzt");
    // A name with a directory part: the variant is searched for inside Sub, and the directory part
    // is kept in the resulting path.
    ASSERT_TRUE(ResolveDosName("Sub/PLAYERS.BAK", path));
    EXPECT_EQ(path.View(), "Sub/Players.Bak");
}

TEST_F(DosNameTest, AMissingNameIsKeptAsGiven) {
    HostPathText path;
    // The result is false, yet path is filled in, so a caller that goes on to create the file has
    // a name to use.
    EXPECT_FALSE(ResolveDosName("PLAYERS.BAK", path));
    EXPECT_EQ(path.View(), "PLAYERS.BAK");
}

// Counts directory scans, so a test can see when a lookup scanned.
class ScanCountingHost : public TestHost {
public:
    // Counts the scans and passes them on to the real listing, so lookups still find what is on
    // disk.
    int Scans = 0;
    bool ListDirectory(const char* path, void (*visit)(void*, const char*), void* context) override {
        ++Scans;
        return TestHost::ListDirectory(path, visit, context);
    }
};

TEST_F(DosNameTest, ACaseVariantMatchIsRememberedUntilItsEntryGoes) {
    ScanCountingHost host;
    // Declared after host, so it is destroyed first and the host outlives the scope that refers to
    // it.
    testing_support::ScopedHost scoped(host);
    dir.WriteFile("players.qzt", {1});
    HostPathText path;
    ASSERT_TRUE(ResolveDosName("PLAYERS.QZT", path));
    ASSERT_TRUE(ResolveDosName("PLAYERS.QZT", path));
    EXPECT_EQ(path.View(), "players.qzt");
    // No entry has the exact name, so the first lookup has to scan the directory. The second one
    // must answer from the remembered entry, which leaves the count at 1.
    EXPECT_EQ(host.Scans, 1);
    EXPECT_EQ(platform::RememberedDosName("PLAYERS.QZT").View(), "players.qzt");

    // Renamed to another variant: the remembered entry is gone, so it scans again.
    ASSERT_EQ(::rename("players.qzt", "Players.Qzt"), 0);
    // The remembered entry has to be checked against the disk before it is used. Trusting it here
    // would return players.qzt, a name that no longer exists.
    ASSERT_TRUE(ResolveDosName("PLAYERS.QZT", path));
    EXPECT_EQ(path.View(), "Players.Qzt");
    EXPECT_EQ(host.Scans, 2);
}

TEST_F(DosNameTest, ALinkIsFoundAsALinkNotAsItsTarget) {
    dir.WriteFile("target", {1, 2, 3});
    ASSERT_EQ(::symlink("target", "players.bak"), 0);
    // The target does not exist, so a lookup that followed links would report this entry as
    // missing. The search below also uses lower case for an upper-case entry, the reverse of the
    // usual direction.
    ASSERT_EQ(::symlink("nowhere", "DANGLING"), 0);
    HostPathText path;
    platform::FileInfo info;
    ASSERT_TRUE(ResolveDosName("PLAYERS.BAK", path, &info));
    EXPECT_EQ(info.Kind, platform::FileKind::Link);
    ASSERT_TRUE(ResolveDosName("dangling", path, &info));
    EXPECT_EQ(info.Kind, platform::FileKind::Link);
}

TEST_F(DosNameTest, FindEntryReportsDirectoryReadOnlyAndHidden) {
    ::mkdir("DIRNAME", 0755);
    dir.WriteFile("readonly.dat", {1});
    ::chmod("readonly.dat", 0444);
    dir.WriteFile(".hidden", {1});
    // The same structure serves several calls. FindEntry has to set flags back as well as set
    // them: Directory is true after the first call and must be false after the second.
    EntryAttributes a{};
    ASSERT_EQ(FindEntry("dirname", a), 0);
    EXPECT_TRUE(a.Directory);
    ASSERT_EQ(FindEntry("READONLY.DAT", a), 0);
    EXPECT_TRUE(a.ReadOnly);
    EXPECT_FALSE(a.Directory);
    ASSERT_EQ(FindEntry(".HIDDEN", a), 0);
    EXPECT_TRUE(a.Hidden);
    // The result is a DOS error number: 0 for an entry found, 2 for one that is missing.
    EXPECT_EQ(FindEntry("missing", a), 2);
}

// A host whose calls on files fail as a test asks.
class FaultyHost : public TestHost {
public:
    // Zero leaves a kind of call working. A nonzero errno makes those calls fail until the test
    // sets the field back to 0.
    int OpenErrno = 0;
    int ReadErrno = 0;
    int WriteErrno = 0;
    std::size_t WriteLimit = 0;  // when nonzero, each write stores at most this many bytes
    int Opens = 0;

    HostFile OpenFile(const char* path, const OpenRequest& request, FileInfo& info) override {
        // Counted before the fault is applied, so failed attempts are included; ReadAt counts the
        // same way.
        ++Opens;
        if (OpenErrno != 0) return FailingWith(OpenErrno, NoFile);
        return TestHost::OpenFile(path, request, info);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> WriteBacks;  // offset and length of each background write-back
    // Notes the range and still passes the call on, so the recording does not change how the file
    // is written.
    bool StartWriteBack(HostFile file, std::int64_t offset, std::int64_t length) override {
        WriteBacks.emplace_back(offset, length);
        return TestHost::StartWriteBack(file, offset, length);
    }
    int Reads = 0;
    long long ReadAt(HostFile file, void* buffer, std::size_t count, std::int64_t offset) override {
        ++Reads;
        if (ReadErrno != 0) return FailingWith(ReadErrno, -1LL);
        return TestHost::ReadAt(file, buffer, count, offset);
    }
    long long WriteAt(HostFile file, const void* buffer, std::size_t count, std::int64_t offset) override {
        if (WriteErrno != 0) return FailingWith(WriteErrno, -1LL);
        // A shortened write reports success for fewer bytes than were asked for, as a system call
        // may. The caller has to go on with the rest itself.
        if (WriteLimit != 0 && count > WriteLimit) count = WriteLimit;
        return TestHost::WriteAt(file, buffer, count, offset);
    }
};

class RecordIoTest : public ::testing::Test {
protected:
    void SetUp() override { dir.Enter(); }
    ScratchDir dir;
    FaultyHost host;
    // Members are destroyed in reverse order, so the host is released here before the host object
    // goes. Moving this line above host would break that.
    ScopedHost scoped{host};
    RecordFile file{};
    unsigned char buffer[8] = {};
};

TEST_F(RecordIoTest, ReadsWholeRecordsAndReportsAShortOneAs100) {
    // Twelve bytes are one whole record of 8 and a rest of 4. The first read fills the buffer and
    // the second meets the rest, which counts as a short read and not as a record.
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    AssignFile(file, "data.bin");
    ASSERT_EQ(OpenFile(file, 8), 0);
    ASSERT_EQ(ReadBlock(file, buffer), 0);
    EXPECT_EQ(buffer[7], 8);
    EXPECT_EQ(ReadBlock(file, buffer), IoShortRead);
    // Record 5 begins at byte 40 of a 12-byte file.
    ASSERT_EQ(SeekRecord(file, 5), 0);  // past the end: positioning succeeds, reading does not
    EXPECT_EQ(ReadBlock(file, buffer), IoShortRead);
    std::int64_t size = 0;
    ASSERT_EQ(FileSizeBytes(file, size), 0);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_EQ(ReadBlock(file, buffer), IoFileNotOpen);
}

TEST_F(RecordIoTest, WriteFailuresAreShortWrites) {
    AssignFile(file, "OUT.BIN");
    ASSERT_EQ(CreateRecordFile(file, 8), 0);
    // The host's failure comes back as a short write, the same code that a disk with no room for
    // the whole record gives.
    host.WriteErrno = ENOSPC;
    EXPECT_EQ(WriteBlock(file, buffer), IoShortWrite);
    host.WriteErrno = 0;
    // The 8-byte record goes out in pieces of 3, 3 and 2 bytes.
    host.WriteLimit = 3;  // partial writes are continued until the record is stored
    EXPECT_EQ(WriteBlock(file, buffer), 0);
    EXPECT_EQ(CloseFile(file), 0);
    // A size of 8 also shows that the failed write did not move the position. Had it moved on by
    // one record, the second write would have ended at byte 16.
    EXPECT_EQ(dir.ReadFile("OUT.BIN").size(), 8U);
}

TEST_F(RecordIoTest, EachFourMegabytesWrittenAreHandedToTheDiskInTheBackground) {
    constexpr std::uint16_t Size = 18688;
    // Static, so that nearly 19 KB stay off the stack; its bytes start as zero, and their values
    // do not matter here.
    static unsigned char record[Size];
    AssignFile(file, "BIG.BIN");
    ASSERT_EQ(CreateRecordFile(file, Size), 0);
    // 224 records end just short of 4 MiB; the 225th crosses it, the 449th crosses 8 MiB.
    for (std::int32_t n = 0; n < 450; ++n) {
        ASSERT_EQ(SeekRecord(file, n), 0);
        ASSERT_EQ(WriteBlock(file, record), 0);
        // 224 records are 4186112 bytes, 8192 short of 4 MiB, and n counts from 0, so the first
        // hand-over comes at n = 224. 448 records are 8372224 bytes, still under 8 MiB, so the
        // second comes at n = 448.
        const std::size_t expected = n < 224 ? 0 : n < 448 ? 1 : 2;
        ASSERT_EQ(host.WriteBacks.size(), expected) << "record " << n;
    }
    // The pieces are whole 4 MiB ranges that join without a gap. The second starts at 4 MiB and
    // not at 4204800, where the record that set off the first one ended. The 20992 bytes past 8
    // MiB have not been handed over by the last record.
    EXPECT_EQ(host.WriteBacks[0], std::make_pair(std::int64_t{0}, std::int64_t{4 << 20}));
    EXPECT_EQ(host.WriteBacks[1], std::make_pair(std::int64_t{4 << 20}, std::int64_t{4 << 20}));
    EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(RecordIoTest, OpenFailuresKeepTheirDosNumbers) {
    dir.WriteFile("DATA.BIN", {1});
    AssignFile(file, "DATA.BIN");
    // The file exists, so the code has to come from the failed open and not from a failed lookup.
    host.OpenErrno = EACCES;
    EXPECT_EQ(OpenFile(file, 8), IoAccessDenied);
    host.OpenErrno = EMFILE;
    EXPECT_EQ(OpenFile(file, 8), IoTooManyOpenFiles);
    // The fault must be cleared first, or the next two results would come from the host's errno
    // and not from the names.
    host.OpenErrno = 0;
    AssignFile(file, "MISSING.BIN");
    EXPECT_EQ(OpenFile(file, 8), IoFileNotFound);
    ::mkdir("ADIR", 0755);
    // A directory's name is found, but it cannot be opened as a record file: the answer is access
    // denied and not file not found.
    AssignFile(file, "ADIR");
    EXPECT_EQ(OpenFile(file, 8), IoAccessDenied);
}

// On a local disk nothing is stale, so the description an open brought is
// the whole one, field by field; a special file is refused from it too.
TEST_F(RecordIoTest, AnOpenThatTakesTheDescriptionItBroughtDescribesTheSameFile) {
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Set explicitly, because the mode of a newly created file depends on the umask of whoever
    // runs the tests.
    ASSERT_EQ(::chmod("DATA.BIN", 0640), 0);
    // A second hard link makes the link count 2, so a description that merely assumed 1 would be
    // noticed.
    ASSERT_EQ(::link("DATA.BIN", "OTHER.BIN"), 0);
    AssignFile(file, "DATA.BIN");
    ASSERT_EQ(OpenFile(file, 8, OpenedInfo::Fetched), 0);
    // Copied before the file is closed and opened again, because the next open fills Opened anew.
    const FileInfo fetched = file.Opened;
    ASSERT_EQ(CloseFile(file), 0);
    ASSERT_EQ(OpenFile(file, 8, OpenedInfo::Cached), 0);
    const FileInfo cached = file.Opened;
    ASSERT_EQ(CloseFile(file), 0);
    // Taken straight from the system, so the comparison does not rest on the platform layer
    // agreeing with itself.
    struct stat named {};
    ASSERT_EQ(::stat("DATA.BIN", &named), 0);
    EXPECT_EQ(fetched.Device, static_cast<std::uint64_t>(named.st_dev));
    EXPECT_EQ(fetched.Inode, static_cast<std::uint64_t>(named.st_ino));
    EXPECT_EQ(cached.Device, fetched.Device);
    EXPECT_EQ(cached.Inode, fetched.Inode);
    EXPECT_EQ(cached.Size, 9);
    EXPECT_EQ(cached.ModifiedNs, fetched.ModifiedNs);
    EXPECT_EQ(cached.Permissions, 0640U);
    EXPECT_EQ(cached.Links, 2U);
    EXPECT_EQ(cached.Owner, fetched.Owner);
    EXPECT_EQ(cached.Group, fetched.Group);
    EXPECT_EQ(cached.Kind, FileKind::Regular);

    // Nothing writes to this pipe. An ordinary blocking open for reading would wait for a writer,
    // so a hang here means that the open no longer avoids the wait.
    ASSERT_EQ(::mkfifo("PIPE", 0666), 0);
    AssignFile(file, "PIPE");
    EXPECT_EQ(OpenFile(file, 8, OpenedInfo::Cached), IoGeneralError);
    EXPECT_FALSE(file.IsOpen);
}

// Reads past the cache give the same records wherever they are asked: a
// FUSE mount reads so, a local disk refuses reads of records that are not
// aligned to its blocks and the read is made through the cache instead. Opens
// for writing never ask.
TEST_F(RecordIoTest, ReadsPastTheCacheGiveTheSameRecordsOnAnyFileSystem) {
    std::vector<unsigned char> bytes(3 * 8);
    // The 24 values run from 1 to 162 without a repeat. Record 1 starts with 57 and record 2 with
    // 113, so a read from the wrong offset cannot match.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    dir.WriteFile("DATA.BIN", bytes);
    EXPECT_FALSE(OpenRequestOf(OpenModeSharedRead, OpenedInfo::Cached).Uncached);
    ReadPastCache = true;
    EXPECT_TRUE(OpenRequestOf(OpenModeSharedRead, OpenedInfo::Cached).Uncached);
    EXPECT_FALSE(OpenRequestOf(OpenModeSharedReadWrite, OpenedInfo::Cached).Uncached);
    FileOpenMode = OpenModeSharedRead;
    AssignFile(file, "DATA.BIN");
    const IoResultCode opened = OpenFile(file, 8, OpenedInfo::Cached);
    // Reset before the assertion, because a failed ASSERT leaves the test at once and the switch
    // would stay on for later tests.
    ReadPastCache = false;
    ASSERT_EQ(opened, 0);
    // Read backwards, at byte 16 and then at byte 8, so the position has to come from the seek and
    // not from where the last read ended.
    for (const std::int32_t n : {2, 1}) {
        ASSERT_EQ(SeekRecord(file, n), 0);
        ASSERT_EQ(ReadBlock(file, buffer), 0) << "record " << n;
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 8),
                  std::vector<unsigned char>(bytes.begin() + n * 8, bytes.begin() + n * 8 + 8));
    }
    EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(RecordIoTest, DeviceErrorsGoThroughTheCriticalErrorVector) {
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8});
    AssignFile(file, "DATA.BIN");
    ASSERT_EQ(OpenFile(file, 8), 0);
    // Pairs of host errno and the result a read must give. Two different errnos share 152, so the
    // host's number cannot be recovered from the result.
    const struct {
        int Errno;
        IoResultCode Code;
    } cases[] = {{EROFS, 150}, {ENXIO, 152}, {ENOMEDIUM, 152}, {EIO, 162}};
    for (const auto& c : cases) {
        host.ReadErrno = c.Errno;
        EXPECT_EQ(ReadBlock(file, buffer), c.Code) << "errno " << c.Errno;
    }
    (void)CloseFile(file);
}

// Stands for a user who answers "retry" each time; the handler gives its answer in the low half of
// AX.
void AnswerRetry(DosRegisters& registers) { registers.AX.Low = CriticalRetry; }

TEST_F(RecordIoTest, ACriticalErrorHandlerThatAnswersRetryIsHeardABoundedNumberOfTimes) {
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8});
    AssignFile(file, "DATA.BIN");
    ASSERT_EQ(OpenFile(file, 8), 0);
    SetInterruptHandler(CriticalErrorVector, &AnswerRetry);
    host.ReadErrno = EIO;
    EXPECT_EQ(ReadBlock(file, buffer), 162);
    // One first attempt and then the permitted retries. The fault stays in place, so without a
    // limit this read would never return.
    EXPECT_EQ(host.Reads, 1 + CriticalRetryLimit);
    // The next operation gets its own retries.
    EXPECT_EQ(ReadBlock(file, buffer), 162);
    // Twice the count of one operation: the retries used up by the first read are not held against
    // the second.
    EXPECT_EQ(host.Reads, 2 * (1 + CriticalRetryLimit));
    host.ReadErrno = 0;
    // The file has a single record, so this read succeeds only if the failed ones left the
    // position at its start; otherwise it would be a short read.
    EXPECT_EQ(ReadBlock(file, buffer), 0);
    (void)CloseFile(file);
}

// The DOS originals' lines end in CR LF on every host, the tools' own in
// the host's line end; no escapes where standard output is no terminal.
TEST(Console, WritesLinesWithTheirLineEndsAndNoEscapesWhenNotATerminal) {
    TestHost host;
    ScopedHost scoped(host);
    // The window is set and cleared on purpose here: the expected text below shows that neither
    // call wrote anything.
    SetTextWindow(1, 1, 80, 25);
    ClearWindow();
    WriteDosLine("All Done!");
    WriteLine("check: a conversion now would end with exit status 0");
    WriteAdviceLine("advice");
    EXPECT_EQ(host.Console, "All Done!\r\ncheck: a conversion now would end with exit status 0\nadvice\n");
    EXPECT_EQ(HostLineEnd(), "\n");
}

TEST(Console, ClearsOnlyTheEightyByTwentyFiveWindowOnATerminal) {
    TestHost host;
    host.Terminal = true;
    ScopedHost scoped(host);
    SetTextWindow(1, 1, 80, 25);
    ClearWindow();
    std::string expected;
    // For each row the cursor goes to column 1 and 80 characters are erased from there. On a
    // larger terminal, what stands right of column 80 or below row 25 is left alone, which
    // clearing the whole screen would not do.
    for (int row = 1; row <= 25; ++row) expected += "\x1b[" + std::to_string(row) + ";1H\x1b[80X";
    // Erasing does not move the cursor, so it has to be sent back to the window's first cell.
    expected += "\x1b[1;1H";
    EXPECT_EQ(host.Console, expected);
}

// Standard output that refuses every write.
class ClosedStdoutHost : public TestHost {
public:
    long long WriteStream(Stream stream, const void* buffer, std::size_t count) override {
        // Standard error still works, so the message about the failure has somewhere to go.
        if (stream == Stream::Output) return FailingWith(EPIPE, -1LL);
        return TestHost::WriteStream(stream, buffer, count);
    }
};

TEST(Console, AFailedWriteIsARunTimeErrorReportedOnStandardError) {
    ClosedStdoutHost host;
    ScopedHost scoped(host);
    // The test host ends a program by throwing ProgramExit, so the exit status can be checked
    // without ending the test program.
    try {
        WriteLine("All Done!");
        FAIL() << "the failed write did not stop the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.Status, 101);
    }
    // The refused line is missing because it never reached TestHost, which collects the text; the
    // error message did.
    EXPECT_EQ(host.Console, "Runtime error 101 at standard output.\r\n");
}

// The exit chain holds a plain function with no argument, so the count has to live outside the
// test. The test sets it to 0 first, which keeps repeated runs in one process correct.
int exitProcedureRuns = 0;
void CountingExitProcedure() { ++exitProcedureRuns; }

TEST(RunTime, RunErrorWritesItsLineRunsTheExitChainOnceAndExitsWithTheNumber) {
    TestHost host;
    ScopedHost scoped(host);
    exitProcedureRuns = 0;
    ExitChainHead = &CountingExitProcedure;
    try {
        RunError(2, "PLAYERS.QZT");
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.Status, 2);
    }
    EXPECT_EQ(host.Console, "Runtime error 2 at PLAYERS.QZT.\r\n");
    EXPECT_EQ(exitProcedureRuns, 1);
    // The procedure has been taken off the chain, so a further end of the program would not run it
    // a second time.
    EXPECT_EQ(ExitChainHead, nullptr);
}

TEST(RunTime, RangeErrorsNameTheContextAndTheField) {
    TestHost host;
    ScopedHost scoped(host);
    // The context is put in front of the field's name in the message, which tells the reader which
    // record held the bad value.
    SetErrorContext("record 3");
    try {
        (void)CheckRange(-1, 0, 3, "SecondTable[2].Code471");
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.Status, 201);
    }
    EXPECT_EQ(host.Console, "Runtime error 201 at record 3, SecondTable[2].Code471 = -1 outside 0..3.\r\n");
    // The upper bound belongs to the range, and a value that passes is returned unchanged.
    EXPECT_EQ(CheckRange(3, 0, 3, "x"), 3);
}

TEST(Texts, BoundedTextCutsAtItsCapacity) {
    BoundedText<5> text("abc");
    // Two of the four letters fit, giving "abcde". The number after them finds no room and is
    // dropped without an error, so chained appends need no checks between them.
    text.Append("defg").AppendNumber(7);
    EXPECT_EQ(text.View(), "abcde");
    BoundedText<12> number;
    // The lowest 16-bit value has no positive counterpart in 16 bits, so turning its sign there
    // before writing the digits would go wrong.
    number.AppendNumber(-32768);
    EXPECT_EQ(number.View(), "-32768");
}

TEST(RandomNumbers, AreTheSameInEveryRunAndStayInRange) {
    ResetRandom();
    std::uint16_t first[20];
    for (auto& v : first) {
        v = Random(500);
        EXPECT_LT(v, 500);
    }
    // Starting again must give the same twenty numbers in the same order.
    ResetRandom();
    for (auto v : first) EXPECT_EQ(Random(500), v);
    // A limit of 0 leaves no number to choose from; the answer is 0, with no division by the
    // limit.
    EXPECT_EQ(Random(0), 0);
}

}  // namespace
