#pragma once
// The program of both tools: its start-up, the mode its command line asks
// for (convert, check, or finish a swap), and the advice at its end.
#include "run/run_names.h"

namespace run {

// Puts the run's program-wide state back to zero, as a fresh program holds
// it (for running the program more than once in one process).
void ResetRunState();

// Reads the command line; then start-up, the action it asks for, and the
// end of the program.
[[noreturn]] void RunProgram(const ConversionTool& tool, int argc, const char* const* argv);

}  // namespace run
