#pragma once
// plyedit: sets fields of one record of a player file in place, and undoes
// the last edit. Every file operation goes through the host interface, and
// the program ends through the run time's Halt.

namespace edit {

// Reads the command line, edits or undoes, and ends the program.
[[noreturn]] void RunEdit(int argc, const char* const* argv);

}  // namespace edit
