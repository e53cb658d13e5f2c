/*
 * Watches the descriptors opened under one file name and counts the reads made through them,
 * cutting the file on disk just before the chosen read. OpenFile fills the set that ReadAt
 * consults and CloseFile empties it; other files go straight to FaultHost.
 */
#include "shrinking_host.h"

#include <unistd.h>

#include <stdexcept>

namespace testing_support {

ShrinkingHost::ShrinkingHost(const std::filesystem::path& interpreterDirectory, std::string name, long atRead,
                             std::int64_t size)
    : FaultHost(interpreterDirectory), name_(std::move(name)), atRead_(atRead), size_(size) {
    LockForReal = false;  // runs one after another in one directory
}

platform::HostFile ShrinkingHost::OpenFile(const char* path, const platform::OpenRequest& request,
                                           platform::FileInfo& info) {
    const platform::HostFile file = FaultHost::OpenFile(path, request, info);
    // Compares the last path component alone, so "sub/X.DAT" matches the name "X.DAT".
    if (file != platform::NoFile && std::filesystem::path(path).filename() == name_) {
        files_.insert(file);
        path_ = path;
    }
    return file;
}

bool ShrinkingHost::CloseFile(platform::HostFile file) {
    // Forgotten before the close, since a later open may be given the same descriptor for another
    // file.
    files_.erase(file);
    return FaultHost::CloseFile(file);
}

long long ShrinkingHost::ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) {
    if (files_.count(file) == 0) return FaultHost::ReadAt(file, buffer, count, offset);
    // With atRead_ 3, two reads see the full file and the third already meets the shorter one.
    if (++Reads == atRead_ && !Shrunk) {
        if (::truncate(path_.c_str(), static_cast<off_t>(size_)) != 0) throw std::runtime_error("cannot cut " + path_);
        Shrunk = true;
    }
    const long long n = FaultHost::ReadAt(file, buffer, count, offset);
    // Counts empty reads in total, not in a row: the 1001st throws.
    if (n == 0 && ++EmptyReads > EmptyReadBound) throw Killed{Operation::Read};
    return n;
}

}  // namespace testing_support
