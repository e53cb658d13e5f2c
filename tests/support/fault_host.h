#pragma once
// A host that counts every file, name and process call the program makes
// and fails the chosen ones with a chosen host error. The console streams,
// the clock and sleeps are not counted: they are TestHost's. Nor are the
// calls that have no failure to give: CurrentUser, FileSizeLimit,
// Environment (PATH answers the interpreter's directory), HoldStopSignals,
// ExitProcess and LastError. The interpreter is the real command.com, run by the backend.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_host.h"

namespace testing_support {

// Each host call the fault host counts, by what it does.
enum class Operation {
    Open,
    Create,  // an OpenFile whose request has CreateNew
    Close,
    Read,
    Write,
    DescribeFile,
    SetFileSize,
    FlushFile,
    StartWriteBack,
    CopyOwnerAndMode,
    LookUp,
    LookUpTarget,
    ListDirectory,
    MakeLink,
    RemoveFile,
    RenameNoReplace,
    FlushDirectory,
    MayAccess,
    FreeBytes,
    LockDirectory,
    RunProgram,
};

const char* OperationName(Operation operation);

// Every call from First on, as long as Count calls, fails.
inline constexpr long Forever = LONG_MAX;

// Which calls fail. The calls are numbered from 1 among those the filter
// lets through: all of them, or only one operation, or only calls on one
// file (matched by its last path component, or by the name it was opened
// under for an open file).
struct FaultPlan {
    long First = 0;  // 0: nothing fails
    long Count = 1;
    platform::HostErrorCode Error = EIO;
    std::optional<Operation> Only;
    std::string File;
    // When set, only calls made while it answers true count.
    std::function<bool()> While;
    // The first call planned to fail never returns: the program is killed
    // there (Killed is thrown), after every call before it took effect.
    bool Kill = false;
};

// Thrown where a program is killed; Call is the call it was killed at.
struct Killed {
    Operation Call;
};

class FaultHost : public TestHost {
public:
    explicit FaultHost(const std::filesystem::path& interpreterDirectory);

    FaultPlan Plan;
    long Calls = 0;    // every counted call
    long Matched = 0;  // the calls the plan's filter let through
    long Failed = 0;   // calls failed on purpose
    // Calls the filter let through after the last one failed on purpose:
    // the retry that went through, or whatever came next.
    long MatchedAfterFailure = 0;
    std::optional<Operation> FirstFailure;    // what the first failed call was
    std::map<Operation, long> PerOperation;  // counted calls of each operation
    std::vector<Operation> Sequence;          // every counted call, in order
    // The counted calls made on a thread other than the one that made the
    // host (the read made ahead), by operation.
    std::map<Operation, long> AheadPerOperation;
    [[nodiscard]] bool OnHelperThread() const { return std::this_thread::get_id() != main_; }
    // Every open and create: the name it was given, whether it creates, and
    // whether the description may be the one the open brought
    // (OpenRequest::CachedInfo).
    struct OpenCall {
        std::string File;
        bool Create;
        bool CachedInfo;
    };
    std::vector<OpenCall> Opens;

    // Whether LockDirectory takes the backend's lock, which this process
    // then holds until it ends; when not, the call is counted and answers
    // Taken, so that programs run after it in the same directory, here or
    // as children, are not kept out.
    bool LockForReal = true;

    // Closes the files the program left open: a stopped run leaves its
    // files. (The directory lock is the backend's own and stays held; a
    // fresh directory for every run keeps it out of the next one.)
    void CloseLeftOpen();
    // How many files the program holds open now.
    [[nodiscard]] std::size_t OpenFiles() const { return files_.size(); }

    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override;
    bool CloseFile(platform::HostFile file) override;
    long long ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) override;
    long long WriteAt(platform::HostFile file, const void* buffer, std::size_t count, std::int64_t offset) override;
    bool DescribeFile(platform::HostFile file, platform::FileInfo& info) override;
    bool SetFileSize(platform::HostFile file, std::int64_t size) override;
    bool FlushFile(platform::HostFile file) override;
    bool StartWriteBack(platform::HostFile file, std::int64_t offset, std::int64_t length) override;
    bool CopyOwnerAndMode(platform::HostFile file, const platform::FileInfo& like) override;
    bool LookUp(const char* path, platform::FileInfo& info) override;
    bool LookUpTarget(const char* path, platform::FileInfo& info) override;
    bool ListDirectory(const char* directory, void (*visit)(void* context, const char* name), void* context) override;
    bool MakeLink(const char* from, const char* to) override;
    bool RemoveFile(const char* path) override;
    bool RenameNoReplace(const char* from, const char* to) override;
    bool FlushDirectory(const char* directory) override;
    bool MayAccess(const char* path, int access) override;
    bool FreeBytes(const char* path, std::uint64_t& bytes) override;
    platform::DirectoryLock LockDirectory(const char* directory) override;
    const char* Environment(const char* name) override;
    // Forwards to the backend: the real interpreter runs.
    bool RunProgram(const char* path, const char* commandTail, platform::ChildEnd& end) override;
    // A clock that moves on 10 ms at every reading, noon onwards: the
    // start-up calibration of the wait loop takes a few readings instead
    // of 80 ms of polling.
    platform::HostTime TimeOfDay() override;

protected:
    // Counts the call; true (with the plan's error left) when it is to fail.
    bool Fails(Operation operation, const std::string& file);

private:
    std::string NameOf(platform::HostFile file) const;

    std::string path_;
    std::thread::id main_ = std::this_thread::get_id();
    long clockReadings_ = 0;
    std::map<platform::HostFile, std::string> files_;  // open file -> the name it was opened under
};

}  // namespace testing_support
