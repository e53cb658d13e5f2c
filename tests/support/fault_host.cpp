/*
 * Stands between the program under test and TestHost and makes chosen host calls fail. An override
 * that can fail first asks Fails, which counts the call and holds it against Plan; on true it
 * returns its failure value, otherwise the call goes on to TestHost. OpenFile and CloseFile keep
 * files_ up to date, and NameOf reads it so that calls with only a handle can be matched by file
 * name too. The counters run on for the life of the host, so a new plan on a used host continues
 * from the old Matched and Failed.
 */
#include "fault_host.h"

namespace testing_support {

const char* OperationName(Operation operation) {
    switch (operation) {
        case Operation::Open: return "Open";
        case Operation::Create: return "Create";
        case Operation::Close: return "Close";
        case Operation::Read: return "Read";
        case Operation::Write: return "Write";
        case Operation::DescribeFile: return "DescribeFile";
        case Operation::SetFileSize: return "SetFileSize";
        case Operation::FlushFile: return "FlushFile";
        case Operation::StartWriteBack: return "StartWriteBack";
        case Operation::CopyOwnerAndMode: return "CopyOwnerAndMode";
        case Operation::LookUp: return "LookUp";
        case Operation::LookUpTarget: return "LookUpTarget";
        case Operation::ListDirectory: return "ListDirectory";
        case Operation::MakeLink: return "MakeLink";
        case Operation::RemoveFile: return "RemoveFile";
        case Operation::RenameNoReplace: return "RenameNoReplace";
        case Operation::FlushDirectory: return "FlushDirectory";
        case Operation::MayAccess: return "MayAccess";
        case Operation::FreeBytes: return "FreeBytes";
        case Operation::LockDirectory: return "LockDirectory";
        case Operation::RunProgram: return "RunProgram";
    }
    // Reached only by a value without a case above; a new Operation needs its own case.
    return "?";
}

namespace {

// "/a/b.txt" gives "b.txt"; a null path, or one that ends in a slash, gives an empty string.
std::string LastComponent(const char* path) {
    return path == nullptr ? std::string() : std::filesystem::path(path).filename().string();
}

}  // namespace

FaultHost::FaultHost(const std::filesystem::path& interpreterDirectory) : path_(interpreterDirectory.string()) {}

// Every call is counted before the filters, but only those that pass them raise Matched. With
// First 3 and Count 2, matched calls 3 and 4 fail and call 5 goes through, which leaves Failed at
// 2 and MatchedAfterFailure at 1.
bool FaultHost::Fails(Operation operation, const std::string& file) {
    ++Calls;
    ++PerOperation[operation];
    Sequence.push_back(operation);
    if (OnHelperThread()) ++AheadPerOperation[operation];
    if (Plan.Only && *Plan.Only != operation) return false;
    if (!Plan.File.empty() && Plan.File != file) return false;
    // Asked last, so While runs only for calls that the operation and file filters let through.
    if (Plan.While && !Plan.While()) return false;
    ++Matched;
    // Written as a subtraction because First + Count would overflow when Count is Forever.
    const bool fails = Plan.First > 0 && Matched >= Plan.First && Matched - Plan.First < Plan.Count;
    if (!fails) {
        if (Failed > 0) ++MatchedAfterFailure;
        return false;
    }
    // Leaves before Failed and FirstFailure are touched, and before the override reaches TestHost.
    if (Plan.Kill) throw Killed{operation};
    if (Failed == 0) FirstFailure = operation;
    ++Failed;
    // Starts again at each failure, so it ends up counting from the last one.
    MatchedAfterFailure = 0;
    SetLastError(Plan.Error);
    return true;
}

// A handle that is not in files_ gives an empty name, which no plan with a File matches.
std::string FaultHost::NameOf(platform::HostFile file) const {
    const auto found = files_.find(file);
    return found == files_.end() ? std::string() : found->second;
}

void FaultHost::CloseLeftOpen() {
    // Calls TestHost directly: this class's own CloseFile would count the call, might fail it by
    // plan, and would erase from the map during the loop.
    for (const auto& [file, name] : files_) (void)TestHost::CloseFile(file);
    files_.clear();
}

platform::HostFile FaultHost::OpenFile(const char* path, const platform::OpenRequest& request,
                                       platform::FileInfo& info) {
    // Noted before the plan is asked, so opens that fail or are killed are listed too.
    Opens.push_back({LastComponent(path), request.CreateNew, request.CachedInfo});
    if (Fails(request.CreateNew ? Operation::Create : Operation::Open, LastComponent(path))) {
        return platform::NoFile;
    }
    const platform::HostFile file = TestHost::OpenFile(path, request, info);
    // Only a successful open is entered, so OpenFiles counts real handles.
    if (file != platform::NoFile) files_[file] = LastComponent(path);
    return file;
}

bool FaultHost::CloseFile(platform::HostFile file) {
    // The name has to be looked up before the entry is erased. If the plan kills here, the entry
    // stays and CloseLeftOpen still closes the file.
    const bool fails = Fails(Operation::Close, NameOf(file));
    // As the backend's close does: the file is released even when the call reports an error.
    files_.erase(file);
    const bool closed = TestHost::CloseFile(file);
    // The plan's error is given again because the real close has run since Fails set it.
    return fails ? FailingWith(Plan.Error, false) : closed;
}

long long FaultHost::ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) {
    if (Fails(Operation::Read, NameOf(file))) return -1;
    return TestHost::ReadAt(file, buffer, count, offset);
}

long long FaultHost::WriteAt(platform::HostFile file, const void* buffer, std::size_t count, std::int64_t offset) {
    // A planned failure writes nothing at all; partial writes are not imitated.
    if (Fails(Operation::Write, NameOf(file))) return -1;
    return TestHost::WriteAt(file, buffer, count, offset);
}

bool FaultHost::DescribeFile(platform::HostFile file, platform::FileInfo& info) {
    if (Fails(Operation::DescribeFile, NameOf(file))) return false;
    return TestHost::DescribeFile(file, info);
}

bool FaultHost::SetFileSize(platform::HostFile file, std::int64_t size) {
    if (Fails(Operation::SetFileSize, NameOf(file))) return false;
    return TestHost::SetFileSize(file, size);
}

bool FaultHost::FlushFile(platform::HostFile file) {
    if (Fails(Operation::FlushFile, NameOf(file))) return false;
    return TestHost::FlushFile(file);
}

bool FaultHost::StartWriteBack(platform::HostFile file, std::int64_t offset, std::int64_t length) {
    if (Fails(Operation::StartWriteBack, NameOf(file))) return false;
    return TestHost::StartWriteBack(file, offset, length);
}

bool FaultHost::CopyOwnerAndMode(platform::HostFile file, const platform::FileInfo& like) {
    if (Fails(Operation::CopyOwnerAndMode, NameOf(file))) return false;
    return TestHost::CopyOwnerAndMode(file, like);
}

bool FaultHost::LookUp(const char* path, platform::FileInfo& info) {
    if (Fails(Operation::LookUp, LastComponent(path))) return false;
    return TestHost::LookUp(path, info);
}

bool FaultHost::LookUpTarget(const char* path, platform::FileInfo& info) {
    if (Fails(Operation::LookUpTarget, LastComponent(path))) return false;
    return TestHost::LookUpTarget(path, info);
}

bool FaultHost::ListDirectory(const char* directory, void (*visit)(void* context, const char* name), void* context) {
    if (Fails(Operation::ListDirectory, LastComponent(directory))) return false;
    return TestHost::ListDirectory(directory, visit, context);
}

bool FaultHost::MakeLink(const char* from, const char* to) {
    // Matched by the existing name only: a plan whose File is the new name does not catch this
    // call. RenameNoReplace does the same.
    if (Fails(Operation::MakeLink, LastComponent(from))) return false;
    return TestHost::MakeLink(from, to);
}

bool FaultHost::RemoveFile(const char* path) {
    if (Fails(Operation::RemoveFile, LastComponent(path))) return false;
    return TestHost::RemoveFile(path);
}

bool FaultHost::RenameNoReplace(const char* from, const char* to) {
    if (Fails(Operation::RenameNoReplace, LastComponent(from))) return false;
    return TestHost::RenameNoReplace(from, to);
}

bool FaultHost::FlushDirectory(const char* directory) {
    if (Fails(Operation::FlushDirectory, LastComponent(directory))) return false;
    return TestHost::FlushDirectory(directory);
}

bool FaultHost::MayAccess(const char* path, int access) {
    if (Fails(Operation::MayAccess, LastComponent(path))) return false;
    return TestHost::MayAccess(path, access);
}

bool FaultHost::FreeBytes(const char* path, std::uint64_t& bytes) {
    if (Fails(Operation::FreeBytes, LastComponent(path))) return false;
    return TestHost::FreeBytes(path, bytes);
}

platform::DirectoryLock FaultHost::LockDirectory(const char* directory) {
    // Comes before the LockForReal test, so a plan can make the lock unavailable even when no real
    // lock would be taken.
    if (Fails(Operation::LockDirectory, LastComponent(directory))) return platform::DirectoryLock::Unavailable;
    if (!LockForReal) return platform::DirectoryLock::Taken;
    return TestHost::LockDirectory(directory);
}

const char* FaultHost::Environment(const char* name) {
    // The pointer leads into path_, so it is good for as long as the host lives.
    if (std::string(name) == "PATH") return path_.c_str();
    return TestHost::Environment(name);
}

bool FaultHost::RunProgram(const char* path, const char* commandTail, platform::ChildEnd& end) {
    // On a planned failure no program is started and end is left as it was.
    if (Fails(Operation::RunProgram, LastComponent(path))) return false;
    return TestHost::RunProgram(path, commandTail, end);
}

platform::HostTime FaultHost::TimeOfDay() {
    // Hundredths of a second since midnight, 360000 to the hour. With clockReadings_ at 12345 the
    // answer is 12:02:03 and 45 hundredths.
    const long hundredths = 12L * 360000 + clockReadings_++;
    return {static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
            static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

}  // namespace testing_support
