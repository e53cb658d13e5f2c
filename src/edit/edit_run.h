#pragma once
// plyedit: sets fields of one record of a player file in place, and undoes
// the last edit. Every file operation goes through the host interface, and
// the program ends through the run time's Halt.
#include "manual/exit_status.h"

namespace edit {

// The exit statuses, as the one table of them has them.
inline constexpr int EditedStatus = manual::DoneStatus;
inline constexpr int FailedStatus = manual::FailedStatus;
inline constexpr int UsageStatus = manual::UsageStatus;
inline constexpr int BusyStatus = manual::EditBusyStatus;
inline constexpr int StaleUndoStatus = manual::StaleUndoStatus;
inline constexpr int UnsafeFileStatus = manual::EditUnsafeStatus;

// Reads the command line, edits or undoes, and ends the program.
[[noreturn]] void RunEdit(int argc, const char* const* argv);

}  // namespace edit
