#pragma once
// plyview: shows the player records of a file field by field, in the source
// layout or in layout A or B, as text or as one JSON object per record; or
// compares a file with its conversion field by field. It only reads files,
// through the host interface, and ends through the run time's Halt.

namespace view {

// Reads the command line, shows or compares, and ends the program.
[[noreturn]] void RunView(int argc, const char* const* argv);

}  // namespace view
