// The manuals of plyconva and plyconvb: one option table, the converters'
// rows of the exit status table, and the prose they share.
#include "manual/manual.h"

namespace manual {

namespace {

// Rows are filled by position: id, long name, short name, value and help text. An empty value
// means the option takes none, so CommandLine::Next reads "--check=1" as UnwantedValue, and
// "--check X" as Known followed by the operand X. "The other three" under --finish-swap counts the
// rows above it, so a row added there means rewording it.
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
     "the file, the checks made with their verdicts and figures, and the status a conversion would end with (see "
     "\"THE JSON REPORT\")"},
    {HelpOption, "--help", "-h", "", "show the usage, the options and the exit statuses"},
    {VersionOption, "--version", "", "", "show the version"},
};

// One entry for each usage form, without the tool's name because both manuals share the array.
constexpr std::string_view Synopsis[] = {
    "[--check] [--json] [--force] [--keep-original]",
    "--finish-swap | --help | --version",
};

// Shared by HelpA and HelpB. Adjacent literals join with nothing between them, so the space before
// a closing quote is what keeps two words apart.
constexpr std::string_view HowToRun =
    "Run it in the directory that holds PLAYERS.QZT, with the directory of command.com on PATH. Every record is "
    "converted into PLAYERS.BAK, which then replaces PLAYERS.QZT.";
constexpr std::string_view HelpA[] = {"Converts PLAYERS.QZT in the current directory to layout A.", HowToRun};
constexpr std::string_view HelpB[] = {"Converts PLAYERS.QZT in the current directory to layout B.", HowToRun};

// A comma ends a paragraph; literals with none between them form a single one, so a lost comma
// would silently join two paragraphs. The record size 18688 is typed out here and in JsonReport,
// and the byte number in Mending is worked out from it, so the three change together. In the
// progress example 12000 of 32768 is 36.6%, shown as 36.
constexpr std::string_view Description[] = {
    "The player file holds one 18688-byte record per player, back to back. For every record in turn the tool reads "
    "it, converts it and writes it at the same record number into PLAYERS.BAK. When every record is written, "
    "PLAYERS.BAK is shortened to the records written and flushed to stable storage; then the command interpreter "
    "command.com, found along PATH, deletes PLAYERS.QZT and renames PLAYERS.BAK to PLAYERS.QZT. A complete run "
    "prints \"Exec successful. Child process exit code = 0\" and \"All Done!\" and exits with status 0.",
    "The console lines on standard output are the tool's own. Where a run leaves the operator something to do, one "
    "more line on standard error, starting with the tool's name, says what. While a run that has gone on for more "
    "than a second reads its records, and standard error is a terminal, one line there shows how far it has got "
    "after the tool's name (\"record 12000 of 32768 (36%)\", and from three seconds on the time left, \", 0:42 "
    "left\"); it is "
    "erased before any other line is written.",
    "File names are matched without regard to case, but two names that differ only in case are refused. Only one "
    "conversion runs in a directory at a time. A -- ends the options.",
};

constexpr std::string_view Before[] = {
    "Stop the application and make a copy of the whole player directory first. Run the tool as the application's "
    "own user, in the player directory; run it with --check first, which reports what the conversion would do and "
    "ends with the status the conversion would end with.",
};

// The order of steps gives plyconv-finished.rec its meaning: written before the delete and removed
// once the rename is on disk, it marks a swap that did not reach its end. Removed earlier, it
// would leave --finish-swap no size and checksum to test PLAYERS.BAK against. A hard link is
// enough for PLAYERS.OLD because deleting the name PLAYERS.QZT leaves the data reachable under the
// other name.
constexpr std::string_view Files[] = {
    "PLAYERS.QZT: the player file, converted in place. plyconva writes layout A, plyconvb layout B; both read the "
    "same older layout.",
    "PLAYERS.BAK: the converted file while it is built; it takes the name PLAYERS.QZT at the end. It is not a "
    "backup: every run overwrites it, and after a stop it holds only the records converted so far.",
    "PLAYERS.OLD: the original player file, kept by --keep-original (a hard link, or a flushed copy where the file "
    "system has none). It is never overwritten. To go back to the original, delete PLAYERS.QZT and rename "
    "PLAYERS.OLD to PLAYERS.QZT.",
    "plyconv-finished.rec: the finished-conversion record, written beside the player file just before the swap "
    "deletes PLAYERS.QZT and removed once the rename is on disk: which tool converted, the number of records, and "
    "the size and checksum of the original and of the converted file. One left standing is what --finish-swap "
    "reads (see \"A stop during the swap\").",
    "plyedit-undo.rec: the undo file plyedit keeps beside the file it edits. While an unfinished one stands, the "
    "tool refuses with status 77 and names plyedit --undo PLAYERS.QZT; a finished one does not stop it.",
    "PLYCONV.LCK: on Windows, the file that holds the one-run-per-directory lock; the system deletes it when the "
    "run ends. On Linux the lock is taken on the directory itself and leaves no file.",
    "command.com: the command interpreter that performs the swap, looked up along PATH.",
};

// The inner quotes belong to the sudo example: they keep a PATH with spaces in one argument, which
// the caller's shell expands before sudo sets its own.
constexpr std::string_view Environment[] = {
    "PATH: searched for command.com in order, only in absolute directories; empty, . and relative entries are "
    "skipped, and the current directory is never searched. Under sudo, the PATH the tool sees is sudo's "
    "secure_path, not the caller's: give it explicitly, for example sudo env PATH=\"$PATH\" plyconva.",
};

// The refusal needs both tests. One record of 6000 without the signature makes the file count as
// source, and so does a file where all 6000 show it but none holds data where a source record has
// none.
constexpr std::string_view Converted[] = {
    "Each tool knows both converted layouts by their signatures: what plyconva or plyconvb writes into every "
    "record (the record number, text lengths, codes inside their ranges, the zeros it always writes, Code481 as it "
    "derives it from Code509, and for layout A the copy of the source's first ten bytes at the end of the record). "
    "A source record may show a signature by chance where the application keeps zeros in the bytes the tools "
    "never read, so a file counts as converted only when every record carries the signature and at least one "
    "also holds data where such a source record has none. Such a file ends the run with status 65 before "
    "anything is written; --force converts it all the same.",
};

// Covers the time up to the swap; the array Swap takes over just before the delete. Records count
// from 0, so a stop at record 1234 leaves records 0 to 1233 converted, which is 1234 * 18688 =
// 23060992 bytes. An earlier run may have left a longer PLAYERS.BAK, hence the shortening before
// the swap. Ending by signal 2 gives status 128 + 2 = 130.
constexpr std::string_view SignalBefore[] = {
    "Ctrl-C, SIGTERM, SIGHUP and SIGQUIT before the swap end the run at the next record, or at once while it "
    "waits to retry a file in use, with one line on standard error, for example \"plyconva: stopped by signal 2 "
    "at record 1234 of 6000: PLAYERS.QZT is unchanged; PLAYERS.BAK is partial (converted only up to record 1233) "
    "and must not be used.\" The run then ends as at every end, and finally by that signal (status 128+N).",
    "--check stops the same way and says nothing was changed, and --finish-swap stops before its rename. A "
    "signal the tool was started with ignored (nohup) stays ignored. After any stop before the swap, PLAYERS.QZT "
    "is as it was, and PLAYERS.BAK holds the records converted so far; the next run overwrites it and shortens it "
    "before the swap.",
};

// Signals wait here because an end between the delete and the rename would leave no PLAYERS.QZT.
// Recovery compares the files with the sizes and checksums in the record: PLAYERS.QZT still the
// original means nothing was deleted, already the conversion means only the record is left to
// remove, and absent means the rename is due if PLAYERS.BAK matches. The statuses 65 and 76 are
// typed into the prose and must be kept in step with the Converters rows by hand.
constexpr std::string_view Swap[] = {
    "From just before the delete until the rename has ended, Ctrl-C, SIGTERM, SIGHUP and SIGQUIT wait: the run "
    "finishes the swap, prints its two lines and then ends by that signal.",
    "Only a kill that cannot be held or a power cut between the delete and the rename leaves no PLAYERS.QZT and a "
    "complete PLAYERS.BAK, with plyconv-finished.rec standing. Then --finish-swap checks PLAYERS.BAK against that "
    "record by its size and checksum and renames it to PLAYERS.QZT through the interpreter. When PLAYERS.QZT is "
    "still the original it runs the whole swap; when PLAYERS.QZT is the conversion already it removes the record "
    "and says the swap was completed. In any other state it changes nothing and says what it found: another "
    "PLAYERS.QZT ends with 76, a PLAYERS.BAK that is partial, changed, cut or extended, or one with no record, "
    "with 65.",
};

// The example's figures belong together: record 3 starts at byte 3 * 18688 = 56064, and the field
// lies 3871 bytes into it, giving 59935. In the command 0..3 only holds the place of a value; the
// operator types one, such as 2. The "\n" keeps the finding and its command in one entry.
constexpr std::string_view Mending[] = {
    "--check lists every field the conversion would refuse, with its byte in the file and the plyedit command "
    "that sets it, the field's range in place of a value:",
    "    record 3, SecondTable[2].Code471 = 9 outside 0..3, byte 59935\n"
    "      plyedit --record 3 --set SecondTable[2].Code471=0..3 PLAYERS.QZT",
    "Choose the value the record should hold and run that command with it, in the player directory, with the "
    "application stopped (plyedit --dry-run shows the change first and makes none); plyedit keeps plyedit-undo.rec, and "
    "plyedit --undo PLAYERS.QZT puts the record back. Then run --check again: when it ends with status 0, "
    "convert. plyedit(1) describes the field names and values it takes.",
};

// Differs from ExamplesB only in the tool's name and the layout letter, so an edit to one belongs
// in the other too. Prose and command blocks alternate, each block a single entry with its lines
// split by "\n". The && lets mv run only if rm succeeded.
constexpr std::string_view ExamplesA[] = {
    "The operator's usual sequence: stop the application, copy the player directory, check, convert keeping the "
    "original, and look at a record:",
    "    cp -a /srv/players /srv/players-backup\n"
    "    cd /srv/players\n"
    "    plyconva --check\n"
    "    plyconva --keep-original\n"
    "    plyview --layout a --record 0 PLAYERS.QZT",
    "To go back to the original afterwards:",
    "    rm PLAYERS.QZT && mv PLAYERS.OLD PLAYERS.QZT",
    "After a kill or a power cut inside the swap, which left no PLAYERS.QZT:",
    "    plyconva --finish-swap",
};
constexpr std::string_view ExamplesB[] = {
    "The operator's usual sequence: stop the application, copy the player directory, check, convert keeping the "
    "original, and look at a record:",
    "    cp -a /srv/players /srv/players-backup\n"
    "    cd /srv/players\n"
    "    plyconvb --check\n"
    "    plyconvb --keep-original\n"
    "    plyview --layout b --record 0 PLAYERS.QZT",
    "To go back to the original afterwards:",
    "    rm PLAYERS.QZT && mv PLAYERS.OLD PLAYERS.QZT",
    "After a kill or a power cut inside the swap, which left no PLAYERS.QZT:",
    "    plyconvb --finish-swap",
};

// Format 2 stands for exactly this shape, so a member added, renamed or dropped affects the
// programs that read it. The finding shown in Mending would have record 3, value 9, range [0, 3]
// and offset 59935. Null is kept apart from 0: "findings" is 0 when the fields were checked and
// none was out of range, null when they were not checked. "path_hex" is needed because a byte
// replaced by U+FFFD cannot be recovered from "path".
constexpr std::string_view JsonReport[] = {
    "--check --json writes one JSON object on standard output and nothing else there, however the run ends; "
    "advice lines stay on standard error. Its members: \"format\" (2: the shape described here; the "
    "unversioned form of earlier releases, with \"program\", checks without verdicts and the fields check left "
    "out when fields were out of range, is gone), \"tool\" (plyconva or plyconvb), \"version\" (the tool's), "
    "\"findings\", \"checks\", \"lines\" and, once the run has ended, \"status\" (the exit status; a "
    "document whose write failed has none).",
    "Each finding is a field out of range: \"record\" (from 0), \"field\" (its name as plyview prints it), "
    "\"value\" (signed), \"range\" ([low, high]), \"offset\" (its byte in the file) and \"mend\" (the plyedit "
    "command that sets it, the range in place of the value; empty for a converted file forced through).",
    "Each check is one line of the text report, in order: \"check\" (its label: PLAYERS.QZT, layout, fields, "
    "PLAYERS.BAK, access, room, command.com, check), \"ok\" (false where the conversion would stop or fail "
    "there), \"says\" (the line's text after the label, exactly), and its figures. PLAYERS.QZT: \"records\" "
    "(whole records), \"record_size\" (18688), \"bytes\", \"partial_bytes\". layout: \"converted\" (\"a\", "
    "\"b\" or null), \"forced\". fields: \"checked\" (false for a converted file), \"findings\" (the number "
    "of fields out of range, null when not checked). PLAYERS.BAK: \"exists\", \"bytes\" (null when it is not "
    "there). access: \"file\" (PLAYERS.QZT, PLAYERS.BAK, \".\" for the directory, null when all may be "
    "written). room: \"bytes_needed\", \"bytes_free\" (null when the file system tells no room); or, for a "
    "file-size limit below the file, \"size_limit\" and \"stops_at_record\". command.com: \"path\" (null "
    "when none was found; with \"path_hex\" when the path is not UTF-8). check: \"status\", the status a "
    "conversion now would end with.",
    "\"lines\" holds every line the text form prints, the findings' lines and a stop before the report "
    "(\"Runtime error 2 at PLAYERS.QZT.\") among them. Every string is valid UTF-8: a byte of a name that is "
    "not UTF-8 is written as U+FFFD.",
};

// Two titles are quoted elsewhere, "THE JSON REPORT" in the --json row and "A stop during the
// swap" in Files, so renaming either means changing that reference as well.
constexpr Section SectionsA[] = {
    {"BEFORE A CONVERSION", Before},   {"ENVIRONMENT", Environment},
    {"FILES", Files},                  {"A FILE CONVERTED ALREADY", Converted},
    {"A STOP SIGNAL BEFORE THE SWAP", SignalBefore}, {"A STOP DURING THE SWAP", Swap},
    {"MENDING A RECORD", Mending},     {"THE JSON REPORT", JsonReport},
    {"EXAMPLES", ExamplesA},
};
// A section meant for both tools needs its row here and in SectionsA; only the examples row
// differs.
constexpr Section SectionsB[] = {
    {"BEFORE A CONVERSION", Before},   {"ENVIRONMENT", Environment},
    {"FILES", Files},                  {"A FILE CONVERTED ALREADY", Converted},
    {"A STOP SIGNAL BEFORE THE SWAP", SignalBefore}, {"A STOP DURING THE SWAP", Swap},
    {"MENDING A RECORD", Mending},     {"THE JSON REPORT", JsonReport},
    {"EXAMPLES", ExamplesB},
};

// Each list leaves out its own tool and names the other converter first.
constexpr std::string_view SeeAlsoA[] = {"plyconvb(1)", "plyview(1)", "plyedit(1)", "command.com(1)",
                                         "make-players(1)"};
constexpr std::string_view SeeAlsoB[] = {"plyconva(1)", "plyview(1)", "plyedit(1)", "command.com(1)",
                                         "make-players(1)"};

}  // namespace

// Filled by position. Synopsis, Description, Options and Converters are shared with
// PlyconvbManual, so a new option reaches both manuals at once. The arrays have static storage, so
// views of them stay valid for the whole run.
const Manual PlyconvaManual{"plyconva", "convert the player file PLAYERS.QZT to layout A", Synopsis, HelpA,
                            Description, Options, Converters, SectionsA, SeeAlsoA};
// The A and B arrays have the same element types, so an A array passed here would still compile.
const Manual PlyconvbManual{"plyconvb", "convert the player file PLAYERS.QZT to layout B", Synopsis, HelpB,
                            Description, Options, Converters, SectionsB, SeeAlsoB};

}  // namespace manual
