#include "run/swap_player_files.h"

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "run/conversion_run.h"

namespace run {

void SwapPlayerFiles() {
    // The whole of PATH, however long: a host's PATH often passes 255 characters.
    (void)platform::FindProgram(InterpreterName, platform::EnvironmentValue("PATH"), platform::HostPathSyntax,
                                CommandPath);

    platform::SwapVectors();
    platform::Exec(CommandPath.View(), DeleteCommandTail);
    // The rename runs whatever happened to the delete; only its outcome is reported.
    platform::Exec(CommandPath.View(), RenameCommandTail);
    platform::SwapVectors();

    platform::MessageText line;
    if (platform::DosError() != 0) {
        line.Append("Dos error #").AppendNumber(platform::DosError());
    } else {
        line.Append("Exec successful. ").Append("Child process exit code = ").AppendNumber(platform::DosExitCode());
    }
    platform::WriteLine(line.View());
}

}  // namespace run
