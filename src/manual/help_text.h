#pragma once
// What a program writes for --help, --version and a usage error, from its
// manual, every line within 80 columns. The program gives the function that
// writes one line, so each writes on its own console.
#include <string_view>

#include "manual/manual.h"
#include "host/bounded_text.h"

namespace manual {

inline constexpr std::size_t HelpColumns = 80;

using LineSink = void (*)(std::string_view line);

// Line sinks on the C library's standard streams, ending each line in "\n",
// for the programs that write with it.
void ToStandardOutput(std::string_view line);
void ToStandardError(std::string_view line);

// Where the operator's manual is installed (a path), or on Windows where it
// stands (the text beside the programs); --help and the man pages name it.
extern const std::string_view InstalledManualPath;

// The usage, the help paragraphs, the options and every exit status of the program.
void WriteHelp(const Manual& manual, LineSink line);

// "NAME VERSION", the copyright line and the licence's lines.
void WriteVersion(const Manual& manual, std::string_view version, LineSink line);

// "NAME: PROBLEM" and "Try 'NAME --help' for more information.", for standard error.
void WriteUsageError(const Manual& manual, std::string_view problem, LineSink line);

// Writes the text in lines of at most HelpColumns characters, broken at
// blanks: the first line starts with first, the others with indent. A word
// longer than a line stands on a line of its own, cut at its end.
void WrapText(std::string_view first, std::string_view indent, std::string_view text, LineSink line);

// The label of an option in --help and the man page: "-h, --help", "--record N".
[[nodiscard]] platform::BoundedText<HelpColumns> OptionLabel(const Option& option);

}  // namespace manual
