/*
 * Keeps one constant table of exit statuses and answers three requests on it: the whole table, the
 * rows of chosen programs sorted by number, and the text of one row's number. WriteHelp and
 * ManPage take the same path through it: they pass a manual's program bits to StatusesOf, walk the
 * pointers it returns and turn each row's number into a label with StatusLabel. Help then prints
 * the row's short name, the man page its meaning and action. A selection holds pointers into the
 * table, which is constant and lives as long as the program.
 */
#include "manual/exit_status.h"

#include <charconv>
#include <iterator>

namespace manual {

namespace {

// command.com answers a line it does not understand with a status of its own.
constexpr unsigned UsageErrorPrograms = Converters | Viewer | Generator;

// One row says both meanings of 65.
static_assert(NotRecordedConversionStatus == AlreadyConvertedStatus);

// A row is identified by its number and its program bits together, since programs reuse numbers: 2
// is a missing player file for the converters and a line not understood for the interpreter. A
// program should match one row per number at most, or its help would list that number twice. So
// the two converter meanings of 65 share a row, and the editor, which has its own row for 64,
// stays out of UsageErrorPrograms. Meaning and Action end without a full stop because the man page
// adds one after each.
constexpr ExitStatus Rows[] = {
    {ConvertedStatus, Converters, "converted, PLAYERS.QZT replaced",
     "every record converted, PLAYERS.QZT replaced, no PLAYERS.BAK left",
     "nothing"},
    {FatalErrorStatus, Converters, "a record could not be read or written, or too little room; PLAYERS.QZT unchanged",
     "fatal error: a record could not be read or written (\"Fatal Error - ... Code - N\" says which), a "
     "partial last record (code 100), a full disk, a quota or the file-size limit of the process (set "
     "with ulimit) reached (code 101); or, found before the first record, too little room for PLAYERS.BAK "
     "(\"PLAYERS.BAK needs N bytes, M are free\": the bytes beyond what a leftover PLAYERS.BAK holds, and "
     "the free bytes, for root with the blocks kept for root); PLAYERS.QZT is unchanged",
     "mend the cause, or free the room the line names, and run again"},
    {NoPlayerFileStatus, Converters, "no PLAYERS.QZT",
     "no PLAYERS.QZT",
     "run in the player directory; if PLAYERS.BAK is there alone, the advice line says whether "
     "--finish-swap installs it (see \"A stop during the swap\")"},
    {SwapFailedStatus, Converters, "converted into PLAYERS.BAK, but the swap did not replace PLAYERS.QZT",
     "every record converted into PLAYERS.BAK, but the swap did not replace PLAYERS.QZT: no interpreter "
     "on PATH, the interpreter failed (PLAYERS.QZT unchanged), the rename did not follow the delete, or "
     "the finished-conversion record could not be written or made durable (nothing swapped)",
     "what the advice line says: put the directory of command.com on PATH and run again, or, when "
     "PLAYERS.QZT is gone, run --finish-swap; never rename PLAYERS.BAK by hand"},
    {TooManyOpenFilesStatus, Converters, "too few file descriptors; nothing written",
     "no file descriptor left to open PLAYERS.QZT (\"Runtime error 4 at PLAYERS.QZT.\"): the limit on "
     "open files is too low; nothing written",
     "raise it (with ulimit) and run again"},
    {AccessDeniedStatus, Converters, "access denied",
     "access denied",
     "run as the user who owns the player file"},
    {OutputClosedStatus, Converters, "standard output is closed",
     "the console (or the document of --check --json) could not be written: standard output is closed; the "
     "advice line says whether the file was converted",
     "look at the files: after the swap PLAYERS.QZT is converted"},
    {UsageStatus, UsageErrorPrograms, "usage error",
     "an unknown option, an option without its value or with a wrong one, a stray argument, or options "
     "that cannot be used together; nothing opened",
     "correct the command line"},
    {AlreadyConvertedStatus, Converters, "PLAYERS.QZT is in layout A or B already; nothing written (with --finish-swap: PLAYERS.BAK is not "
     "the recorded conversion)",
     "PLAYERS.QZT is already in layout A or B, whichever tool runs: every record carries that layout's "
     "signature, each mended in one field at most (see \"A file converted already\"); found before anything "
     "is written, so PLAYERS.QZT is unchanged and no PLAYERS.BAK is made. With --finish-swap: the same, with no "
     "swap stopped halfway; or PLAYERS.BAK is not the conversion a finished-conversion record names (partial, "
     "refused, changed, cut or extended), or no record stands; or the record is the other tool's",
     "nothing, if it was converted already: the way back to the source layout is PLAYERS.OLD or your backup, "
     "never --force, which would convert the converted bytes as if they were source records, mangling them; "
     "for the other tool's record, run that tool's --finish-swap"},
    {OriginalCopyStatus, Converters, "PLAYERS.OLD exists already or cannot be made",
     "PLAYERS.OLD exists already or cannot be made (--keep-original); PLAYERS.QZT unchanged",
     "move PLAYERS.OLD away, or mend what keeps it from being made (the directory's permissions or room)"},
    {NotDurableStatus, Converters, "converted and swapped, but the swap may not survive a power cut",
     "the swap is done and PLAYERS.QZT is the converted file, but the directory could not be synced "
     "afterwards: it may not survive a power cut",
     "run --finish-swap once the disk is sound: it checks the files and removes the record"},
    {DirectoryBusyStatus, Converters, "another conversion is running in this directory",
     "another conversion is running in this directory; nothing touched",
     "wait for it to end"},
    {FileChangedStatus, Converters, "PLAYERS.QZT or PLAYERS.BAK changed during the run, or another user crossed the swap",
     "PLAYERS.QZT or PLAYERS.BAK changed, was replaced or went missing during the run (the application "
     "wrote the player file, or something deleted the backup); nothing swapped. After \"All Done!\": "
     "another user's file took a name during the swap, and the line says what is where now. With a "
     "finished-conversion record standing: PLAYERS.QZT is neither the original nor the conversion; "
     "nothing changed",
     "stop the application and whatever else uses the directory, run again; after a crossed swap, move "
     "away what is not yours and run --finish-swap"},
    {UnsafeFileStatus, Converters, "an unsafe or ambiguous PLAYERS.QZT, PLAYERS.BAK or record; nothing written",
     "an unsafe or ambiguous player or backup file: a symbolic link, a directory, a FIFO or device, a "
     "PLAYERS.BAK with several hard links or owned by another user, or two names that differ only in "
     "case; a finished-conversion record that cannot be trusted; nothing written",
     "leave one plain file of each name, and remove a record you did not make; the advice line says how"},
    {OutputFullStatus, Converters, "standard output is full",
     "the console (or the document of --check --json) could not be written: standard output is full; the "
     "advice line says whether the file was converted. Or a run that would have ended with 0 could not write "
     "an advice line: standard error is full",
     "look at the files: after the swap PLAYERS.QZT is converted"},
    {SignalBaseStatus, Converters, "ended by stop signal N (before the swap: at a record, PLAYERS.QZT unchanged)",
     "ended by stop signal N (130 for Ctrl-C, 129 for a hang-up, 131 for SIGQUIT, 143 for SIGTERM; on "
     "Windows 0xC000013A): before the swap at the next record, with a line on standard error that says "
     "where, PLAYERS.QZT unchanged; in the swap only once the swap is done and reported",
     "before the swap, run again; see \"A stop signal before the swap\" and \"A stop during the swap\""},
    {WriteProtectedStatus, Converters, "PLAYERS.QZT is on a read-only file system; nothing written",
     "PLAYERS.QZT is on a read-only (write-protected) file system (\"Runtime error 150 at "
     "PLAYERS.QZT.\"); nothing written",
     "make it writable, or copy the directory to a writable disk, and run again"},
    {FieldOutOfRangeStatus, Converters, "a record field out of range, or more than 32768 records",
     "a record field out of range (\"Runtime error 201 at record 3, SecondTable[2].Code471 = 9 outside "
     "0..3.\"), or more than 32768 records (\"Runtime error 201 at PLAYERS.QZT, 40000 records.\"), which "
     "these tools cannot convert; PLAYERS.QZT unchanged",
     "--check lists every bad field and the plyedit command that sets it; mend them (see \"Mending a record\") and "
     "run again"},

    {DoneStatus, Viewer, "shown", "every record asked for was shown", "nothing"},
    {FailedStatus, Viewer, "a record could not be shown",
     "a record past the end, a partial last record, a file that cannot be read, or output that cannot be written",
     "the line on standard error says which"},

    {DoneStatus, Editor, "edited, undone or shown",
     "the record was edited (or --dry-run showed the edit, or the record already held the values), or --undo put "
     "it back",
     "nothing; plyedit --undo FILE puts back an edit until the next edit"},
    {FailedStatus, Editor, "nothing edited: no such record, not whole records, no undo file, or a read or write failed",
     "a record past the end, a FILE that is not a whole number of records (the line gives the size of its whole "
     "records), --undo with no undo file, or a read or write that failed; before the undo file is written "
     "nothing is changed, after it the line says to run plyedit --undo FILE. Or standard output or standard error "
     "could not be written (full or closed): plyedit stops at that line and writes it on standard error; an edit "
     "made before it stands with its undo file, so plyedit --undo FILE still puts it back",
     "the line on standard error says which"},
    {UsageStatus, Editor, "usage error, an unknown field, or an index outside its table",
     "an unknown option, a missing --record or --set, a field name no layout field has (the nearest names are "
     "listed), an index outside its table's bounds, a hex byte given as one digit, or two --set of the same bytes; "
     "nothing opened",
     "correct the command line; plyview shows every field under the name plyedit takes"},
    {BadValueStatus, Editor, "a value the field cannot hold, or a code the conversions refuse",
     "a value the field cannot hold (a byte past 255, a text longer than its capacity or with a character code "
     "page 437 lacks, hex bytes of another length), or, without --force, a code outside the range the conversions "
     "accept; nothing opened",
     "give a value in range; --force sets a code outside it"},
    {EditBusyStatus, Editor, "another run holds the directory",
     "another run (a conversion or an edit) holds the directory; nothing touched",
     "wait for it to end"},
    {StaleUndoStatus, Editor, "--undo: FILE is not the file the edit changed",
     "--undo: FILE was replaced, converted or changed since the edit (by anything but that edit); nothing changed",
     "nothing can be undone; plyedit --undo --force FILE removes the undo file and changes nothing else"},
    {EditUnsafeStatus, Editor, "a link or special file, a file a finished-conversion record covers, or an unfinished edit",
     "FILE is a symbolic link, a special file or has several hard links; PLAYERS.BAK is covered by a "
     "finished-conversion record, or PLAYERS.QZT is while a new edit or undo would change it; an unfinished edit "
     "stands (or an undo file that cannot be trusted); nothing touched",
     "for an unfinished edit, run plyedit --undo FILE; beside a finished-conversion record, run the conversion tool "
     "the line names first; otherwise leave one plain file of that name"},
    {WrongLayoutStatus, Editor, "FILE's records carry another layout than the edit names",
     "FILE's records carry another layout than --layout names (without --layout: a converted file, in layout A or "
     "B), so the edit would write at the wrong offsets; or the edit would leave a converted FILE no longer "
     "recognised as converted, and a conversion would take it for a source file; nothing touched",
     "give --layout as the records carry it (the line names it; plyview says it too); --force edits all the same"},

    {DoneStatus, Generator, "written", "the sample file was written", "nothing"},
    {FailedStatus, Generator, "the file could not be created or written", "the file could not be created or written",
     "the line on standard error says why"},

    {DoneStatus, Interpreter, "done", "the command was carried out", "nothing"},
    {FailedStatus, Interpreter, "the command failed", "the command failed; the line on standard output says why. "
     "Or the answer to --help or --version could not be written (standard output full or closed)",
     "look at the file it names"},
    {NotUnderstoodStatus, Interpreter, "not understood",
     "the command line is not \"/c del NAME\" or \"/c ren OLD NEW\", each with an optional \">NUL\"",
     "give one of those two commands"},
};

}  // namespace

// StatusesOf writes into a fixed array without checking its bounds, and this is what keeps it
// inside: a mask with every bit set selects each row once, so the whole table has to fit. It holds
// 33 rows against room for 40; an eighth new row would stop the build here until the array in
// ProgramStatuses grows.
static_assert(std::size(Rows) <= std::size(ProgramStatuses{}.Rows));

// The rows come in table order, grouped by program and not sorted by number. A search by number
// alone is ambiguous: 0 stands in five rows, one for each kind of program, so a caller must test
// the Programs bits too. The span stays valid for the whole run, because the table has static
// storage.
std::span<const ExitStatus> ExitStatuses() { return Rows; }

// The argument is a mask, so several programs can be asked for at once; a row that belongs to more
// than one of them is still listed once, because the loop visits each row a single time. A mask of
// 0 selects nothing and gives a Count of 0. Keep the result in a named variable before calling
// View, which is deleted for temporaries.
ProgramStatuses StatusesOf(unsigned programs) {
    // Only Count has an initial value here. The pointers in Rows are indeterminate until the loop
    // sets them, so entries at Count and beyond must not be read; View stops at Count.
    ProgramStatuses found;
    // The loop variable has to be a reference: its address is stored below, and the address of a
    // copy would dangle after the iteration.
    for (const ExitStatus& row : Rows) {
        // One common bit is enough. For Viewer (2) the shared usage row has bits 1 + 2 + 4 = 7,
        // and 7 & 2 is 2, so it is taken; for Editor (16) the same row gives 7 & 16 = 0 and is
        // passed over, and the editor's own usage row is found later.
        if ((row.Programs & programs) == 0) continue;
        // Insertion in order of number.
        std::size_t i = found.Count++;
        // Sorting is needed because a shared row can come early in the table. For Viewer the rows
        // are met as 64, 0, 1: 64 goes to place 0; 0 moves it up and takes place 0; 1 moves 64 to
        // place 2, stops at 0 and takes place 1, which gives 0, 1, 64. The strict comparison
        // leaves rows of equal number in table order, so for Converters and Editor together the
        // converters' 65 comes before the editor's. Testing i > 0 first keeps the loop from
        // reading before the array.
        for (; i > 0 && found.Rows[i - 1]->Number > row.Number; --i) found.Rows[i] = found.Rows[i - 1];
        // Stores the address of the table's own element, so the pointer stays good when the result
        // is copied or returned.
        found.Rows[i] = &row;
    }
    return found;
}

// The view returned may point into the caller's buffer, so it is good only while that buffer lives
// and until the next call that writes to it. Both callers declare the buffer inside their loop and
// use up the label in the same iteration. The text has no terminating zero and must be used with
// its length.
std::string_view StatusLabel(const ExitStatus& status, char (&buffer)[8]) {
    // The signal row's number is a base to which the signal's number is added, as in 128 + 2 = 130
    // for Ctrl-C, so printing it as a plain 128 would name the wrong status. This test must come
    // before the conversion. The label is a literal here and the buffer stays untouched.
    if (status.IsSignal()) return "128+N";
    // to_chars writes the digits alone, without a terminating zero, and returns the position after
    // the last one. The largest number in the table, 201, takes three of the eight bytes.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, status.Number);
    (void)error;  // three digits fit
    // The length comes from the end position: for 77 it is buffer + 2, so the view covers two
    // characters and leaves out the unwritten rest of the buffer.
    return {buffer, static_cast<std::size_t>(end - buffer)};
}

}  // namespace manual
