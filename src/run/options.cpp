#include "run/options.h"

#include "platform/console.h"
#include "platform/bounded_text.h"

namespace run {

RunOptions ParseArguments(int argc, const char* const* argv) {
    RunOptions options;
    bool check = false;
    bool finish = false;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "-h" || word == "--help") {
            help = true;
        } else if (word == "--version") {
            version = true;
        } else if (word == "--check") {
            check = true;
        } else if (word == "--force") {
            options.Force = true;
        } else if (word == "--keep-original") {
            options.KeepOriginal = true;
        } else if (word == "--finish-swap") {
            finish = true;
        } else {
            options.What = Action::Usage;
            options.Bad = word;
            return options;
        }
    }
    if (help) {
        options.What = Action::Help;
    } else if (version) {
        options.What = Action::Version;
    } else if (finish) {
        // The repair converts nothing: the conversion's options make no sense with it.
        options.What = check || options.Force || options.KeepOriginal ? Action::Usage : Action::FinishSwap;
        if (options.What == Action::Usage) options.Bad = "--finish-swap";
    } else if (check) {
        options.What = Action::Check;
    }
    return options;
}

namespace {

void Line(bool toStandardError, std::string_view text) {
    if (toStandardError) {
        platform::WriteAdviceLine(text);
    } else {
        platform::WriteLine(text);
    }
}

}  // namespace

void WriteUsage(std::string_view tool, char layout, bool toStandardError) {
    platform::MessageText line("Usage: ");
    line.Append(tool).Append(" [--check] [--force] [--keep-original]");
    Line(toStandardError, line.View());
    line = platform::MessageText("       ");
    line.Append(tool).Append(" --finish-swap | --help | --version");
    Line(toStandardError, line.View());
    line = platform::MessageText("Converts PLAYERS.QZT in the current directory to layout ");
    line.Append(std::string_view(&layout, 1)).Append(".");
    Line(toStandardError, line.View());
}

void WriteHelp(std::string_view tool, char layout) {
    WriteUsage(tool, layout, false);
    constexpr std::string_view Help[] = {
        "",
        "Run it in the directory that holds PLAYERS.QZT, with the directory of command.com on PATH.",
        "Every record is converted into PLAYERS.BAK, which then replaces PLAYERS.QZT.",
        "",
        "  --check          read and convert every record in memory, change nothing, and report",
        "                   what the conversion would do; the exit status is the conversion's",
        "  --force          convert a file that is in layout A or B already",
        "  --keep-original  keep the original player file as PLAYERS.OLD",
        "  --finish-swap    complete a conversion that stopped between deleting PLAYERS.QZT",
        "                   and renaming PLAYERS.BAK",
        "  -h, --help       show this help",
        "  --version        show the version",
        "",
        "Exit status:",
        "  0   converted, PLAYERS.QZT replaced",
        "  1   a record could not be read or written, or too little room; PLAYERS.QZT unchanged",
        "  2   no PLAYERS.QZT",
        "  3   converted into PLAYERS.BAK, but the swap did not replace PLAYERS.QZT",
        "  4   too few file descriptors (ulimit -n); nothing written",
        "  5   access denied",
        "  64  unknown option",
        "  65  PLAYERS.QZT is already in layout A or B; nothing written",
        "      (with --finish-swap: PLAYERS.BAK is not converted)",
        "  73  PLAYERS.OLD exists already or cannot be made",
        "  75  another conversion is running in this directory",
        "  76  PLAYERS.QZT or PLAYERS.BAK changed during the run; nothing swapped",
        "  77  an unsafe or ambiguous PLAYERS.QZT or PLAYERS.BAK; nothing written",
        "  150 PLAYERS.QZT is on a read-only file system; nothing written",
        "  201 a record field out of range, or more than 32768 records",
    };
    for (const std::string_view text : Help) platform::WriteLine(text);
}

}  // namespace run
