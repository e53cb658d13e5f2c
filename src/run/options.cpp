/*
 * Turns the arguments into a RunOptions for one tool, using that tool's manual as the option
 * table. The loop only collects what was given; help, version and the rules on combinations are
 * settled after it, so the order of valid options does not matter. Help, version and usage errors
 * halt the process, so the caller gets back only a combination that passed the checks.
 */
#include "run/options.h"

#include "manual/command_line.h"
#include "manual/help_text.h"
#include "dos/console.h"
#include "host/dos_error.h"
#include "dos/runtime.h"
#include "run/run_names.h"

namespace run {

// The run time stops with DOS numbers, which the table names as statuses.
static_assert(manual::NoPlayerFileStatus == platform::IoFileNotFound);
static_assert(manual::AccessDeniedStatus == platform::IoAccessDenied);
static_assert(manual::OutputClosedStatus == platform::IoInvalidHandle);
static_assert(manual::OutputFullStatus == platform::IoShortWrite);
static_assert(manual::TooManyOpenFilesStatus == platform::IoTooManyOpenFiles);
static_assert(manual::WriteProtectedStatus == platform::IoWriteProtected);

namespace {

// A name that no manual carries falls back to the plyconva manual, so the caller always has an
// option table to read against.
const manual::Manual& ManualOf(const char* tool) {
    for (const manual::Manual* m : manual::Manuals()) {
        if (m->Name == tool) return *m;
    }
    return manual::PlyconvaManual;
}

void ToOutput(std::string_view line) { platform::WriteLine(line); }
// The usage error's lines name the program themselves.
void ToError(std::string_view line) {
    platform::MessageText text(line);
    text.Append(platform::HostLineEnd());
    (void)platform::WriteAll(platform::Stream::Error, text.View());
}

[[noreturn]] void UsageError(const manual::Manual& m, std::string_view problem) {
    manual::WriteUsageError(m, problem, &ToError);
    platform::Halt(UsageStatus);
}

}  // namespace

RunOptions ReadCommandLine(const char* tool, int argc, const char* const* argv) {
    const manual::Manual& m = ManualOf(tool);
    RunOptions options;
    bool help = false;
    bool version = false;
    // The repair converts nothing: the conversion's options make no sense with it.
    const manual::Option* finish = nullptr;
    const manual::Option* conversionOption = nullptr;
    const manual::Option* json = nullptr;
    manual::CommandLine line(m.Options, argc, argv);
    manual::Argument argument;
    while (line.Next(argument)) {
        // The first bad argument halts at once, before help or version is acted on: --help
        // followed by an unknown word is a usage error, not a help page.
        if (argument.What != manual::Argument::Known) UsageError(m, manual::Problem(argument).View());
        switch (argument.Row->Id) {
            case manual::HelpOption: help = true; break;
            case manual::VersionOption: version = true; break;
            case manual::CheckOption: options.What = Action::Check; break;
            case manual::ForceOption: options.Force = true; break;
            case manual::KeepOriginalOption: options.KeepOriginal = true; break;
            case manual::FinishSwapOption: finish = argument.Row; break;
            case manual::CheckJsonOption: json = argument.Row; break;
            default: break;
        }
        if (argument.Row->Id == manual::CheckOption || argument.Row->Id == manual::ForceOption ||
            argument.Row->Id == manual::KeepOriginalOption) {
            // The last of these options given is the one the conflict message names: with --check
            // --force --finish-swap that is --force.
            conversionOption = argument.Row;
        }
    }
    // Help is tested first, so --help --version prints the help only. Both also win over the
    // conflicts below: --help --check --finish-swap prints help and halts with 0.
    if (help) {
        manual::WriteHelp(m, &ToOutput);
        platform::Halt(0);
    }
    if (version) {
        manual::WriteVersion(m, PLYCONV_VERSION, &ToOutput);
        platform::Halt(0);
    }
    if (finish != nullptr && conversionOption != nullptr) {
        UsageError(m, manual::Conflict(*finish, *conversionOption).View());
    }
    // This must come before the --json test, which reads the action: --finish-swap --json is then
    // refused, since the action is no longer Check.
    if (finish != nullptr) options.What = Action::FinishSwap;
    // Tested after the loop so that --json --check is accepted as well as --check --json.
    if (json != nullptr && options.What != Action::Check) UsageError(m, "--json is for the report of --check");
    options.Json = json != nullptr;
    return options;
}

}  // namespace run
