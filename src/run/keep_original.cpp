#include "run/keep_original.h"

#include "platform/dos_name.h"
#include "platform/host.h"
#include "platform/bounded_text.h"
#include "run/conversion_run.h"
#include "run/player_directory.h"

namespace run {

namespace {

// Refuses; a host error, when given (not 0), is named by its DOS number.
[[noreturn]] void Refuse(std::string_view what, platform::HostErrorCode error) {
    platform::MessageText line("PLAYERS.OLD ");
    line.Append(what);
    if (error != 0) {
        line.Append(" (DOS error ").AppendNumber(platform::DosErrorOf(error, platform::IoKind::Write).Code).Append(")");
    }
    StopRun(OriginalCopyStatus, line.View(),
            "Nothing was swapped and PLAYERS.QZT is unchanged. Move PLAYERS.OLD away or run without --keep-original.");
}

// Copies from into a new file `to` with the given permissions and flushes
// it; 0, or the host error of the first failure.
platform::HostErrorCode CopyFile(const char* from, const char* to, std::uint32_t permissions) {
    static unsigned char buffer[65536];
    platform::HostSystem& host = platform::Host();
    platform::FileInfo info;
    const platform::HostFile in = host.OpenFile(from, platform::OpenRequest{}, info);
    if (in == platform::NoFile) return host.LastError();
    platform::OpenRequest create;
    create.Read = false;
    create.Write = true;
    create.CreateNew = true;
    create.Permissions = permissions;
    const platform::HostFile out = host.OpenFile(to, create, info);
    if (out == platform::NoFile) {
        const platform::HostErrorCode error = host.LastError();
        (void)host.CloseFile(in);
        return error;
    }
    platform::HostErrorCode error = 0;
    for (std::int64_t offset = 0; error == 0;) {
        const long long n = host.ReadAt(in, buffer, sizeof buffer, offset);
        if (n < 0) error = host.LastError();
        if (n <= 0) break;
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
    (void)host.CloseFile(in);
    if (error != 0) (void)host.RemoveFile(to);
    return error;
}

}  // namespace

void RefuseExistingOriginal() {
    bool found = false;
    const bool scanned = platform::ForEachCaseVariant(".", OriginalFileName, [&found](const char*) { found = true; });
    platform::FileInfo info;
    if (!scanned) found = platform::Host().LookUp(OriginalFileName, info);
    if (found) Refuse("exists already: it is never overwritten", 0);
}

void KeepOriginal(const platform::FileInfo& player) {
    RefuseExistingOriginal();
    const platform::HostPathText source = platform::RememberedDosName(PlayerFileName);
    if (platform::Host().MakeLink(source.CStr(), OriginalFileName)) return;
    const platform::HostFailure failure = platform::ErrorMeaning(platform::Host().LastError());
    if (failure == platform::HostFailure::Exists) Refuse("exists already: it is never overwritten", 0);
    if (failure != platform::HostFailure::NoHardLinks) Refuse("cannot be made", platform::Host().LastError());
    const platform::HostErrorCode error = CopyFile(source.CStr(), OriginalFileName, player.Permissions);
    if (error != 0) Refuse("cannot be made", error);
}

}  // namespace run
