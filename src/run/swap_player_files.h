#pragma once
// Replaces the player file by the backup file through the command
// interpreter, reports how its second run went, and then judges from the
// files themselves what the swap did.
#include <string_view>

#include "finished/finished_record.h"
#include "host/file_info.h"
#include "host/host.h"
#include "run/run_names.h"
#include "run/run_state.h"

namespace run {

inline constexpr char InterpreterName[] = "command.com";
inline constexpr char DeleteCommandTail[] = " /c del PLAYERS.QZT>NUL";
inline constexpr char RenameCommandTail[] = " /c ren PLAYERS.BAK PLAYERS.QZT>NUL";

// Finds the interpreter along PATH (never in the current directory first),
// runs it to delete the player file and then to rename the backup file,
// with the system's interrupt vectors in place around both runs, and writes
// one report line: "Dos error #N" when the second run could not start,
// otherwise "Exec successful. Child process exit code = N".
void SwapPlayerFiles();

// The second half of the swap alone: the rename, and its report line.
void RenameBackupFile();

// Looks the interpreter up along PATH into Run.CommandPath; false when none.
bool FindInterpreter();

// The two files held through the swap: SwapFiles (run_state.h).

// Just before the interpreter runs: notes what the files hold (for
// judging them where descriptors or file numbers cannot be relied on) and,
// on a file system that keeps an open file's name, lets go of both held
// files, so that the interpreter's delete and rename never meet a handle
// of the tool's own.
void PrepareSwap(SwapFiles& held, const finished::FileMark& original, const finished::FileMark& converted);

// Opens the file of that DOS name read-only, sharing it with everyone (also
// its delete); NoFile when it cannot.
[[nodiscard]] platform::HostFile HoldFile(std::string_view name, platform::FileInfo& info);

// Whether the player file should be held through the swap on this host.
[[nodiscard]] bool HoldPlayerThroughSwap();

// What the swap did, judged by identity; where the files were let go or
// their numbers may change, by what every file system keeps (contents,
// owner, mode and links).
enum class SwapEnd {
    Replaced,    // PLAYERS.QZT is the file the run wrote, and PLAYERS.BAK is gone
    NotDeleted,  // PLAYERS.QZT is still the original
    NotRenamed,  // PLAYERS.QZT is gone and PLAYERS.BAK is still the converted file
    Foreign,     // a name holds a file the run did not write
    Unknown,     // a file could not be examined
};
[[nodiscard]] SwapEnd JudgeSwap(const SwapFiles& held);

// With PLAYERS.QZT found to be the converted file: syncs the directory, so
// that the rename is on disk before the finished-conversion record goes.
// False, with an advice line, when the sync failed: the record must stay.
[[nodiscard]] bool SyncSwap(std::string_view tool);

// After a swap that replaced PLAYERS.QZT: makes it durable with a sync of
// the directory, then removes the finished-conversion record. The status to
// end with: 0, or 74 when the sync failed (the record then stays); an
// advice line says what is left to do.
[[nodiscard]] int CompleteSwap(std::string_view tool);

// After "All Done!": judges the swap, makes a completed one durable, removes
// the finished-conversion record where it is no longer needed, says what is
// left to do, and ends the program: 0 only when PLAYERS.QZT is the file the
// run wrote and PLAYERS.BAK is gone (74 when that may not survive a power
// cut); 3 when the swap did not replace PLAYERS.QZT; 76 when a name holds a
// file the run did not write. The held files are closed.
[[noreturn]] void EndSwap(std::string_view tool, SwapFiles& held);

}  // namespace run
