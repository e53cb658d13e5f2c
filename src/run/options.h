#pragma once
// The command line of both tools, read against their option table before
// anything else happens. Nothing but the exact options converts a file: a
// mistyped option, a stray word or two options that cannot go together is
// a usage error (status 64), said in one line.
namespace run {

enum class Action {
    Convert,     // no option, or only --force and --keep-original
    Check,       // --check: the dry run
    FinishSwap,  // --finish-swap: complete a swap that stopped between delete and rename
};

struct RunOptions {
    Action What = Action::Convert;
    bool Force = false;         // convert a file that looks converted already
    bool KeepOriginal = false;  // keep the original player file as PLAYERS.OLD
    bool Json = false;          // --check's report as one JSON document
};

// Reads the command line of the tool named. --help, --version and a usage
// error are answered here and end the program; anything else is what the
// run is to do.
[[nodiscard]] RunOptions ReadCommandLine(const char* tool, int argc, const char* const* argv);

}  // namespace run
