#pragma once
// A fault host under which a file becomes shorter while a program reads it,
// as another program that cuts it would make it: before the chosen read of
// a file opened under the given name, the file is cut to the given size.
// A program that goes on reading at the end of the file is stopped (Killed
// is thrown at the read) once reads that found no byte pass a bound, so
// that an endless loop fails its test instead of never ending.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "fault_host.h"

namespace testing_support {

class ShrinkingHost : public FaultHost {
public:
    static constexpr long EmptyReadBound = 1000;

    ShrinkingHost(const std::filesystem::path& interpreterDirectory, std::string name, long atRead, std::int64_t size);

    long Reads = 0;        // reads of the file so far
    bool Shrunk = false;   // the file was cut
    long EmptyReads = 0;   // reads of it that found no byte

    platform::HostFile OpenFile(const char* path, const platform::OpenRequest& request,
                                platform::FileInfo& info) override;
    bool CloseFile(platform::HostFile file) override;
    long long ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) override;

private:
    std::string name_;
    long atRead_;
    std::int64_t size_;
    std::string path_;                    // the path it was opened under
    std::set<platform::HostFile> files_;  // the open descriptors of it
};

}  // namespace testing_support
