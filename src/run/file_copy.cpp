/*
 * Copies an already open file to a new name in blocks, reading and writing at explicit offsets,
 * and leaves no partial copy behind if it can remove it.
 */
#include "run/file_copy.h"

namespace run {

platform::HostErrorCode CopyOpenFile(platform::HostFile in, const char* to, std::uint32_t permissions) {
    // Static, so two copies must not run at the same time.
    static unsigned char buffer[65536];
    platform::HostSystem& host = platform::Host();
    platform::OpenRequest create;
    create.Read = false;
    create.Write = true;
    create.CreateNew = true;
    create.Permissions = permissions;
    platform::FileInfo info;
    const platform::HostFile out = host.OpenFile(to, create, info);
    if (out == platform::NoFile) return host.LastError();
    platform::HostErrorCode error = 0;
    for (std::int64_t offset = 0; error == 0;) {
        const long long n = host.ReadAt(in, buffer, sizeof buffer, offset);
        if (n < 0) error = host.LastError();
        if (n <= 0) break;
        // A write may store less than asked: if 40000 of 65536 bytes go out, the next pass writes
        // the other 25536.
        for (long long done = 0; done < n && error == 0;) {
            const long long w = host.WriteAt(out, buffer + done, static_cast<std::size_t>(n - done), offset + done);
            // A write that stores nothing has no error of its own: the disk is full.
            if (w <= 0) error = w < 0 ? host.LastError() : platform::ErrorOf(platform::HostFailure::DiskFull);
            if (w > 0) done += w;
        }
        offset += n;
    }
    if (error == 0 && !host.FlushFile(out)) error = host.LastError();
    if (!host.CloseFile(out) && error == 0) error = host.LastError();
    // Reached only once this call has created the file, so one that already bore the name is not
    // removed.
    if (error != 0) (void)host.RemoveFile(to);
    return error;
}

}  // namespace run
