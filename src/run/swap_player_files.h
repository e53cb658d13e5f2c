#pragma once
// Replaces the player file by the backup file through the command
// interpreter, and reports how its second run went.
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

// The report line cannot tell whether the interpreter did its work; the
// files can: PLAYERS.QZT is there and PLAYERS.BAK is gone.
[[nodiscard]] bool PlayerFileReplaced();

// Looks the interpreter up along PATH into CommandPath; false when none.
bool FindInterpreter();

}  // namespace run
