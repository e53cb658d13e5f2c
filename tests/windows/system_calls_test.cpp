// The Windows backend below the host interface: its Win32 calls replaced in
// the backend's table, so that short transfers, a failing flush, a rename
// or delete that another holder refuses or races, a program that cannot be
// started and closed standard streams happen on purpose.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command/dos_commands.h"
#include "dos/dos_files.h"
#include "host/host.h"
#include "dos/process.h"
#include "host/windows/system_calls.h"
#include "recfile/record_access.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using namespace platform;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;
using windows::Calls;
using windows::RealSystemCalls;

using Bytes = std::vector<unsigned char>;

// What the replaced calls share: the error the next one fails with, and
// how often a call was made.
DWORD injected = 0;
int calls = 0;

class Win32CallTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Enter();
        dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        AssignFile(file, "DATA.BIN");
        injected = 0;
        calls = 0;
    }
    // Every test starts and ends with the real calls.
    void TearDown() override { Calls = RealSystemCalls(); }
    ScratchDir dir;
    TestHost host;
    ScopedHost scoped{host};
    RecordFile file{};
    unsigned char buffer[8] = {};
};

BOOL WINAPI ThreeBytesRead(HANDLE handle, LPVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at) {
    ++calls;
    return RealSystemCalls().ReadFile(handle, bytes, count < 3 ? count : 3, done, at);
}

BOOL WINAPI ThreeBytesWritten(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at) {
    ++calls;
    return RealSystemCalls().WriteFile(handle, bytes, count < 3 ? count : 3, done, at);
}

// A ReadFile or WriteFile that moves less than asked is continued where it
// stopped, at its offset in the file, until the record is whole.
TEST_F(Win32CallTest, ShortTransfersAreContinuedUntilTheRecordIsWhole) {
    Calls.ReadFile = &ThreeBytesRead;
    Calls.WriteFile = &ThreeBytesWritten;
    ASSERT_EQ(OpenFile(file, 8), IoOk);
    ASSERT_EQ(SeekRecord(file, 1), IoOk);
    ASSERT_EQ(ReadBlock(file, buffer), IoOk);
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(calls, 3) << "3, 3 and 2 bytes";
    ASSERT_EQ(SeekRecord(file, 0), IoOk);
    ASSERT_EQ(WriteBlock(file, buffer), IoOk);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(CloseFile(file), IoOk);
    EXPECT_EQ(dir.ReadFile("DATA.BIN"), (Bytes{9, 10, 11, 12, 13, 14, 15, 16, 9, 10, 11, 12, 13, 14, 15, 16}));
}

// A transfer that ends early: ReadFile at the end of the file (which it
// reports as a failure, ERROR_HANDLE_EOF, at an offset) or a call that
// succeeds with nothing moved ends the record as a short read (100) or a
// short write (101); one that fails gives the DOS number of its error.
struct Ending {
    bool Write;
    DWORD Error;  // 0: the call succeeds with nothing moved
    IoResultCode Code;
};

BOOL WINAPI EndingRead(HANDLE, LPVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
    *done = 0;
    if (injected == 0) return TRUE;
    ::SetLastError(injected);
    return FALSE;
}

BOOL WINAPI EndingWrite(HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
    *done = 0;
    if (injected == 0) return TRUE;
    ::SetLastError(injected);
    return FALSE;
}

TEST_F(Win32CallTest, ATransferThatEndsEarlyIsAShortRecordOrItsError) {
    const Ending rows[] = {
        {false, 0, IoShortRead},
        {false, ERROR_HANDLE_EOF, IoShortRead},
        {false, ERROR_LOCK_VIOLATION, IoAccessDenied},
        {false, ERROR_INVALID_HANDLE, IoInvalidHandle},
        {true, 0, IoShortWrite},
        {true, ERROR_DISK_FULL, IoShortWrite},
        {true, ERROR_HANDLE_EOF, IoGeneralError},
        {true, ERROR_LOCK_VIOLATION, IoAccessDenied},
    };
    for (const Ending& row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.Write ? "WriteFile" : "ReadFile") << " error " << row.Error);
        ASSERT_EQ(OpenFile(file, 8), IoOk);
        injected = row.Error;
        Calls.ReadFile = &EndingRead;
        Calls.WriteFile = &EndingWrite;
        EXPECT_EQ(row.Write ? WriteBlock(file, buffer) : ReadBlock(file, buffer), row.Code);
        Calls = RealSystemCalls();
        EXPECT_EQ(CloseFile(file), IoOk);
    }
    EXPECT_EQ(dir.ReadFile("DATA.BIN"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

// The same end met for real: three bytes, then the end of the file.
TEST_F(Win32CallTest, ARecordCutByTheEndOfTheFileIsAShortRead) {
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    ASSERT_EQ(OpenFile(file, 8), IoOk);
    ASSERT_EQ(SeekRecord(file, 1), IoOk);
    EXPECT_EQ(ReadBlock(file, buffer), IoShortRead);
    EXPECT_EQ(CloseFile(file), IoOk);
}

BOOL WINAPI FailingFlush(HANDLE) {
    ++calls;
    ::SetLastError(injected);
    return FALSE;
}

// A FlushFileBuffers that fails is reported as the DOS number of its error
// for a write (a full disk is a write that could not store the record; a
// device error is a critical error, which the default handler fails), and
// is asked once.
TEST_F(Win32CallTest, AFailingFlushGivesItsDosNumber) {
    const struct {
        DWORD Error;
        IoResultCode Code;
    } rows[] = {
        {ERROR_DISK_FULL, IoShortWrite},        {ERROR_HANDLE_DISK_FULL, IoShortWrite},
        {ERROR_ACCESS_DENIED, IoAccessDenied},  {ERROR_INVALID_HANDLE, IoInvalidHandle},
        {ERROR_INVALID_PARAMETER, IoGeneralError}, {ERROR_WRITE_PROTECT, 150},
        {ERROR_NOT_READY, 152},                 {ERROR_WRITE_FAULT, 160},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "FlushFileBuffers error " << row.Error);
        ASSERT_EQ(OpenFile(file, 8), IoOk);
        injected = row.Error;
        calls = 0;
        Calls.FlushFileBuffers = &FailingFlush;
        EXPECT_EQ(FlushFile(file), row.Code);
        EXPECT_EQ(calls, 1);
        Calls = RealSystemCalls();
        EXPECT_EQ(FlushFile(file), IoOk);
        EXPECT_EQ(CloseFile(file), IoOk);
    }
}

// Where a record file is cut and flushed, a flush that fails ends the
// program with the fatal line and its code; one that meets another holder
// (access denied) is tried again after a back-off.
TEST_F(Win32CallTest, ACutWhoseFlushFailsEndsWithTheFatalLine) {
    const struct {
        DWORD Error;
        long Failures;
        int Status;
        const char* Line;
        std::size_t Sleeps;
    } rows[] = {
        {ERROR_ACCESS_DENIED, 2, 0, "DATA.BIN: access denied, retrying for up to 50 seconds\r\n", 2},
        {ERROR_DISK_FULL, 1, recfile::FatalErrorStatus, "Error writing file DATA.BIN Code - 101", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "FlushFileBuffers error " << row.Error);
        dir.WriteFile("DATA.BIN", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        host.Console.clear();
        host.Sleeps.clear();
        injected = row.Error;
        calls = -row.Failures;
        // Fails while calls is below 0, then flushes for real.
        Calls.FlushFileBuffers = [](HANDLE handle) -> BOOL {
            if (calls++ >= 0) return RealSystemCalls().FlushFileBuffers(handle);
            ::SetLastError(injected);
            return FALSE;
        };
        int status = 0;
        try {
            recfile::OpenRecordFile(file, "DATA.BIN", 8);
            recfile::TruncateRecordFile(file, 1);
            recfile::CloseRecordFile(file);
        } catch (const ProgramExit& e) {
            status = e.Status;
        }
        Calls = RealSystemCalls();
        EXPECT_EQ(status, row.Status);
        EXPECT_EQ(host.Sleeps.size(), row.Sleeps);
        if (row.Status == 0) {
            EXPECT_EQ(host.Console, row.Line);
            EXPECT_EQ(dir.ReadFile("DATA.BIN"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        } else {
            EXPECT_NE(host.Console.find(row.Line), std::string::npos) << host.Console;
            if (file.IsOpen) (void)CloseFile(file);
        }
    }
}

BOOL WINAPI RefusedMove(LPCWSTR, LPCWSTR, DWORD) {
    ++calls;
    ::SetLastError(injected);
    return FALSE;
}

BOOL WINAPI RefusedDelete(LPCWSTR) {
    ++calls;
    ::SetLastError(injected);
    return FALSE;
}

// The interpreter's ren and del where MoveFileExW or DeleteFileW is refused:
// a file another process holds (sharing violation) or may not be changed
// (access denied) is DOS's access denied, 5; a name taken meanwhile is
// "target already exists"; the files are left as they were.
TEST_F(Win32CallTest, ARenameOrDeleteThatIsRefusedGivesItsDosNumber) {
    const struct {
        bool Rename;
        DWORD Error;
        const char* Line;
    } rows[] = {
        {true, ERROR_SHARING_VIOLATION, "ren OLD.BIN NEW.BIN: DOS error 5\r\n"},
        {true, ERROR_ACCESS_DENIED, "ren OLD.BIN NEW.BIN: DOS error 5\r\n"},
        {true, ERROR_LOCK_VIOLATION, "ren OLD.BIN NEW.BIN: DOS error 5\r\n"},
        {true, ERROR_ALREADY_EXISTS, "ren OLD.BIN NEW.BIN: target already exists\r\n"},
        {true, ERROR_FILE_EXISTS, "ren OLD.BIN NEW.BIN: target already exists\r\n"},
        {true, ERROR_NOT_SAME_DEVICE, "ren OLD.BIN NEW.BIN: DOS error 31\r\n"},
        {false, ERROR_SHARING_VIOLATION, "del OLD.BIN: DOS error 5\r\n"},
        {false, ERROR_ACCESS_DENIED, "del OLD.BIN: DOS error 5\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.Rename ? "MoveFileExW" : "DeleteFileW") << " error " << row.Error);
        dir.WriteFile("OLD.BIN", {1, 2});
        host.Console.clear();
        injected = row.Error;
        calls = 0;
        Calls.MoveFileExW = &RefusedMove;
        Calls.DeleteFileW = &RefusedDelete;
        EXPECT_EQ(command::Interpret(row.Rename ? "/c ren OLD.BIN NEW.BIN" : "/c del OLD.BIN"), command::Failed);
        Calls = RealSystemCalls();
        EXPECT_EQ(host.Console, row.Line);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(dir.ReadFile("OLD.BIN"), (Bytes{1, 2}));
        EXPECT_FALSE(dir.Exists("NEW.BIN"));
    }
}

// Another process takes the new name between the interpreter's look and
// its move: the move does not replace it, and ren says so.
BOOL WINAPI RacedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    ScratchDir::WriteFileAt(std::filesystem::path(to), {3});
    return RealSystemCalls().MoveFileExW(from, to, flags);
}

TEST_F(Win32CallTest, ARenameRacedForItsNewNameLeavesBothFiles) {
    dir.WriteFile("OLD.BIN", {1, 2});
    Calls.MoveFileExW = &RacedMove;
    EXPECT_EQ(command::Interpret("/c ren OLD.BIN NEW.BIN"), command::Failed);
    EXPECT_EQ(host.Console, "ren OLD.BIN NEW.BIN: target already exists\r\n");
    EXPECT_EQ(dir.ReadFile("OLD.BIN"), (Bytes{1, 2}));
    EXPECT_EQ(dir.ReadFile("NEW.BIN"), (Bytes{3}));
}

// The same commands with the real calls: done, and each gone or renamed.
TEST_F(Win32CallTest, ARenameAndDeleteThatAreLetThroughAreDone) {
    dir.WriteFile("OLD.BIN", {1, 2});
    EXPECT_EQ(command::Interpret("/c ren OLD.BIN NEW.BIN"), command::Succeeded);
    EXPECT_FALSE(dir.Exists("OLD.BIN"));
    EXPECT_EQ(dir.ReadFile("NEW.BIN"), (Bytes{1, 2}));
    EXPECT_EQ(command::Interpret("/c del NEW.BIN"), command::Succeeded);
    EXPECT_FALSE(dir.Exists("NEW.BIN"));
    EXPECT_EQ(host.Console, "");
}

// A program that cannot be started leaves the DOS number of CreateProcessW's
// error as the start's error (19 up for a device error, as DOS numbers a
// critical error met by a start), and no exit code.
TEST_F(Win32CallTest, AProgramThatCannotBeStartedLeavesItsDosNumber) {
    const struct {
        DWORD Error;
        int Dos;
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, 2}, {ERROR_PATH_NOT_FOUND, 3},   {ERROR_ACCESS_DENIED, 5},
        {ERROR_SHARING_VIOLATION, 5}, {ERROR_BAD_EXE_FORMAT, 31}, {ERROR_NOT_READY, 21},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "CreateProcessW error " << row.Error);
        injected = row.Error;
        calls = 0;
        Calls.CreateProcessW = [](LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                  LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION) -> BOOL {
            ++calls;
            ::SetLastError(injected);
            return FALSE;
        };
        Calls.WaitForSingleObject = [](HANDLE, DWORD) -> DWORD {
            ADD_FAILURE() << "no child to wait for";
            return WAIT_FAILED;
        };
        Exec("DATA.BIN", " /c del PLAYERS.QZT>NUL");
        Calls = RealSystemCalls();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(DosError(), row.Dos);
        EXPECT_EQ(DosExitCode(), 0);
    }
}

// A child whose end cannot be waited for is a start that failed, with the
// wait's error; both of its handles are closed all the same.
PROCESS_INFORMATION started{};
std::vector<HANDLE> closed;

BOOL WINAPI KeptStart(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process, LPSECURITY_ATTRIBUTES thread,
                      BOOL inherit, DWORD flags, LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startup,
                      LPPROCESS_INFORMATION child) {
    const BOOL done = RealSystemCalls().CreateProcessW(program, line, process, thread, inherit, flags, environment,
                                                       directory, startup, child);
    if (done) started = *child;
    return done;
}

TEST_F(Win32CallTest, AChildThatCannotBeWaitedForIsAFailedStart) {
    char self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    closed.clear();
    started = {};
    Calls.CreateProcessW = &KeptStart;
    Calls.WaitForSingleObject = [](HANDLE child, DWORD ms) -> DWORD {
        (void)RealSystemCalls().WaitForSingleObject(child, ms);  // the child is not left running
        ::SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    };
    Calls.CloseHandle = [](HANDLE handle) -> BOOL {
        closed.push_back(handle);
        return RealSystemCalls().CloseHandle(handle);
    };
    Exec(self, " --gtest_list_tests --gtest_filter=None");
    Calls = RealSystemCalls();
    EXPECT_EQ(DosError(), IoInvalidHandle);
    EXPECT_EQ(DosExitCode(), 0);
    ASSERT_NE(started.hProcess, nullptr);
    EXPECT_NE(std::find(closed.begin(), closed.end(), started.hThread), closed.end()) << "the thread's handle";
    EXPECT_NE(std::find(closed.begin(), closed.end(), started.hProcess), closed.end()) << "the process's handle";
}

// A standard stream found closed is opened on the null device, and the
// caller hears whether it was standard output; a console gets the mode that
// shows escape sequences. The streams of the test itself are left alone:
// the checks and the settings are the table's.
std::vector<DWORD> closedStreams;
std::vector<std::pair<DWORD, HANDLE>> settings;
DWORD consoleMode = 0;

HANDLE WINAPI ClosedStreams(DWORD which) {
    if (std::find(closedStreams.begin(), closedStreams.end(), which) != closedStreams.end()) return nullptr;
    return RealSystemCalls().GetStdHandle(which);
}

BOOL WINAPI KeptSetting(DWORD which, HANDLE handle) {
    settings.emplace_back(which, handle);
    return TRUE;
}

BOOL WINAPI AConsole(HANDLE, LPDWORD mode) {
    *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    return TRUE;
}

BOOL WINAPI KeptMode(HANDLE, DWORD mode) {
    consoleMode = mode;
    return TRUE;
}

HANDLE WINAPI NoNullDevice(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

TEST_F(Win32CallTest, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
    const struct {
        std::vector<DWORD> Closed;
        bool NullDevice;
        bool OutputWasClosed;
    } rows[] = {
        {{STD_INPUT_HANDLE}, true, false},
        {{STD_OUTPUT_HANDLE}, true, true},
        {{STD_ERROR_HANDLE}, true, false},
        {{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}, true, true},
        {{STD_OUTPUT_HANDLE}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.Closed.size() << " closed, first " << row.Closed[0]
                                          << (row.NullDevice ? "" : ", no null device"));
        closedStreams = row.Closed;
        settings.clear();
        consoleMode = 0;
        Calls.GetStdHandle = &ClosedStreams;
        Calls.SetStdHandle = &KeptSetting;
        Calls.GetConsoleMode = &AConsole;
        Calls.SetConsoleMode = &KeptMode;
        if (!row.NullDevice) Calls.CreateFileW = &NoNullDevice;
        HostSystem backend;
        bool outputWasClosed = !row.OutputWasClosed;
        backend.FillClosedStreams(outputWasClosed);
        Calls = RealSystemCalls();
        EXPECT_EQ(outputWasClosed, row.OutputWasClosed);
        EXPECT_EQ(consoleMode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                                                  ENABLE_VIRTUAL_TERMINAL_PROCESSING));
        ASSERT_EQ(settings.size(), row.NullDevice ? row.Closed.size() : 0u);
        for (std::size_t i = 0; i < settings.size(); ++i) {
            EXPECT_EQ(settings[i].first, row.Closed[i]);
            EXPECT_EQ(GetFileType(settings[i].second), static_cast<DWORD>(FILE_TYPE_CHAR)) << "the null device";
            EXPECT_TRUE(CloseHandle(settings[i].second));
        }
    }
}

// Text for the console. A console is written in UTF-16 through
// WriteConsoleW, whatever its code page, in whole UTF-8 sequences; a file or
// pipe (no console mode) gets the UTF-8 bytes themselves through WriteFile.
std::wstring consoleText;
std::string fileBytes;

BOOL WINAPI KeptConsoleText(HANDLE, const VOID* text, DWORD count, LPDWORD done, LPVOID) {
    consoleText.append(static_cast<const wchar_t*>(text), count);
    *done = count;
    return TRUE;
}

BOOL WINAPI NoConsole(HANDLE, LPDWORD) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL WINAPI KeptFileBytes(HANDLE, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED) {
    fileBytes.append(static_cast<const char*>(bytes), count);
    *done = count;
    return TRUE;
}

TEST_F(Win32CallTest, AConsoleIsWrittenInUtf16AndAFileInTheUtf8Bytes) {
    const std::string text = "Text6 = \"M\xC3\xBCller\" \xE2\x94\x80\n";  // a u umlaut, a box-drawing line
    Calls.WriteConsoleW = &KeptConsoleText;
    Calls.WriteFile = &KeptFileBytes;
    HostSystem backend;
    for (const bool console : {true, false}) {
        SCOPED_TRACE(console ? "a console" : "redirected");
        consoleText.clear();
        fileBytes.clear();
        Calls.GetConsoleMode = console ? &AConsole : &NoConsole;
        EXPECT_EQ(backend.WriteStream(Stream::Output, text.data(), text.size()), static_cast<long long>(text.size()));
        EXPECT_EQ(consoleText, console ? std::wstring(L"Text6 = \"M\u00FCller\" \u2500\n") : std::wstring());
        EXPECT_EQ(fileBytes, console ? std::string() : text);
    }
    // A sequence cut at the end of a write is left for the next one.
    Calls.GetConsoleMode = &AConsole;
    consoleText.clear();
    EXPECT_EQ(backend.WriteStream(Stream::Output, "M\xC3", 2), 1);
    EXPECT_EQ(backend.WriteStream(Stream::Output, "\xC3\xBC", 2), 2);
    EXPECT_EQ(consoleText, L"M\u00FC");
}

// The arguments come from the UTF-16 command line, not the ANSI argv.
LPWSTR WINAPI AWideCommandLine() {
    static wchar_t line[] = L"plyedit.exe --set \"Text6=M\u00FCller \u0141\" T.QZT";
    return line;
}

TEST_F(Win32CallTest, TheArgumentsAreTheUtf16CommandLineInUtf8) {
    Calls.GetCommandLineW = &AWideCommandLine;
    char ansi[] = "plyedit.exe";
    char* given[] = {ansi, nullptr};
    int argc = 1;
    char** argv = given;
    UseUtf8Arguments(argc, argv);
    ASSERT_EQ(argc, 4);
    EXPECT_EQ(std::string(argv[0]), "plyedit.exe");
    EXPECT_EQ(std::string(argv[1]), "--set");
    EXPECT_EQ(std::string(argv[2]), "Text6=M\xC3\xBCller \xC5\x81");
    EXPECT_EQ(std::string(argv[3]), "T.QZT");
    EXPECT_EQ(argv[4], nullptr);
}

// Names given in UTF-8 are the system's names in UTF-16.
TEST_F(Win32CallTest, AUtf8NameIsTheFileOfThatName) {
    HostSystem backend;
    const char* name = "M\xC3\xBCller.QZT";
    OpenRequest request;
    request.Read = true;
    request.Write = true;
    request.CreateNew = true;
    FileInfo info;
    const HostFile made = backend.OpenFile(name, request, info);
    ASSERT_NE(made, NoFile);
    EXPECT_TRUE(backend.CloseFile(made));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(L"M\u00FCller.QZT")));
    std::vector<std::string> listed;
    ASSERT_TRUE(backend.ListDirectory(".", [](void* context, const char* entry) {
        static_cast<std::vector<std::string>*>(context)->push_back(entry);
    }, &listed));
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
    EXPECT_TRUE(backend.RemoveFile(name));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(L"M\u00FCller.QZT")));
}

}  // namespace
