// The manuals of plyconva and plyconvb: one option table, the converters'
// rows of the exit status table, and the prose they share.
#include "manual/manual.h"

namespace manual {

namespace {

constexpr Option Options[] = {
    {CheckOption, "--check", "", "",
     "read and convert every record in memory, change nothing, and report what the conversion would do; the exit "
     "status is the conversion's"},
    {ForceOption, "--force", "", "",
     "convert a file that looks converted (status 65) as if it held source records: only for a source file "
     "taken for converted, since it mangles every record of a converted one"},
    {KeepOriginalOption, "--keep-original", "", "", "keep the original player file as PLAYERS.OLD"},
    {FinishSwapOption, "--finish-swap", "", "",
     "complete a conversion that stopped between deleting PLAYERS.QZT and renaming PLAYERS.BAK; it cannot be "
     "used with the other three"},
    {CheckJsonOption, "--json", "", "",
     "with --check: the report as one JSON document, with each bad field's record, name, value, range and byte in "
     "the file, the checks made and the status a conversion would end with"},
    {HelpOption, "--help", "-h", "", "show the usage, the options and the exit statuses"},
    {VersionOption, "--version", "", "", "show the version"},
};

constexpr std::string_view Synopsis[] = {
    "[--check] [--json] [--force] [--keep-original]",
    "--finish-swap | --help | --version",
};

constexpr std::string_view HowToRun =
    "Run it in the directory that holds PLAYERS.QZT, with the directory of command.com on PATH. Every record is "
    "converted into PLAYERS.BAK, which then replaces PLAYERS.QZT.";
constexpr std::string_view HelpA[] = {"Converts PLAYERS.QZT in the current directory to layout A.", HowToRun};
constexpr std::string_view HelpB[] = {"Converts PLAYERS.QZT in the current directory to layout B.", HowToRun};

constexpr std::string_view Description[] = {
    "The player file holds one 18688-byte record per player, back to back. For every record in turn the tool reads "
    "it, converts it and writes it at the same record number into PLAYERS.BAK. When every record is written, "
    "PLAYERS.BAK is shortened to the records written and flushed to stable storage; then the command interpreter "
    "command.com, found along PATH, deletes PLAYERS.QZT and renames PLAYERS.BAK to PLAYERS.QZT. A complete run "
    "prints \"Exec successful. Child process exit code = 0\" and \"All Done!\" and exits with status 0.",
    "The console lines on standard output are the tool's own. Where a run leaves the operator something to do, one "
    "more line on standard error, starting with the tool's name, says what. While a run that has gone on for more "
    "than a second reads its records, and standard error is a terminal, one line there shows how far it has got; "
    "it is erased before any other line is written.",
    "File names are matched without regard to case, but two names that differ only in case are refused. Only one "
    "conversion runs in a directory at a time. A -- ends the options.",
};

constexpr std::string_view Before[] = {
    "Stop the application and make a copy of the whole player directory first. Run the tool as the application's "
    "own user, in the player directory; run it with --check first, which reports what the conversion would do and "
    "ends with the status the conversion would end with.",
};

constexpr std::string_view Files[] = {
    "PLAYERS.QZT: the player file, converted in place. plyconva writes layout A, plyconvb layout B; both read the "
    "same older layout.",
    "PLAYERS.BAK: the converted file while it is built; it takes the name PLAYERS.QZT at the end. It is not a "
    "backup: every run overwrites it, and after a stop it holds only the records converted so far.",
    "PLAYERS.OLD: the original player file, kept by --keep-original (a hard link, or a flushed copy where the file "
    "system has none). It is never overwritten. To go back to the original, delete PLAYERS.QZT and rename "
    "PLAYERS.OLD to PLAYERS.QZT.",
    "command.com: the command interpreter that performs the swap, looked up along PATH.",
};

constexpr std::string_view Environment[] = {
    "PATH: searched for command.com in order, only in absolute directories; empty, . and relative entries are "
    "skipped, and the current directory is never searched. Under sudo, the PATH the tool sees is sudo's "
    "secure_path, not the caller's: give it explicitly, for example sudo env PATH=\"$PATH\" plyconva.",
};

constexpr std::string_view Swap[] = {
    "From just before the delete until the rename has ended, Ctrl-C, SIGTERM, SIGHUP and SIGQUIT wait: the run "
    "finishes the swap, prints its two lines and then ends by that signal.",
    "Only a kill that cannot be held or a power cut between the delete and the rename leaves no PLAYERS.QZT and a "
    "complete PLAYERS.BAK. Then --finish-swap checks that PLAYERS.BAK is a whole number of records that this tool "
    "wrote and renames it to PLAYERS.QZT through the interpreter. In any other state it changes nothing and says "
    "what it found.",
    "After any stop before the swap, PLAYERS.QZT is as it was, and PLAYERS.BAK holds the records converted so far; "
    "the next run overwrites it and shortens it before the swap.",
};

constexpr Section Sections[] = {
    {"BEFORE A CONVERSION", Before},
    {"FILES", Files},
    {"ENVIRONMENT", Environment},
    {"A STOP DURING THE SWAP", Swap},
};

constexpr std::string_view SeeAlsoA[] = {"plyconvb(1)", "plyview(1)", "command.com(1)", "make-players(1)"};
constexpr std::string_view SeeAlsoB[] = {"plyconva(1)", "plyview(1)", "command.com(1)", "make-players(1)"};

}  // namespace

const Manual PlyconvaManual{"plyconva", "convert the player file PLAYERS.QZT to layout A", Synopsis, HelpA,
                            Description, Options, Converters, Sections, SeeAlsoA};
const Manual PlyconvbManual{"plyconvb", "convert the player file PLAYERS.QZT to layout B", Synopsis, HelpB,
                            Description, Options, Converters, Sections, SeeAlsoB};

}  // namespace manual
