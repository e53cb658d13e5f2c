#pragma once
// plyedit: sets fields of one record of a player file in place, and undoes
// the last edit. Every file operation goes through the host interface, and
// the program ends through the run time's Halt.
namespace edit {

// Exit statuses beyond those of field_edit.h.
inline constexpr int EditedStatus = 0;
inline constexpr int FailedStatus = 1;       // a record past the end, not whole records, a failed read or write
inline constexpr int UsageStatus = 64;
inline constexpr int BusyStatus = 75;        // another run holds the directory
inline constexpr int StaleUndoStatus = 76;   // --undo: the file is no longer the one the edit changed
inline constexpr int UnsafeFileStatus = 77;  // a link or special file, a covered PLAYERS.BAK, an unfinished edit

// Reads the command line, edits or undoes, and ends the program.
[[noreturn]] void RunEdit(int argc, const char* const* argv);

}  // namespace edit
