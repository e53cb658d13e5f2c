// command.com: a small command interpreter that understands what the
// conversion tools send it (see dos_commands.h). The argument words are
// joined with single blanks and the line is read as a DOS interpreter reads
// it. Exit status 0 on success, 1 when the command failed, 2 for anything it
// does not understand; --help and --version alone are answered (1 when
// standard output does not take the answer).
#include <cstring>

#include "command/dos_commands.h"
#include "manual/command_line.h"
#include "manual/help_text.h"
#include "host/bounded_text.h"
#include "dos/console.h"
#include "host/host.h"

namespace {

// An answer that standard output did not take in full fails.
bool answerLost = false;

void WriteLine(std::string_view text) {
    platform::MessageText line(text);
    line.Append(platform::HostLineEnd());
    if (!platform::WriteAll(platform::Stream::Output, line.View())) answerLost = true;
}

// "--help" or "--version" alone is answered; every other line is a command.
bool AnswerOption(int argc, char** argv) {
    if (argc != 2) return false;
    manual::CommandLine words(manual::CommandComManual.Options, argc, argv);
    manual::Argument argument;
    if (!words.Next(argument) || argument.What != manual::Argument::Known) return false;
    if (argument.Row->Id == manual::HelpOption) manual::WriteHelp(manual::CommandComManual, &WriteLine);
    if (argument.Row->Id == manual::VersionOption) {
        manual::WriteVersion(manual::CommandComManual, PLYCONV_VERSION, &WriteLine);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    if (AnswerOption(argc, argv)) return answerLost ? command::Failed : command::Succeeded;
    platform::MessageText line;
    std::size_t wanted = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line.Append(" ");
        line.Append(argv[i]);
        wanted += (i > 1 ? 1 : 0) + std::strlen(argv[i]);
    }
    // A line longer than a DOS command line is not one the tools send.
    if (wanted != line.Size()) return command::Usage();
    return command::Interpret(line.View());
}
