#pragma once
// How a run stops. Every stop decides where it stops what it says: its line
// on the console, the advice on standard error for what it leaves to do,
// and its status. The record loop's stops come from the layers below the
// run, a range check or a record operation: the loop gives them its advice
// (BeginRecordLoop). Left to the end of the program is only what the end
// alone sees: a console that could not be written once the swap had begun.
#include <string_view>

#include "run/run_names.h"

namespace run {

// Writes the line on the console and the advice (when not empty) on
// standard error, and ends the program with the status.
[[noreturn]] void StopRun(int status, std::string_view line, std::string_view advice);

// A player or backup file that is not the one the run has used so far
// stops the run (76); what says how, e.g. "was deleted or replaced".
[[noreturn]] void FileChangedStop(std::string_view name, std::string_view what);

// A stop signal before the swap (the stop action of the run): one line on
// where the run stopped and what it leaves, then the end by that signal
// (128 + its number).
[[noreturn]] void StopBySignal(int signal);

// The record loop, from BeginRecordLoop to EndRecordLoop: a range check
// that fails stops the run with 201 and the advice to run --check; a fatal
// error with what it leaves (a full disk, a partial last record, a
// PLAYERS.BAK this user may not write, or one that is partial).
void BeginRecordLoop();
void EndRecordLoop();

// Heads the exit chain with the run's own exit procedure: after a console
// that could not be written once the swap had begun, it judges the swap,
// completes one that replaced the player file (ending with 74 when that
// could not be made durable) and says what is left.
void AdviseAtTheEnd();

}  // namespace run
