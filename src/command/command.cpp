// command.com: a small command interpreter that understands what the
// conversion tools send it (see dos_commands.h). The argument words are
// joined with single blanks and the line is read as a DOS interpreter reads
// it. Exit status 0 on success, 1 when the command failed, 2 for anything it
// does not understand.
#include <cstring>

#include "command/dos_commands.h"
#include "platform/bounded_text.h"

int main(int argc, char** argv) {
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
