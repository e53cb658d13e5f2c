#pragma once
// Runs a real program as a child process in a directory, with a chosen
// PATH, and collects its standard output and exit status.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ChildResult {
    int Status = -1;     // exit status, or 128 + signal number when killed by a signal
    std::string Output;  // standard output
    std::string Errors;  // standard error
};

struct ChildOptions {
    std::filesystem::path WorkingDirectory;
    std::optional<std::string> Path;  // PATH for the child; unset when nullopt
    std::vector<std::string> Arguments;
    bool CloseStdout = false;         // start the child with standard output closed
    std::filesystem::path StdoutFile;  // when set, standard output is this file (e.g. /dev/full)
    bool CloseStderr = false;          // the same for standard error (Errors is then empty)
    std::filesystem::path StderrFile;
    bool OwnProcessGroup = false;      // start the child as the leader of a new process group
    // When set, the child may write files up to this many bytes (RLIMIT_FSIZE)
    // and ignores SIGXFSZ: a write past it fails with EFBIG, as on a full disk.
    std::optional<unsigned long long> FileSizeLimit;
    // With FileSizeLimit: SIGXFSZ stays at its default instead, which ends
    // a program that writes past the limit unless it ignores the signal itself.
    bool DefaultFileSizeSignal = false;
    // When set, the child may hold this many open descriptors (RLIMIT_NOFILE).
    std::optional<unsigned long long> OpenFileLimit;
    // When set, the child runs as this user (and group of the same number).
    std::optional<unsigned> User;
    // When set, the child runs with this umask.
    std::optional<unsigned> Umask;
    // When set, the child leads a session of its own with this terminal as
    // its controlling terminal, its process group in the foreground: what
    // is typed there (Ctrl-C) and a hang-up reach it as they reach a job.
    std::filesystem::path Terminal;
};

ChildResult RunChild(const std::filesystem::path& program, const ChildOptions& options);

// A child started and not yet waited for.
struct StartedChild {
    int Pid = -1;  // also its process group when started with OwnProcessGroup
    std::string OutName, ErrName;
};

StartedChild StartChild(const std::filesystem::path& program, const ChildOptions& options);
// Waits for the child to end and collects what it wrote.
ChildResult FinishChild(const StartedChild& child);

// A child on a pseudo-terminal of 80x25, in raw mode (bytes pass unchanged).
struct TerminalOptions {
    bool ErrorsOnTerminal = true;  // else standard error goes to a file, returned as Errors
    // Once the first bytes have appeared, the terminal is not read for this
    // long: a child that writes more than the terminal holds waits meanwhile.
    std::chrono::milliseconds Pause{0};
};

struct TerminalResult {
    int Status = -1;
    std::string Screen;  // every byte written to the terminal, in order
    std::string Errors;  // standard error, when it is not the terminal
};

// Runs the program with standard output (and standard error) on a terminal.
TerminalResult RunOnTerminal(const std::filesystem::path& program, const ChildOptions& options,
                             const TerminalOptions& terminal);

// The bin directory of the build, holding the programs and command.com.
std::filesystem::path BinDirectory();

}  // namespace testing_support
