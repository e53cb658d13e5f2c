/*
 * Writes the program's messages and ends it. Err and Out escape their line before writing, while
 * ToOutput and ToError write theirs as given. A failed write is remembered in WriteFailed, which
 * End consults, so the loss still shows in the exit status.
 */
#include "edit/edit_lines.h"

#include "manual/exit_status.h"
#include "manual/help_text.h"
#include "manual/manual.h"
#include "dos/console.h"
#include "host/removal.h"
#include "dos/runtime.h"
#include "text/quoting.h"

namespace edit {

namespace {

const manual::Manual& Manual = manual::PlyeditManual;

}  // namespace

bool WriteFailed = false;

[[noreturn]] void End(int status) {
    // Only a successful status is replaced; a status that already tells of a failure is kept.
    platform::Halt(status == manual::DoneStatus && WriteFailed ? manual::FailedStatus : status);
}

void Err(const std::string& line) {
    if (!platform::WriteAll(platform::Stream::Error, "plyedit: " + text::Shown(line) + "\n")) WriteFailed = true;
}

void Out(const std::string& line, bool changed) {
    const platform::IoResultCode code = platform::WriteOutput(text::Shown(line) + "\n");
    if (code == platform::IoOk) return;
    WriteFailed = true;
    Err(line);
    // The flag only chooses the wording, so a caller that has already altered the file must pass
    // true, or the message would deny the change.
    Err("standard output cannot be written (DOS error " + std::to_string(code) + ")" +
        (changed ? "" : "; nothing was changed"));
    End(manual::FailedStatus);
}

[[noreturn]] void Stop(int status, const std::string& line) {
    Err(line);
    End(status);
}

void ToOutput(std::string_view line) {
    // Unlike Out, this does not stop at a failed write: the remaining lines are still tried.
    if (platform::WriteOutput(line) != platform::IoOk || platform::WriteOutput("\n") != platform::IoOk) WriteFailed = true;
}
void ToError(std::string_view line) {
    if (!platform::WriteAll(platform::Stream::Error, line) || !platform::WriteAll(platform::Stream::Error, "\n")) {
        WriteFailed = true;
    }
}

[[noreturn]] void UsageError(const std::string& problem) {
    // The problem is escaped here because ToError does not do it.
    manual::WriteUsageError(Manual, text::Shown(problem), &ToError);
    End(manual::UsageStatus);
}

std::string IfNotYours(const char* name) {
    if (platform::MayRemove(name)) return "remove it if you did not make it";
    platform::MessageText step("if you did not make it, ");
    platform::AppendRemovalStep(step, "remove", name);
    return std::string(step.View());
}

std::string DosCode(platform::HostErrorCode error) {
    return "DOS error " + std::to_string(platform::DosErrorOf(error, platform::IoKind::Other).Code);
}

}  // namespace edit
