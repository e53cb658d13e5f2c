#include "run/swap_player_files.h"

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "recfile/record_access.h"
#include "run/conversion_run.h"

namespace run {

namespace {

// Runs the interpreter with each tail in turn, with the system's interrupt
// vectors in place, and reports how the last run went.
void RunInterpreter(std::initializer_list<const char*> tails) {
    (void)FindInterpreter();
    platform::SwapVectors();
    // Every run is made whatever happened to the one before; only the last is reported.
    for (const char* tail : tails) platform::Exec(CommandPath.View(), tail);
    platform::SwapVectors();

    platform::MessageText line;
    if (platform::DosError() != 0) {
        line.Append("Dos error #").AppendNumber(platform::DosError());
    } else {
        line.Append("Exec successful. ").Append("Child process exit code = ").AppendNumber(platform::DosExitCode());
    }
    platform::WriteLine(line.View());
}

}  // namespace

bool FindInterpreter() {
    // The whole of PATH, however long: a host's PATH often passes 255 characters.
    return platform::FindProgram(InterpreterName, platform::EnvironmentValue("PATH"), CommandPath);
}

bool PlayerFileReplaced() {
    return recfile::FileExists(PlayerFileName) && !recfile::FileExists(BackupFileName);
}

void SwapPlayerFiles() { RunInterpreter({DeleteCommandTail, RenameCommandTail}); }

void RenameBackupFile() { RunInterpreter({RenameCommandTail}); }

}  // namespace run
