#include "manual/exit_status.h"

#include <charconv>
#include <iterator>

namespace manual {

namespace {

// command.com answers a line it does not understand with a status of its own.
constexpr unsigned UsageErrorPrograms = Converters | Viewer | Generator;

constexpr ExitStatus Rows[] = {
    {ConvertedStatus, Converters, "converted, PLAYERS.QZT replaced",
     "every record converted, PLAYERS.QZT replaced, no PLAYERS.BAK left", "nothing"},
    {FatalErrorStatus, Converters, "a record could not be read or written; PLAYERS.QZT unchanged",
     "fatal error: a record could not be read or written (\"Fatal Error - ... Code - N\" says which), a partial last "
     "record (code 100), a full disk (code 101); PLAYERS.QZT is unchanged",
     "mend the cause and run again"},
    {NoPlayerFileStatus, Converters, "no PLAYERS.QZT", "no PLAYERS.QZT",
     "run in the player directory; if PLAYERS.BAK is there alone, see \"A stop during the swap\""},
    {SwapFailedStatus, Converters, "converted into PLAYERS.BAK, but the swap did not replace PLAYERS.QZT",
     "every record converted into PLAYERS.BAK, but the swap did not replace PLAYERS.QZT (no interpreter on PATH, or "
     "it failed)",
     "put the directory of command.com on PATH and run again, or rename PLAYERS.BAK to PLAYERS.QZT yourself"},
    {AccessDeniedStatus, Converters, "access denied", "access denied", "run as the user who owns the player file"},
    {OutputClosedStatus, Converters, "standard output is closed",
     "the console could not be written: standard output is closed; the advice line says whether the file was "
     "converted",
     "look at the files: after the swap PLAYERS.QZT is converted"},
    {UsageStatus, UsageErrorPrograms, "usage error",
     "an unknown option, an option without its value or with a wrong one, a stray argument, or options that cannot "
     "be used together; nothing opened",
     "correct the command line"},
    {AlreadyConvertedStatus, Converters,
     "PLAYERS.QZT is already in layout A (with --finish-swap: PLAYERS.BAK is not converted)",
     "PLAYERS.QZT is already in layout A (every record carries layout A's mark); PLAYERS.QZT unchanged, PLAYERS.BAK "
     "holds a second conversion that must not be used. With --finish-swap: PLAYERS.BAK is not a whole file "
     "converted by this tool",
     "nothing, if it was converted already; --force converts it all the same"},
    {OriginalCopyStatus, Converters, "PLAYERS.OLD exists already or cannot be made",
     "PLAYERS.OLD exists already or cannot be made (--keep-original); PLAYERS.QZT unchanged",
     "move PLAYERS.OLD away"},
    {NotDurableStatus, Converters, "converted and swapped, but the swap may not survive a power cut",
     "the swap is done but may not survive a power cut: a directory sync after the rename failed",
     "run sync before the machine is switched off; PLAYERS.QZT is the converted file"},
    {DirectoryBusyStatus, Converters, "another conversion is running in this directory",
     "another conversion is running in this directory; nothing touched", "wait for it to end"},
    {FileChangedStatus, Converters, "PLAYERS.QZT or PLAYERS.BAK changed during the run; nothing swapped",
     "PLAYERS.QZT or PLAYERS.BAK changed, was replaced or went missing during the run (the application wrote the "
     "player file, or something deleted the backup); nothing swapped",
     "stop the application and whatever else uses the directory, run again"},
    {UnsafeFileStatus, Converters, "an unsafe or ambiguous PLAYERS.QZT or PLAYERS.BAK; nothing written",
     "an unsafe or ambiguous player or backup file: a symbolic link, a directory, a FIFO or device, a PLAYERS.BAK "
     "with several hard links or owned by another user, or two names that differ only in case; nothing written",
     "leave one plain file of each name; the advice line says how"},
    {OutputFullStatus, Converters, "standard output is full",
     "the console could not be written: standard output is full; the advice line says whether the file was "
     "converted",
     "look at the files: after the swap PLAYERS.QZT is converted"},
    {SignalBaseStatus, Converters, "ended by signal N", "ended by signal N (for example 130 for Ctrl-C)",
     "see \"A stop during the swap\""},
    {FieldOutOfRangeStatus, Converters, "a record field out of range; PLAYERS.QZT unchanged",
     "a record field out of range (\"Runtime error 201 at record 3, SecondTable[2].Code471 = 9 outside 0..3.\"); "
     "PLAYERS.QZT unchanged",
     "--check lists every bad field; mend them and run again"},

    {DoneStatus, Viewer, "shown", "every record asked for was shown", "nothing"},
    {FailedStatus, Viewer, "a record could not be shown",
     "a record past the end, a partial last record, a file that cannot be read, or output that cannot be written",
     "the line on standard error says which"},

    {DoneStatus, Generator, "written", "the sample file was written", "nothing"},
    {FailedStatus, Generator, "the file could not be created or written", "the file could not be created or written",
     "the line on standard error says why"},

    {DoneStatus, Interpreter, "done", "the command was carried out", "nothing"},
    {FailedStatus, Interpreter, "the command failed", "the command failed; the line on standard output says why",
     "look at the file it names"},
    {NotUnderstoodStatus, Interpreter, "not understood",
     "the command line is not \"/c del NAME\" or \"/c ren OLD NEW\", each with an optional \">NUL\"",
     "give one of those two commands"},
};

}  // namespace

static_assert(std::size(Rows) <= std::size(ProgramStatuses{}.Rows));

std::span<const ExitStatus> ExitStatuses() { return Rows; }

ProgramStatuses StatusesOf(unsigned programs) {
    ProgramStatuses found;
    for (const ExitStatus& row : Rows) {
        if ((row.Programs & programs) == 0) continue;
        // Insertion in order of number.
        std::size_t i = found.Count++;
        for (; i > 0 && found.Rows[i - 1]->Number > row.Number; --i) found.Rows[i] = found.Rows[i - 1];
        found.Rows[i] = &row;
    }
    return found;
}

std::string_view StatusLabel(const ExitStatus& status, char (&buffer)[8]) {
    if (status.IsSignal()) return "128+N";
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, status.Number);
    (void)error;  // three digits fit
    return {buffer, static_cast<std::size_t>(end - buffer)};
}

}  // namespace manual
