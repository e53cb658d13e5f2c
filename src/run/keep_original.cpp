#include "run/keep_original.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_name.h"
#include "platform/host.h"
#include "platform/bounded_text.h"
#include "run/conversion_run.h"
#include "run/player_directory.h"

namespace run {

namespace {

[[noreturn]] void Refuse(std::string_view what, int error) {
    platform::MessageText line("PLAYERS.OLD ");
    line.Append(what);
    if (error != 0) line.Append(" (").Append(std::strerror(error)).Append(")");
    StopRun(OriginalCopyStatus, line.View(),
            "Nothing was swapped and PLAYERS.QZT is unchanged. Move PLAYERS.OLD away or run without --keep-original.");
}

// Errors of a file system that cannot make hard links.
bool NoHardLinks(int error) {
    return error == EPERM || error == ENOTSUP || error == EXDEV || error == EMLINK || error == ENOSYS;
}

// Copies from into a new file `to` with the given permissions and flushes
// it; 0, or the errno of the first failure.
int CopyFile(const char* from, const char* to, std::uint32_t permissions) {
    static unsigned char buffer[65536];
    platform::HostSystem& host = platform::Host();
    const int in = host.Open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (in < 0) return errno;
    const int out = host.Open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(permissions));
    if (out < 0) {
        const int error = errno;
        host.Close(in);
        return error;
    }
    int error = 0;
    for (;;) {
        const ssize_t n = host.Read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error = errno;
            break;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t w = host.Write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) error = w < 0 ? errno : ENOSPC;
            if (w > 0) done += w;
        }
        if (error != 0) break;
    }
    if (error == 0 && host.Sync(out) != 0) error = errno;
    if (host.Close(out) != 0 && error == 0) error = errno;
    host.Close(in);
    if (error != 0) host.Unlink(to);
    return error;
}

}  // namespace

void RefuseExistingOriginal() {
    bool found = false;
    (void)platform::ForEachCaseVariant(".", OriginalFileName, [&found](const char*) { found = true; });
    platform::HostPathText path;
    if (found || platform::ResolveDosName(OriginalFileName, path)) Refuse("exists already: it is never overwritten", 0);
}

void KeepOriginal(const platform::FileInfo& player) {
    RefuseExistingOriginal();
    const platform::HostPathText source = platform::RememberedDosName(PlayerFileName);
    if (platform::Host().Link(source.CStr(), OriginalFileName) == 0) return;
    const int error = errno;
    if (error == EEXIST) Refuse("exists already: it is never overwritten", 0);
    if (!NoHardLinks(error)) Refuse("cannot be made", error);
    const int copyError = CopyFile(source.CStr(), OriginalFileName, player.Permissions);
    if (copyError != 0) Refuse("cannot be made", copyError);
}

}  // namespace run
