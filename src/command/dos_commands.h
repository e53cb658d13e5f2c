#pragma once
// The interpreter's commands, as a library: the conversion tools send
// "/c del NAME" and "/c ren OLD NEW", each with an optional ">NUL". Names are
// DOS names: an exact match wins, otherwise they match case-insensitively.
// Every file operation goes through platform::Host(), and each change of a
// directory entry is made durable before the command reports success.
#include <string_view>

#include "manual/exit_status.h"

namespace command {

inline constexpr int Succeeded = manual::DoneStatus;
inline constexpr int Failed = manual::FailedStatus;                // the command was understood and failed
inline constexpr int NotUnderstood = manual::NotUnderstoodStatus;  // anything else

// Reads the line (the words after the program's name, joined by blanks) and
// carries out its command; the exit status the interpreter ends with.
[[nodiscard]] int Interpret(std::string_view line);

// Writes the usage line (unless output goes to NUL) and gives NotUnderstood.
int Usage();

}  // namespace command
