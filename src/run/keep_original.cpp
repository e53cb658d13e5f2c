/*
 * Puts a second name, PLAYERS.OLD, on the player file's data before the swap, or copies the data
 * where hard links do not exist. KeepOriginal repeats the check for an existing entry itself, then
 * tries the link, and falls back to CopyFile for one failure only. Failures it detects go through
 * Refuse, which ends the run, so a return means the link or copy reported success.
 */
#include "run/keep_original.h"

#include "dos/dos_name.h"
#include "host/host.h"
#include "host/bounded_text.h"
#include "run/file_copy.h"
#include "run/stops.h"

namespace run {

namespace {

// Refuses: PLAYERS.OLD exists (error 0), or the host error that kept it
// from being made, named by its DOS number.
[[noreturn]] void Refuse(std::string_view what, platform::HostErrorCode error) {
    platform::MessageText line("PLAYERS.OLD ");
    line.Append(what);
    if (error != 0) {
        line.Append(" (DOS error ").AppendNumber(platform::DosErrorOf(error, platform::IoKind::Write).Code).Append(")");
    }
    platform::MessageText advice("Nothing was swapped and PLAYERS.QZT is unchanged; a PLAYERS.BAK here is not to be "
                                 "used. ");
    advice.Append(error == 0 ? "Move PLAYERS.OLD away or run without --keep-original."
                             : "Mend the cause (permissions or room in the directory) and run again, or run without "
                               "--keep-original.");
    StopRun(OriginalCopyStatus, line.View(), advice.View());
}

// Copies from into a new file `to` with the given permissions and flushes
// it; 0, or the host error of the first failure.
platform::HostErrorCode CopyFile(const char* from, const char* to, std::uint32_t permissions) {
    platform::FileInfo info;
    const platform::HostFile in = platform::Host().OpenFile(from, platform::OpenRequest{}, info);
    if (in == platform::NoFile) return platform::Host().LastError();
    // The copy's result is held across the close, whose own result is ignored, so the caller gets
    // the error of the copy.
    const platform::HostErrorCode error = CopyOpenFile(in, to, permissions);
    (void)platform::Host().CloseFile(in);
    return error;
}

}  // namespace

void RefuseExistingOriginal() {
    bool found = false;
    // An entry such as players.old counts too, whichever spelling the directory holds. When the
    // directory cannot be scanned, only the exact spelling is looked up.
    const bool scanned = platform::ForEachCaseVariant(".", OriginalFileName, [&found](const char*) { found = true; });
    platform::FileInfo info;
    if (!scanned) found = platform::Host().LookUp(OriginalFileName, info);
    if (found) Refuse("exists already: it is never overwritten", 0);
}

void KeepOriginal(const platform::FileInfo& player) {
    RefuseExistingOriginal();
    const platform::HostPathText source = platform::RememberedDosName(PlayerFileName);
    // The link is made from the remembered host spelling of the player file, which may differ in
    // case from PLAYERS.QZT.
    if (platform::Host().MakeLink(source.CStr(), OriginalFileName)) return;
    const platform::HostFailure failure = platform::ErrorMeaning(platform::Host().LastError());
    // An entry can appear between the check above and the link, so the link's own failure is the
    // last word on that.
    if (failure == platform::HostFailure::Exists) Refuse("exists already: it is never overwritten", 0);
    // Only a missing hard-link facility leads to the copy; a refusal for permissions, for example,
    // stops here.
    if (failure != platform::HostFailure::NoHardLinks) Refuse("cannot be made", platform::Host().LastError());
    const platform::HostErrorCode error = CopyFile(source.CStr(), OriginalFileName, player.Permissions);
    if (error != 0) Refuse("cannot be made", error);
}

}  // namespace run
