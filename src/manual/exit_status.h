#pragma once
// The exit statuses of every program, in one table: number, name, meaning
// and what to do. The programs end with the constants below; --help, the
// man pages and the manual's table (docs/manual.md) print the rows.
#include <cstddef>
#include <span>
#include <string_view>

namespace manual {

// The programs a row belongs to (one bit each).
inline constexpr unsigned Converters = 1;   // plyconva, plyconvb
inline constexpr unsigned Viewer = 2;       // plyview
inline constexpr unsigned Generator = 4;    // make-players
inline constexpr unsigned Interpreter = 8;  // command.com
inline constexpr unsigned Editor = 16;      // plyedit

// The conversion tools.
inline constexpr int ConvertedStatus = 0;
inline constexpr int FatalErrorStatus = 1;       // a fatal error: a failed run must not look like success
inline constexpr int NoPlayerFileStatus = 2;     // the DOS number of a file not found
inline constexpr int SwapFailedStatus = 3;       // converted, but the swap did not replace the player file
inline constexpr int TooManyOpenFilesStatus = 4; // the DOS number of too many open files
inline constexpr int AccessDeniedStatus = 5;     // the DOS number of access denied
inline constexpr int OutputClosedStatus = 6;     // the console's write on a closed standard output
inline constexpr int OutputFullStatus = 101;     // the console's write on a full standard output
inline constexpr int AlreadyConvertedStatus = 65;  // PLAYERS.QZT is in layout A or B already
// The same row: with --finish-swap, PLAYERS.BAK is not the conversion a
// finished-conversion record names, or no record stands beside it.
inline constexpr int NotRecordedConversionStatus = 65;
inline constexpr int OriginalCopyStatus = 73;    // PLAYERS.OLD exists already or cannot be made
inline constexpr int NotDurableStatus = 74;      // swapped, but a directory sync after the rename failed
inline constexpr int DirectoryBusyStatus = 75;   // another conversion holds the directory's lock
inline constexpr int FileChangedStatus = 76;     // PLAYERS.QZT or PLAYERS.BAK changed during the run
inline constexpr int UnsafeFileStatus = 77;      // an unsafe or ambiguous player or backup file
inline constexpr int WriteProtectedStatus = 150;  // the critical error of a write-protected disk
inline constexpr int FieldOutOfRangeStatus = 201;
// Ended by a signal: 128 + its number.
inline constexpr int SignalBaseStatus = 128;

// Every program.
inline constexpr int UsageStatus = 64;

// plyedit, beyond the usage error and the ones it shares with the viewer.
inline constexpr int BadValueStatus = 65;      // a value the field cannot hold, or one the conversions refuse
inline constexpr int EditBusyStatus = 75;      // another run holds the directory
inline constexpr int StaleUndoStatus = 76;     // --undo: the file is no longer the one the edit changed
inline constexpr int EditUnsafeStatus = 77;    // a link or special file, a covered PLAYERS.BAK, an unfinished edit
inline constexpr int WrongLayoutStatus = 78;   // the records carry another layout than the edit names

// plyview, make-players, command.com and plyedit.
inline constexpr int DoneStatus = 0;
inline constexpr int FailedStatus = 1;
inline constexpr int NotUnderstoodStatus = 2;  // command.com: a line that is not one of its commands

struct ExitStatus {
    int Number;
    unsigned Programs;        // the bits above
    std::string_view Name;    // a short phrase, for --help
    std::string_view Meaning;
    std::string_view Action;  // what to do
    [[nodiscard]] bool IsSignal() const { return Number == SignalBaseStatus; }
};

// Every row.
[[nodiscard]] std::span<const ExitStatus> ExitStatuses();

// The rows of the programs (bits above), in order of number.
struct ProgramStatuses {
    const ExitStatus* Rows[40];
    std::size_t Count = 0;
    [[nodiscard]] std::span<const ExitStatus* const> View() const& { return {Rows, Count}; }
    // Not of a temporary: the rows would be gone before the view is used.
    std::span<const ExitStatus* const> View() const&& = delete;
};
[[nodiscard]] ProgramStatuses StatusesOf(unsigned programs);

// The status as a program's manual writes it: "77", or "128+N" for the signal row.
[[nodiscard]] std::string_view StatusLabel(const ExitStatus& status, char (&buffer)[8]);

}  // namespace manual
