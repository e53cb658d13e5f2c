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
     "the layout to read the records in: source (the default), a (the record and its SourceHead) or b"},
    {RecordOption, "--record", "", "N", "show record N only; records are numbered from 0"},
    {JsonOption, "--json", "", "", "one JSON object per record, one per line"},
    HelpAndVersion[0],
    HelpAndVersion[1],
};
constexpr std::string_view ViewerSynopsis[] = {"[--layout source|a|b] [--record N] [--json] FILE"};
constexpr std::string_view ViewerHelp[] = {
    "Shows the player records of FILE field by field in the named layout. It only reads the file.",
};
constexpr std::string_view ViewerDescription[] = {
    "Each field is shown under its name in the layout, one per line, after a line \"# record N\". Texts are shown "
    "in UTF-8 from the DOS code page 437. A FILE that is not a whole number of records is shown up to its last "
    "whole record, and the status is 1. A -- ends the options, so a FILE whose name starts with - can be given.",
};
constexpr std::string_view ViewerSeeAlso[] = {"plyconva(1)", "plyconvb(1)"};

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

constexpr const Manual* All[] = {&PlyconvaManual, &PlyconvbManual, &PlyviewManual, &MakePlayersManual,
                                 &CommandComManual};

}  // namespace

const Manual PlyviewManual{"plyview",      "show the records of a player file field by field",
                           ViewerSynopsis, ViewerHelp,
                           ViewerDescription, ViewerOptions,
                           Viewer,         NoSections,
                           ViewerSeeAlso};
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
