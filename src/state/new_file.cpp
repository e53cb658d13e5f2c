#include "state/new_file.h"

namespace state {

namespace {

struct Memory {
    const void* Bytes;
    std::size_t Size;
};

platform::HostErrorCode FillFromMemory(void* context, platform::HostFile file) {
    const auto& memory = *static_cast<const Memory*>(context);
    return WriteAllAt(file, memory.Bytes, memory.Size, 0);
}

}  // namespace

platform::HostErrorCode WriteAllAt(platform::HostFile file, const void* bytes, std::size_t size, std::int64_t offset) {
    platform::HostSystem& host = platform::Host();
    const auto* from = static_cast<const unsigned char*>(bytes);
    for (std::size_t done = 0; done < size;) {
        const long long n = host.WriteAt(file, from + done, size - done, offset + static_cast<std::int64_t>(done));
        if (n < 0) return host.LastError();
        if (n == 0) return platform::ErrorOf(platform::HostFailure::DiskFull);
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

platform::HostErrorCode WriteNewFile(const char* name, std::uint32_t permissions, FillNewFile fill, void* context,
                                     platform::FileInfo* created) {
    platform::HostSystem& host = platform::Host();
    platform::OpenRequest create;
    create.Write = true;
    create.CreateNew = true;
    create.Permissions = permissions;
    platform::FileInfo info;
    const platform::HostFile file = host.OpenFile(name, create, info);
    if (file == platform::NoFile) return host.LastError();
    if (created != nullptr) *created = info;
    platform::HostErrorCode error = fill(context, file);
    if (error == 0 && !host.FlushFile(file)) error = host.LastError();
    if (!host.CloseFile(file) && error == 0) error = host.LastError();
    if (error != 0) (void)host.RemoveFile(name);
    return error;
}

platform::HostErrorCode WriteNewFile(const char* name, std::uint32_t permissions, const void* bytes, std::size_t size,
                                     platform::FileInfo* created) {
    Memory memory{bytes, size};
    return WriteNewFile(name, permissions, &FillFromMemory, &memory, created);
}

}  // namespace state
