#pragma once
// What a program tells its user: its options, its exit statuses (rows of the
// one table) and the prose of its manual. --help and the man page are both
// printed from it, and the program reads its command line against the same
// option table.
#include <span>
#include <string_view>

#include "manual/exit_status.h"

namespace manual {

struct Option {
    int Id;                  // the program's own number for it
    std::string_view Long;   // "--record"
    std::string_view Short;  // "-h", or empty
    std::string_view Value;  // the value's name ("N"), or empty when it takes none
    std::string_view Help;   // what it does, in one sentence without a full stop
};

// A titled part of the man page beyond the options and exit statuses.
struct Section {
    std::string_view Title;  // "FILES"
    std::span<const std::string_view> Paragraphs;
};

struct Manual {
    std::string_view Name;     // "plyconva"
    std::string_view Summary;  // for the man page's NAME line
    // The forms of the command line, each after the name.
    std::span<const std::string_view> Synopsis;
    // Paragraphs shown by --help and first in the man page's DESCRIPTION.
    std::span<const std::string_view> Help;
    // Further paragraphs of the man page's DESCRIPTION.
    std::span<const std::string_view> Description;
    std::span<const Option> Options;
    unsigned Programs;  // which rows of the exit status table are this program's
    std::span<const Section> Sections;
    std::span<const std::string_view> SeeAlso;  // "plyview(1)"
};

// The options of each program, by the Id of their rows.
enum ConverterOption { CheckOption, ForceOption, KeepOriginalOption, FinishSwapOption, CheckJsonOption };
enum ViewerOption { LayoutOption, RecordOption, JsonOption, OffsetsOption, DiffOption, FieldsOption };
enum EditorOption { EditLayoutOption, EditRecordOption, SetOption, DryRunOption, EditForceOption, UndoOption };
// Every program has these two.
inline constexpr int HelpOption = 100;
inline constexpr int VersionOption = 101;

// The manuals of every program.
extern const Manual PlyconvaManual;
extern const Manual PlyconvbManual;
extern const Manual PlyviewManual;
extern const Manual PlyeditManual;
extern const Manual MakePlayersManual;
extern const Manual CommandComManual;
[[nodiscard]] std::span<const Manual* const> Manuals();

}  // namespace manual
