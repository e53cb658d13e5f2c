// The manuals of the record viewer, the sample file generator and the
// command interpreter, and the list of every program's manual.
#include "manual/manual.h"

namespace manual {

namespace {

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
    {JsonOption, "--json", "", "", "one JSON object per record, one per line"},
    {OffsetsOption, "--offsets", "", "", "start each line with the field's byte offset in the file"},
    {DiffOption, "--diff", "", "",
     "compare OLD, in the source layout, with NEW, its conversion (read in the layout its records carry, or the one "
     "--layout names), field by field over every record, or one record's differences with --record"},
    HelpAndVersion[0],
    HelpAndVersion[1],
};
constexpr std::string_view ViewerSynopsis[] = {"[--layout source|a|b] [--record N|N-M] [--json | --offsets] FILE",
                                               "--diff [--layout a|b] [--record N] [--json] OLD NEW"};
constexpr std::string_view ViewerHelp[] = {
    "Shows the player records of FILE field by field in the named layout. It only reads the file.",
};
constexpr std::string_view ViewerDescription[] = {
    "Each field is shown under its name in the layout, one per line, after a line \"# record N\". Texts are shown "
    "in UTF-8 from the DOS code page 437. A FILE that is not a whole number of records is shown up to its last "
    "whole record, and the status is 1. A -- ends the options, so a FILE whose name starts with - can be given.",
};
constexpr std::string_view ViewerSeeAlso[] = {"plyconva(1)", "plyconvb(1)", "plyedit(1)"};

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
constexpr std::string_view EditorSynopsis[] = {
    "[--layout source|a|b] [--dry-run] [--force] --record N --set FIELD=VALUE [--set FIELD=VALUE ...] FILE",
    "--undo [--force] FILE"};
constexpr std::string_view EditorHelp[] = {
    "Sets fields of one record of the player file FILE in place, printing each field's old and new value and its "
    "byte in the file, and keeps an undo file beside FILE; --undo puts the record back.",
};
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
constexpr std::string_view EditorSeeAlso[] = {"plyview(1)", "plyconva(1)", "plyconvb(1)"};

// make-players.
constexpr std::string_view GeneratorSynopsis[] = {"FILE COUNT [SEED]"};
constexpr std::string_view GeneratorHelp[] = {
    "Writes a sample player file FILE of COUNT records (0 to 32768) that both conversion tools convert; the same "
    "SEED (default 1) gives the same file.",
};
constexpr std::string_view GeneratorDescription[] = {
    "Every byte of every record is varied, stale characters past text lengths included; every code lies in the "
    "range both tools accept. FILE is created or overwritten. A -- ends the options.",
};
constexpr std::string_view GeneratorSeeAlso[] = {"plyconva(1)", "plyconvb(1)", "plyview(1)"};

// command.com.
constexpr std::string_view InterpreterSynopsis[] = {"/c del NAME [>NUL]", "/c ren OLD NEW [>NUL]"};
constexpr std::string_view InterpreterHelp[] = {
    "The command interpreter the conversion tools run for their swap: it deletes NAME, or renames OLD to NEW in "
    "OLD's directory. Names are DOS names: an exact match wins, otherwise they match without regard to case.",
};
constexpr std::string_view InterpreterDescription[] = {
    "The arguments are joined with single blanks and the line is read as a DOS interpreter reads it; >NUL sends "
    "its own output nowhere. A rename never replaces an existing NEW. After each change the directory is flushed "
    "to stable storage. It is installed beside the conversion tools, which find it along PATH.",
};
constexpr std::string_view InterpreterSeeAlso[] = {"plyconva(1)", "plyconvb(1)"};

constexpr std::span<const Section> NoSections;

constexpr const Manual* All[] = {&PlyconvaManual, &PlyconvbManual, &PlyviewManual, &PlyeditManual,
                                 &MakePlayersManual, &CommandComManual};

}  // namespace

const Manual PlyviewManual{"plyview",      "show the records of a player file field by field",
                           ViewerSynopsis, ViewerHelp,
                           ViewerDescription, ViewerOptions,
                           Viewer,         NoSections,
                           ViewerSeeAlso};
const Manual PlyeditManual{"plyedit",      "mend fields of a record of a player file in place, with an undo",
                           EditorSynopsis, EditorHelp,
                           EditorDescription, EditorOptions,
                           Editor,         NoSections,
                           EditorSeeAlso};
const Manual MakePlayersManual{"make-players",    "write a sample player file",
                               GeneratorSynopsis, GeneratorHelp,
                               GeneratorDescription, HelpAndVersion,
                               Generator,         NoSections,
                               GeneratorSeeAlso};
const Manual CommandComManual{"command.com",       "the command interpreter of the conversion tools' swap",
                              InterpreterSynopsis, InterpreterHelp,
                              InterpreterDescription, HelpAndVersion,
                              Interpreter,         NoSections,
                              InterpreterSeeAlso};

std::span<const Manual* const> Manuals() { return All; }

}  // namespace manual
