#pragma once
// The program of both tools: its start from a fresh state, its start-up,
// and the mode its command line asks for (convert, check, or finish a swap).
#include "run/run_names.h"

namespace run {

// Puts the program's state back as a fresh program holds it
// (ResetRunState), reads the command line; then start-up, the action it
// asks for, and the end of the program.
[[noreturn]] void RunProgram(const ConversionTool& tool, int argc, const char* const* argv);

}  // namespace run
