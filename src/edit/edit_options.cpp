/*
 * Turns the command line into Options in two stages. ParseArguments checks the form of the
 * arguments and which of them go together, leaving field names and values as text. CheckSettings
 * then resolves that text against options.Layout, so the layout has to be settled before it is
 * called. Both end the program at the first problem, through UsageError or Stop.
 */
#include "edit/edit_options.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "edit/edit_lines.h"
#include "manual/command_line.h"
#include "manual/exit_status.h"
#include "manual/help_text.h"
#include "manual/manual.h"

namespace edit {

namespace {

const manual::Manual& Manual = manual::PlyeditManual;

}  // namespace

Options ParseArguments(int argc, const char* const* argv) {
    Options options;
    bool haveFile = false;
    bool layoutGiven = false;
    bool help = false;
    bool version = false;
    manual::CommandLine line(Manual.Options, argc, argv);
    manual::Argument argument;
    while (line.Next(argument)) {
        if (argument.What == manual::Argument::Operand) {
            if (haveFile) UsageError("more than one FILE");
            options.File = argument.Value;
            haveFile = true;
            continue;
        }
        // The switch below reads argument.Row, so anything but a known option has to end here.
        if (argument.What != manual::Argument::Known) UsageError(std::string(manual::Problem(argument).View()));
        const std::string_view value = argument.Value;
        switch (argument.Row->Id) {
            case manual::HelpOption: help = true; break;
            case manual::VersionOption: version = true; break;
            case manual::DryRunOption: options.DryRun = true; break;
            case manual::EditForceOption: options.Force = true; break;
            case manual::UndoOption: options.Undo = true; break;
            case manual::EditLayoutOption: {
                const auto layout = records::ParseLayout(value);
                if (!layout) UsageError("unknown layout '" + std::string(value) + "'");
                options.Layout = *layout;
                options.LayoutGiven = true;
                layoutGiven = true;
                break;
            }
            case manual::EditRecordOption: {
                long long n = -1;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
                // from_chars stops at the first character it cannot use, so "12x" is refused
                // because end falls short of the text's end. "+5" fails at its first character, a
                // number too large for long long sets error, and "-1" parses but is below 0. When
                // the option is repeated, the last number stands.
                if (value.empty() || error != std::errc() || end != value.data() + value.size() || n < 0) {
                    UsageError("record number '" + std::string(value) + "' is not a number");
                }
                options.Record = n;
                break;
            }
            case manual::SetOption: {
                // The split is at the first equals sign: "A=b=c" gives the name "A" and the value
                // "b=c". "A=" passes with an empty value, which is left for EncodeValue to judge,
                // while "=b" has no name and is refused. Target and Bytes stay empty until
                // CheckSettings fills them.
                const std::size_t equals = value.find('=');
                if (equals == std::string_view::npos || equals == 0) {
                    UsageError("--set takes FIELD=VALUE, not '" + std::string(value) + "'");
                }
                options.Sets.push_back({std::string(value.substr(0, equals)), std::string(value.substr(equals + 1)), {}, {}});
                break;
            }
            default: break;
        }
    }
    // Help and version wait until the loop has read every argument, so an unknown option beside
    // --help is still a usage error. They come before the FILE check because neither needs one,
    // and help wins when both are given.
    if (help) {
        manual::WriteHelp(Manual, &ToOutput);
        End(manual::DoneStatus);
    }
    if (version) {
        manual::WriteVersion(Manual, PLYCONV_VERSION, &ToOutput);
        End(manual::DoneStatus);
    }
    if (!haveFile) UsageError("no FILE given");
    if (options.Undo) {
        // A Record of 0 or more means --record was given, since the parser lets no negative number
        // through.
        if (options.DryRun || layoutGiven || options.Record >= 0 || !options.Sets.empty()) {
            UsageError("--undo takes only --force and FILE");
        }
    } else {
        if (options.Record < 0) UsageError("--record N is needed");
        if (options.Sets.empty()) UsageError("--set FIELD=VALUE is needed");
    }
    return options;
}

void CheckSettings(Options& options) {
    for (Setting& set : options.Sets) {
        std::string problem;
        if (!ResolveField(options.Layout, set.Name, set.Target, problem)) Stop(manual::UsageStatus, problem);
        // EncodeValue needs the Target that ResolveField has just filled. Its nonzero result is
        // used as the exit status, whereas an unknown field ends with UsageStatus.
        const int status = EncodeValue(options.Layout, set.Target, set.Value, options.Force, set.Bytes, problem);
        if (status != 0) Stop(status, problem);
    }
    // This needs each Target resolved, so it follows the loop above. Each pair is compared once,
    // as ranges that exclude their end: offset 10 with size 4 covers 10 to 13. A field at 14 with
    // size 2 passes, because 14 < 14 is false; one at 12 with size 1 is refused, because 10 < 13
    // and 12 < 14 both hold.
    for (std::size_t i = 0; i < options.Sets.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const records::NamedField& a = options.Sets[i].Target.Field;
            const records::NamedField& b = options.Sets[j].Target.Field;
            if (a.Offset < b.Offset + b.Size && b.Offset < a.Offset + a.Size) {
                UsageError("--set " + a.Name + " and --set " + b.Name + " set the same bytes");
            }
        }
    }
}

}  // namespace edit
