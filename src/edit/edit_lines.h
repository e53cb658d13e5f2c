#pragma once
// What plyedit writes and how it ends: its lines on standard output and
// standard error, names and values in them shown escaped, and its end
// through the run time's Halt.
#include <string>
#include <string_view>

#include "host/host.h"

namespace edit {

// A write to standard output or standard error failed: the program cannot
// end with success.
extern bool WriteFailed;

[[noreturn]] void End(int status);

// Lines name files and values as the operator gave them: control
// characters in them are shown escaped.
void Err(const std::string& line);

// A line that standard output does not take goes to standard error, and
// plyedit stops there: what it has done stands (an edit stays undoable; the
// line says what was changed), what it has not done is not done.
void Out(const std::string& line, bool changed = false);

[[noreturn]] void Stop(int status, const std::string& line);

// Line sinks of --help, --version and the usage error.
void ToOutput(std::string_view line);
void ToError(std::string_view line);

[[noreturn]] void UsageError(const std::string& problem);

// What to do with a file of that name in the way that this user did not
// make: remove it, or have whoever may remove it here do so.
std::string IfNotYours(const char* name);

std::string DosCode(platform::HostErrorCode error);

}  // namespace edit
