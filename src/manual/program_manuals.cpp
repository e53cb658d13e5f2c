// The manuals of the record viewer, the sample file generator and the
// command interpreter, and the list of every program's manual.
#include "manual/manual.h"

namespace manual {

namespace {

// The four programs here share these two options. make-players and command.com use the array whole
// as their option table; plyview and plyedit copy its entries by index, so index 0 has to stay
// --help and index 1 --version. An entry runs: identifier, long spelling, short spelling, argument
// form, help text.
constexpr Option HelpAndVersion[] = {
    {HelpOption, "--help", "-h", "", "show the usage, the options and the exit statuses"},
    {VersionOption, "--version", "", "", "show the version"},
};

// plyview.
constexpr Option ViewerOptions[] = {
    {LayoutOption, "--layout", "", "source|a|b",
     "the layout to read the records in: source, a (the record and its SourceHead) or b; without it, the layout "
     "the records carry, said on standard error (the source layout when they carry neither converted one)"},
    {RecordOption, "--record", "", "N",
     "show record N only, or records N to M given as N-M; records are numbered from 0"},
    {JsonOption, "--json", "", "",
     "one JSON object per record, one per line; with --diff one JSON document (see \"JSON DOCUMENTS\")"},
    {FieldsOption, "--fields", "", "LIST",
     "show only the fields of LIST, a comma-separated list of names as plyview prints them "
     "(SecondTable[2].Code471,Bytes98[3]); [*] stands for every index of a table (FirstTable[*].Code509); "
     "--fields may be given more than once; an unknown name is a usage error that lists the nearest names"},
    {OffsetsOption, "--offsets", "", "", "start each line with the field's byte offset in the file"},
    {DiffOption, "--diff", "", "",
     "compare OLD, in the source layout, with NEW, its conversion (read in the layout its records carry, or the one "
     "--layout names), field by field over every record, or one record's differences with --record"},
    HelpAndVersion[0],
    HelpAndVersion[1],
};
// One string per form of the call. The --diff form limits --layout to a or b because OLD is read
// in the source layout, takes a single record where the first form also takes a range, and offers
// neither --fields nor --offsets.
constexpr std::string_view ViewerSynopsis[] = {"[--layout source|a|b] [--record N|N-M] [--fields LIST] [--json|--offsets] FILE",
                                               "--diff [--layout a|b] [--record N] [--json] OLD NEW"};
constexpr std::string_view ViewerHelp[] = {
    "Shows the player records of FILE field by field in the named layout. It only reads the file.",
};
// Adjacent literals join into one string and only a comma starts the next paragraph, so these
// three lines are one paragraph. In the longer tables a lost comma merges two paragraphs without a
// compile error. A FILE of ten and a half records is shown as records 0 to 9, with status 1.
constexpr std::string_view ViewerDescription[] = {
    "Each field is shown under its name in the layout, one per line, after a line \"# record N\". Texts are shown "
    "in UTF-8 from the DOS code page 437. A FILE that is not a whole number of records is shown up to its last "
    "whole record, and the status is 1. A -- ends the options, so a FILE whose name starts with - can be given.",
};
constexpr std::string_view ViewerFiles[] = {
    "FILE: a player file, read only: PLAYERS.QZT before or after a conversion, PLAYERS.OLD (the original a "
    "conversion kept), or a sample from make-players.",
    "OLD, NEW: with --diff, the original (for example PLAYERS.OLD) and its conversion (PLAYERS.QZT); both only "
    "read.",
};
// Prose carries no line breaks of its own, while command lines start with four blanks and are
// separated by explicit newlines. The range 10-19 includes both ends and gives ten JSON lines. The
// quotes around the --fields list keep a shell from expanding [*] as a file name pattern.
constexpr std::string_view ViewerExamples[] = {
    "Record 0 of a file before a conversion, then of the file converted to layout A, and the differences between "
    "the original that plyconva --keep-original kept and the conversion:",
    "    plyview --record 0 PLAYERS.QZT\n"
    "    plyview --layout a --record 0 PLAYERS.QZT\n"
    "    plyview --diff PLAYERS.OLD PLAYERS.QZT",
    "Records 10 to 19 as JSON, one object per line:",
    "    plyview --json --record 10-19 PLAYERS.QZT",
    "One code of every table entry of every record, as JSON:",
    "    plyview --json --fields 'FirstTable[*].Code509,Text6' PLAYERS.QZT",
};
// Programs that read the JSON depend on this text, so a change of shape has to be described here.
// Over every record a field can have the status "same"; with --record only differing fields are
// listed, so that status is absent there. A code that went from 3 to 5 in twelve records appears
// in "map" as old 3, new 5, records 12.
constexpr std::string_view ViewerJson[] = {
    "Every object begins with \"format\" (2: the shape described here; the unversioned form of earlier releases, "
    "whose --diff statuses held spaces, is gone), \"tool\" (plyview) and \"version\".",
    "--json: one object per record, on one line, written as the records are read. After the head, \"record\" "
    "(its number from 0) and \"layout\" (source, a or b), then every field in layout order under its own name: a "
    "byte, 16-bit or 32-bit value as an unsigned number, a code as a signed number, a text as a string (UTF-8 "
    "from code page 437), a byte table or a table of entries as an object keyed by its declared indexes (\"1\" "
    "to \"5\"), a byte area taken whole as a string of hex digits. With --fields, only the fields named, each "
    "under its name as plyview prints it (\"SecondTable[2].Code471\", \"Bytes98[3]\"), in the order given.",
    "--diff --json: one document. \"old\" and \"new\" name each file: \"file\" (with \"file_hex\" when the "
    "name is not UTF-8), \"layout\", \"records\". Over every record, \"fields\": one object per field with "
    "\"field\" (the name in OLD, or in NEW for a new field), \"new_field\" (where NEW names it otherwise), and "
    "\"status\": same or changed, with \"changed\" (the records it changed in), \"examples\" (the first few, "
    "each \"record\", \"old\", \"new\") and, for a code, \"map\" (each pair of values the conversion used, "
    "\"old\", \"new\", \"records\", sorted by old value, then new) and \"map_complete\"; only_old, a "
    "dropped field; only_new, with \"values\" (each \"value\" and its \"records\") and "
    "\"other_values\". With --record, \"record\" and \"differences\": each field that differs in it, with "
    "\"field\", \"status\" (changed, only_old, only_new) and its \"old\" and \"new\" values.",
};
// The help of --json refers to the title JSON DOCUMENTS, so renaming the section means changing
// that text too.
constexpr Section ViewerSections[] = {
    {"FILES", ViewerFiles}, {"JSON DOCUMENTS", ViewerJson}, {"EXAMPLES", ViewerExamples}};
// Names the five other programs in All, without plyview itself; the other see-also lists follow
// the same rule, so a new program belongs in each of them.
constexpr std::string_view ViewerSeeAlso[] = {"plyconva(1)", "plyconvb(1)", "plyedit(1)", "make-players(1)",
                                             "command.com(1)"};

// plyedit.
constexpr Option EditorOptions[] = {
    {EditLayoutOption, "--layout", "", "source|a|b",
     "the layout FILE is in: source (the default), a or b; an edit in a layout the records do not carry is refused "
     "(status 78)"},
    {EditRecordOption, "--record", "", "N", "the record to edit; records are numbered from 0"},
    {SetOption, "--set", "", "FIELD=VALUE",
     "a field as plyview names it (Value19, Text6, SecondTable[2].Code471, Bytes98[3]) and its new value: a number "
     "(a signed code as -16 or 240), characters for a text, hex bytes for a byte table or area (two digits a "
     "byte, with or without spaces between bytes: 00 1f 20 or 001f20); may be given more than once"},
    {DryRunOption, "--dry-run", "", "", "show each field's old and new value and change nothing"},
    {EditForceOption, "--force", "", "",
     "set a code outside the range the conversions accept; edit in a layout the records do not carry, or so that a "
     "converted FILE no longer shows its layout; with --undo, remove an undo file whose edit can no longer be "
     "undone"},
    {UndoOption, "--undo", "", "", "put back the record as it was before the last edit of FILE"},
    HelpAndVersion[0],
    HelpAndVersion[1],
};
// An edit needs --record and at least one --set; --undo takes neither, because the undo file
// already holds the record's bytes. In a --set of a signed code, -16 and 240 give the same byte,
// since 240 - 256 = -16.
constexpr std::string_view EditorSynopsis[] = {
    "[--layout source|a|b] [--dry-run] [--force] --record N --set FIELD=VALUE [--set FIELD=VALUE ...] FILE",
    "--undo [--force] FILE"};
constexpr std::string_view EditorHelp[] = {
    "Sets fields of one record of the player file FILE in place, printing each field's old and new value and its "
    "byte in the file, and keeps an undo file beside FILE; --undo puts the record back.",
};
// The order of writes is the point of the first paragraph: the undo file reaches the disk before
// FILE is touched, so a record cut off halfway can still be put back from the saved bytes. Status
// 77 means an unfinished undo file, 78 a refused layout; 78 is also quoted in the help of
// --layout, and the two places have to agree.
constexpr std::string_view EditorDescription[] = {
    "Before the first byte of FILE changes, the edit writes plyedit-undo.rec beside it, with FILE's identity, the "
    "record's bytes before and after the edit and a checksum of the whole file, and syncs it with its directory; "
    "then it writes the record whole, in place, flushes it and marks the undo file finished. A stop at any moment "
    "leaves FILE as it was, the edit complete, or an unfinished undo file; while that stands, plyedit and both "
    "conversion tools refuse with status 77 and name plyedit --undo FILE, which puts back the bytes from before "
    "the edit. A finished edit's undo file stays until the next edit or --undo.",
    "plyedit knows the layout FILE's records carry as the conversion tools know it. Without --layout, or with "
    "--layout source, a FILE in layout A or B is refused, and so is --layout a or b on records that do not carry "
    "that layout's signature: status 78, nothing touched, unless --force. An edit that changes what a conversion "
    "tool writes into a record (its signature) is said on standard error; the file is still known as converted by "
    "the rest of the record, and an edit that would make it look unconverted is refused with 78 as well.",
    "Texts are given in UTF-8 and stored in code page 437; the characters past a text's new length are cleared. "
    "It takes the same one-run-per-directory lock as the conversion tools and refuses symbolic links, special "
    "files and files with several names. A -- ends the options.",
};
// The two .rec files belong to different operations and are settled by different commands:
// plyedit-undo.rec by plyedit --undo, plyconv-finished.rec by --finish-swap of a conversion tool.
constexpr std::string_view EditorFiles[] = {
    "FILE: the player file edited in place, usually PLAYERS.QZT.",
    "plyedit-undo.rec: the undo file, beside FILE: its identity, the record's bytes before and after the edit and "
    "a checksum of the whole file. It stays until the next edit or --undo.",
    "plyconv-finished.rec: the record a conversion leaves while its swap is unfinished; a PLAYERS.BAK it covers "
    "is not edited (plyconva --finish-swap or plyconvb --finish-swap installs it as it is).",
    "PLYCONV.LCK: on Windows, the file that holds the one-run-per-directory lock; the system deletes it when the "
    "run ends. On Linux the lock is taken on the directory itself and leaves no file.",
};
// The second command repeats the first without --dry-run, so what was shown is what gets written.
// Undo reaches back one edit only, as the next edit ends the life of the undo file. The last
// command sets two fields in one run, which makes them one edit to undo.
constexpr std::string_view EditorExamples[] = {
    "Mend the field plyconva --check reported out of range, seeing the change first, and put the record back if "
    "it was the wrong one:",
    "    plyedit --dry-run --record 3 --set SecondTable[2].Code471=1 PLAYERS.QZT\n"
    "    plyedit --record 3 --set SecondTable[2].Code471=1 PLAYERS.QZT\n"
    "    plyedit --undo PLAYERS.QZT",
    "Set a text and a value of record 0 at once:",
    "    plyedit --record 0 --set Text6=Miller --set Value19=7 PLAYERS.QZT",
};
constexpr Section EditorSections[] = {{"FILES", EditorFiles}, {"EXAMPLES", EditorExamples}};
constexpr std::string_view EditorSeeAlso[] = {"plyview(1)", "plyconva(1)", "plyconvb(1)", "make-players(1)",
                                             "command.com(1)"};

// make-players.
constexpr std::string_view GeneratorSynopsis[] = {"FILE COUNT [SEED]"};
// A COUNT of 0 is allowed and gives a file without records; at the limit of 32768 the records are
// numbered 0 to 32767. Leaving out SEED is the same as giving 1, so such runs repeat exactly.
constexpr std::string_view GeneratorHelp[] = {
    "Writes a sample player file FILE of COUNT records (0 to 32768) that both conversion tools convert; the same "
    "SEED (default 1) gives the same file.",
};
// Codes are kept inside the accepted range because plyconva --check reports those outside it, and
// the sample has to pass through both tools.
constexpr std::string_view GeneratorDescription[] = {
    "Every byte of every record is varied, stale characters past text lengths included; every code lies in the "
    "range both tools accept. FILE is created or overwritten. A -- ends the options.",
};
constexpr std::string_view GeneratorFiles[] = {
    "FILE: the sample player file, created or overwritten; it is never PLAYERS.QZT unless so named.",
};
// plyconva --check is given no file name, so the sample is written as PLAYERS.QZT in the current
// directory, which the example makes a fresh one because an existing file would be overwritten.
constexpr std::string_view GeneratorExamples[] = {
    "A sample of 100 records to try a conversion on, in a directory of its own:",
    "    mkdir /tmp/try && cd /tmp/try\n"
    "    make-players PLAYERS.QZT 100\n"
    "    plyconva --check",
};
constexpr Section GeneratorSections[] = {{"FILES", GeneratorFiles}, {"EXAMPLES", GeneratorExamples}};
constexpr std::string_view GeneratorSeeAlso[] = {"plyconva(1)", "plyconvb(1)", "plyview(1)", "plyedit(1)",
                                                "command.com(1)"};

// command.com.
constexpr std::string_view InterpreterSynopsis[] = {"/c del NAME [>NUL]", "/c ren OLD NEW [>NUL]"};
// The exact match matters where names differ only in case: with PLAYERS.BAK and players.bak side
// by side, PLAYERS.BAK means the first.
constexpr std::string_view InterpreterHelp[] = {
    "The command interpreter the conversion tools run for their swap: it deletes NAME, or renames OLD to NEW in "
    "OLD's directory. Names are DOS names: an exact match wins, otherwise they match without regard to case.",
};
// The flush after each change puts the deletion on the disk before the rename of a swap begins.
constexpr std::string_view InterpreterDescription[] = {
    "The arguments are joined with single blanks and the line is read as a DOS interpreter reads it; >NUL sends "
    "its own output nowhere. A rename never replaces an existing NEW. After each change the directory is flushed "
    "to stable storage. It is installed beside the conversion tools, which find it along PATH.",
};
constexpr std::string_view InterpreterFiles[] = {
    "NAME, OLD, NEW: the files the command names; for the conversion tools PLAYERS.QZT and PLAYERS.BAK.",
};
// The del has to come first: a rename never replaces an existing NEW, so ren would fail while
// PLAYERS.QZT still stands. Typed unquoted in a POSIX shell, >NUL would create a file called NUL.
constexpr std::string_view InterpreterExamples[] = {
    "The two commands of a conversion's swap, typed at a shell (the tools add >NUL, which a shell would take as "
    "its own redirection unless quoted):",
    "    command.com /c del PLAYERS.QZT\n"
    "    command.com /c ren PLAYERS.BAK PLAYERS.QZT",
};
constexpr Section InterpreterSections[] = {{"FILES", InterpreterFiles}, {"EXAMPLES", InterpreterExamples}};
constexpr std::string_view InterpreterSeeAlso[] = {"plyconva(1)", "plyconvb(1)", "plyview(1)", "plyedit(1)",
                                                  "make-players(1)"};

// The list holds addresses, so it can stand above the four definitions below. A manual that is
// defined but not entered here is not returned by Manuals().
constexpr const Manual* All[] = {&PlyconvaManual, &PlyconvbManual, &PlyviewManual, &PlyeditManual,
                                 &MakePlayersManual, &CommandComManual};

}  // namespace

// The initializer goes by position: name, summary, synopsis, help, description, options, program,
// sections, see also. Synopsis, help, description and see also are arrays of the same element
// type, so their order alone tells them apart.
const Manual PlyviewManual{"plyview",      "show the records of a player file field by field",
                           ViewerSynopsis, ViewerHelp,
                           ViewerDescription, ViewerOptions,
                           Viewer,         ViewerSections,
                           ViewerSeeAlso};
// The Editor tables belong together: plyedit's --layout and --record are spelt like plyview's but
// carry identifiers of their own and follow other rules, such as source being the default layout.
const Manual PlyeditManual{"plyedit",      "mend fields of a record of a player file in place, with an undo",
                           EditorSynopsis, EditorHelp,
                           EditorDescription, EditorOptions,
                           Editor,         EditorSections,
                           EditorSeeAlso};
// FILE, COUNT and SEED are operands, so the shared pair of options is the whole option table.
const Manual MakePlayersManual{"make-players",    "write a sample player file",
                               GeneratorSynopsis, GeneratorHelp,
                               GeneratorDescription, HelpAndVersion,
                               Generator,         GeneratorSections,
                               GeneratorSeeAlso};
const Manual CommandComManual{"command.com",       "the command interpreter of the conversion tools' swap",
                              InterpreterSynopsis, InterpreterHelp,
                              InterpreterDescription, HelpAndVersion,
                              Interpreter,         InterpreterSections,
                              InterpreterSeeAlso};

// The span views a static array, so it stays valid for the whole run and the caller owns nothing.
std::span<const Manual* const> Manuals() { return All; }

}  // namespace manual
