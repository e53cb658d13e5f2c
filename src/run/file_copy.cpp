/*
 * Copies an open file by handing state::WriteNewFile a callback that pumps the bytes across,
 * reading and writing at explicit offsets.
 */
#include "run/file_copy.h"

#include "state/new_file.h"

namespace run {

namespace {

platform::HostErrorCode CopyInto(void* context, platform::HostFile out) {
    // One buffer serves every call, so two copies must not overlap.
    static unsigned char buffer[65536];
    const platform::HostFile in = *static_cast<const platform::HostFile*>(context);
    platform::HostSystem& host = platform::Host();
    for (std::int64_t offset = 0;;) {
        const long long n = host.ReadAt(in, buffer, sizeof buffer, offset);
        if (n < 0) return host.LastError();
        if (n == 0) return 0;
        const platform::HostErrorCode error = state::WriteAllAt(out, buffer, static_cast<std::size_t>(n), offset);
        if (error != 0) return error;
        // A short read is fine: the offset moves by the bytes got, and a read of 0 ends the loop.
        offset += n;
    }
}

}  // namespace

platform::HostErrorCode CopyOpenFile(platform::HostFile in, const char* to, std::uint32_t permissions) {
    return state::WriteNewFile(to, permissions, state::Sync::Later, &CopyInto, &in).Error;
}

}  // namespace run
