#pragma once
// DOS process services: environment variables, the search of a program
// along a directory list, and running a program with a command tail.
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/bounded_text.h"
#include "host/host.h"

namespace platform {

// Copies the value of the environment variable whose name is `name` turned
// into capital letters (compared exactly with the environment's names), cut
// at 255 characters. A missing variable, or a name longer than 255
// characters, gives an empty value.
void GetEnvironment(std::string_view name, BoundedText<255>& value);

// The whole value of the environment variable `name`, as the host has it;
// empty when it is not set.
[[nodiscard]] std::string_view EnvironmentValue(const char* name);

// Whether a candidate path can be taken: it exists and is neither a
// directory nor a volume label.
using CandidateCheck = std::function<bool(std::string_view candidate)>;

// Searches `name` along `directoryList`, written as `rules` say, and leaves
// in `found` the first candidate that `usable` accepts: the entry, the
// joining separator unless the entry ends in one, then the name. Only the
// entries the rules trust are searched (never an empty or relative one),
// and the current directory is never searched first. `found` is empty and
// the result false when no candidate is accepted. Candidates longer than
// the host takes (4095 characters) are not tried.
[[nodiscard]] bool SearchDirectoryList(std::string_view name, std::string_view directoryList, const PathRules& rules,
                              const CandidateCheck& usable, HostPathText& found);

// SearchDirectoryList with this host's rules and file system as the check: the
// candidate is looked up as a DOS name (case-insensitively) and must be a
// regular file (a link to one counts) that this process may execute; any
// other is passed over for the next entry. There are no volume labels.
[[nodiscard]] bool FindProgram(std::string_view name, std::string_view directoryList, HostPathText& found);

// Runs the program at `path` (a DOS name: looked up case-insensitively) and
// waits for it to end. The command tail, cut at 255 characters, reaches the
// program as DOS hands it over: on a host that starts programs with
// argument words, as its words split at blanks and tabs after its own path.
// Sets DosError() and DosExitCode().
void Exec(std::string_view path, std::string_view commandTail);

// The DOS error code of the last Exec's start: 0 when the program started
// and ran to its end; 2 for an empty or missing program, 3 for a path longer
// than the host takes; else the host's error mapped to DOS numbers, where a
// device error gives DOS's extended code 19 + the critical-error code.
[[nodiscard]] int DosError();

// High byte of DosExitCode(): how the last child ended.
inline constexpr std::uint8_t ChildEndedNormally = 0;
// The child was ended from outside (by a signal), as DOS ends a program on
// Ctrl-Break; the low byte then holds the signal number.
inline constexpr std::uint8_t ChildEndedByBreak = 1;

// The last child's exit code word: high byte how it ended, low byte its exit
// code (or the ending signal). 0 when the last Exec did not start a child.
[[nodiscard]] std::uint16_t DosExitCode();

}  // namespace platform
