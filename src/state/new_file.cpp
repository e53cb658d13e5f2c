/*
 * Creates a file exclusively, lets a callback fill it, then flushes, closes and optionally syncs
 * the directory, deleting the file if a step after the create fails. The overload for bytes in
 * memory hands them as context to FillFromMemory, which writes them through WriteAllAt.
 */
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
        // A write may store less than asked: if 4 of 10 bytes go out, the next pass sends 6 from
        // byte 4 at offset + 4.
        const long long n = host.WriteAt(file, from + done, size - done, offset + static_cast<std::int64_t>(done));
        if (n < 0) return host.LastError();
        if (n == 0) return platform::ErrorOf(platform::HostFailure::DiskFull);
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

Created WriteNewFile(const char* name, std::uint32_t permissions, Sync sync, FillNewFile fill, void* context,
                     platform::FileInfo* created) {
    platform::HostSystem& host = platform::Host();
    platform::OpenRequest create;
    create.Write = true;
    create.CreateNew = true;
    create.Permissions = permissions;
    platform::FileInfo info;
    const platform::HostFile file = host.OpenFile(name, create, info);
    // Returns without RemoveFile, because a file already under this name is not this call's to
    // delete.
    if (file == platform::NoFile) return {host.LastError(), false};
    if (created != nullptr) *created = info;
    Created made;
    made.Error = fill(context, file);
    if (made.Error == 0 && !host.FlushFile(file)) made.Error = host.LastError();
    // Closes even after a failed fill or flush, but keeps the earlier error.
    if (!host.CloseFile(file) && made.Error == 0) made.Error = host.LastError();
    // Set before the directory sync, so a sync failure leaves Written true with Error set.
    made.Written = made.Error == 0;
    if (made.Written && sync == Sync::Directory && !host.FlushDirectory(".")) made.Error = host.LastError();
    if (made.Error != 0) (void)host.RemoveFile(name);
    return made;
}

Created WriteNewFile(const char* name, std::uint32_t permissions, Sync sync, const void* bytes, std::size_t size,
                     platform::FileInfo* created) {
    Memory memory{bytes, size};
    return WriteNewFile(name, permissions, sync, &FillFromMemory, &memory, created);
}

}  // namespace state
