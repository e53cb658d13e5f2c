#pragma once
// The command line of both tools. It is read before anything else happens,
// and nothing but the exact options below converts a file: a mistyped
// option or a stray word is a usage error, exit status 64.
#include <string_view>

namespace run {

inline constexpr int UsageStatus = 64;

enum class Action {
    Convert,     // no option, or only --force and --keep-original
    Check,       // --check: the dry run
    FinishSwap,  // --finish-swap: complete a swap that stopped between delete and rename
    Help,        // -h, --help
    Version,     // --version
    Usage,       // anything else
};

struct RunOptions {
    Action What = Action::Convert;
    bool Force = false;         // convert a file that looks converted already
    bool KeepOriginal = false;  // keep the original player file as PLAYERS.OLD
    std::string_view Bad;       // the word that made it a usage error
};

[[nodiscard]] RunOptions ParseArguments(int argc, const char* const* argv);

// Writes the usage (the short form) or the help (usage, what the tool does,
// the exit statuses) to standard output, or the usage to standard error.
void WriteUsage(std::string_view tool, char layout, bool toStandardError);
void WriteHelp(std::string_view tool, char layout);

}  // namespace run
