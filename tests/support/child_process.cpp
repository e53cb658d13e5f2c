/*
 * Starts a program as a child process, waits for it and returns its status with what it wrote.
 * StartChild builds the argument and environment arrays with Exec, makes two temporary files for
 * the output, and starts the child with posix_spawn, or with ForkWithLimit when NeedsFork finds an
 * option that calls for it. FinishChild waits, reads the two files and deletes them, so it has to
 * follow StartChild once for each child; RunChild is the two in a row. RunOnTerminal shares only
 * Exec and Slurp with that path: it forks by itself and reads the child's screen from a
 * pseudo-terminal.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

// A file that cannot be opened reads as an empty string, with no error.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child's arguments and environment as execve takes them: the
// environment of the test with PATH as the options have it.
struct Exec {
    // Owns the text that Argv and Envp point into, so it must not change once they are filled, and
    // the Exec must live until the child is started.
    std::vector<std::string> Strings;
    std::vector<char*> Argv, Envp;
    Exec(const std::filesystem::path& program, const ChildOptions& options) {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            // The inherited PATH is dropped even when the options give none. The "=" is part of
            // the comparison, so a variable such as PATHEXT stays.
            if (std::strncmp(*e, "PATH=", 5) != 0) environment.emplace_back(*e);
        }
        if (options.Path) environment.push_back("PATH=" + *options.Path);
        Strings.push_back(program.string());
        Strings.insert(Strings.end(), options.Arguments.begin(), options.Arguments.end());
        // The split between the two arrays: a program with two arguments gives 3, so strings 0 to
        // 2 go to Argv and the rest to Envp.
        const std::size_t arguments = Strings.size();
        Strings.insert(Strings.end(), environment.begin(), environment.end());
        // Pointers are taken only after the last insertion, since a growing vector moves its
        // strings and would leave them dangling.
        for (std::size_t i = 0; i < Strings.size(); ++i) {
            (i < arguments ? Argv : Envp).push_back(Strings[i].data());
        }
        Argv.push_back(nullptr);
        Envp.push_back(nullptr);
    }
};

// Whether the child needs more than posix_spawn can set up.
bool NeedsFork(const ChildOptions& options) {
    // An option that only ForkWithLimit carries out must be listed here, or StartChild takes the
    // posix_spawn path and the option has no effect.
    return options.FileSizeLimit.has_value() || options.OpenFileLimit.has_value() || options.User.has_value() ||
           options.Umask.has_value() ||
           !options.Terminal.empty();
}

// posix_spawn cannot set a resource limit, a user or a controlling terminal:
// such a child is forked, and between fork and exec it makes only
// async-signal-safe calls.
pid_t ForkWithLimit(const char* program, char* const argv[], char* const envp[], const ChildOptions& options, int outFd,
                    int errFd) {
    // Everything that allocates is done before the fork: in the child, the heap's lock may be held
    // by a thread that no longer exists there.
    const std::string directory = options.WorkingDirectory.string();
    const std::string stdoutFile = options.StdoutFile.string();
    const std::string stderrFile = options.StderrFile.string();
    // The soft and hard limits are equal, so an unprivileged child cannot raise its own.
    const auto limitOf = [](unsigned long long value) { return rlimit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)}; };
    const rlimit fileSize = limitOf(options.FileSizeLimit.value_or(0));
    const rlimit openFiles = limitOf(options.OpenFileLimit.value_or(0));
    const std::string terminal = options.Terminal.string();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // _exit runs no exit handlers and flushes no stdio buffers copied from the test. The parent
    // sees a started child that ends with status 127, not an exception.
    const auto fail = [] { ::_exit(127); };
    if (!terminal.empty()) {
        // The session's leader takes the terminal: its group is the foreground one.
        if (::setsid() < 0) fail();
        // TIOCSCTTY works only for a session leader without a terminal, hence setsid first;
        // O_NOCTTY leaves the taking to that ioctl.
        const int tty = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) fail();
    } else if (options.OwnProcessGroup && ::setpgid(0, 0) != 0) {
        fail();
    }
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) fail();
    if (options.CloseStdout) {
        ::close(1);
    } else if (!stdoutFile.empty()) {
        // Opened without O_CREAT, so the file must exist already.
        const int out = ::open(stdoutFile.c_str(), O_WRONLY);
        if (out < 0 || ::dup2(out, 1) < 0) fail();
    } else if (::dup2(outFd, 1) < 0) {
        fail();
    }
    if (options.CloseStderr) {
        ::close(2);
    } else if (!stderrFile.empty()) {
        const int err = ::open(stderrFile.c_str(), O_WRONLY);
        if (err < 0 || ::dup2(err, 2) < 0) fail();
    } else if (::dup2(errFd, 2) < 0) {
        fail();
    }
    // Follows the opens above, so a relative StdoutFile or StderrFile is found from the test's
    // directory, but a relative program path from the child's.
    if (::chdir(directory.c_str()) != 0) fail();
    if (options.FileSizeLimit) {
        struct sigaction action {};
        // Both dispositions survive execve, so the program starts with the one chosen here.
        action.sa_handler = options.DefaultFileSizeSignal ? SIG_DFL : SIG_IGN;
        if (::sigaction(SIGXFSZ, &action, nullptr) != 0 || ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) fail();
    }
    // The user comes last: once setuid has given up root, changing the groups would be refused.
    if (options.User && (::setgroups(0, nullptr) != 0 || ::setgid(*options.User) != 0 || ::setuid(*options.User) != 0)) {
        fail();
    }
    if (options.Umask) (void)::umask(static_cast<mode_t>(*options.Umask));
    // Only the standard three go with it: what the test process holds open
    // (from ctest, say) must not count against a descriptor limit.
    if (::close_range(3, ~0U, 0) != 0) fail();
    // Set after the descriptors above are in place: with a limit of 3, for example, no open could
    // succeed while 0 to 2 are taken.
    if (options.OpenFileLimit && ::setrlimit(RLIMIT_NOFILE, &openFiles) != 0) fail();
    ::execve(program, argv, envp);
    fail();
    return -1;
}

}  // namespace

std::filesystem::path BinDirectory() { return PLYCONV_BIN_DIR; }

// Of the options, only the program's arguments, PATH and working directory are used here.
TerminalResult RunOnTerminal(const std::filesystem::path& program, const ChildOptions& options,
                             const TerminalOptions& terminal) {
    termios raw{};
    ::cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, &raw, &size) != 0) throw std::runtime_error("openpty failed");
    char errName[] = "/tmp/plyconv-err-XXXXXX";
    const int errFd = ::mkstemp(errName);
    if (errFd < 0) throw std::runtime_error("mkstemp failed");

    Exec exec(program, options);
    const std::string directory = options.WorkingDirectory.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until the exec.
        const auto fail = [] { ::_exit(127); };
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) fail();
        if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0) fail();
        // With ErrorsOnTerminal the temporary file stays empty, and so does Errors in the result.
        if (::dup2(terminal.ErrorsOnTerminal ? slave : errFd, 2) < 0 || ::chdir(directory.c_str()) != 0) fail();
        ::close(master);
        ::close(slave);
        ::close(errFd);
        ::execve(exec.Argv[0], exec.Argv.data(), exec.Envp.data());
        fail();
    }
    ::close(slave);
    ::close(errFd);
    TerminalResult result;
    if (pid < 0) {
        ::close(master);
        ::unlink(errName);
        throw std::runtime_error("cannot start " + program.string());
    }
    // A pause of zero counts as already taken.
    bool paused = terminal.Pause.count() == 0;
    char buffer[4096];
    // Reading ends only when no process holds the slave side, which is why the parent closed its
    // own copy above.
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno == EINTR) continue;
        // Sleeps once, after poll has reported something but before the first read, so that the
        // child's output piles up in the terminal.
        if (!paused) {
            std::this_thread::sleep_for(terminal.Pause);
            paused = true;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child and its children have closed the terminal
        result.Screen.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // An exit with 3 gives 3; a death by signal 9 gives 137.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Errors = Slurp(errName);
    ::unlink(errName);
    return result;
}

// Both temporary files are made even when the options send output elsewhere; they then stay empty,
// and FinishChild needs no special case.
StartedChild StartChild(const std::filesystem::path& program, const ChildOptions& options) {
    char outName[] = "/tmp/plyconv-out-XXXXXX";
    char errName[] = "/tmp/plyconv-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");

    Exec exec(program, options);
    const std::string programText = program.string();
    char* const* argv = exec.Argv.data();
    char* const* envp = exec.Envp.data();

    if (NeedsFork(options)) {
        const pid_t pid = ForkWithLimit(programText.c_str(), argv, envp, options, outFd, errFd);
        ::close(outFd);
        ::close(errFd);
        if (pid < 0) {
            ::unlink(outName);
            ::unlink(errName);
            throw std::runtime_error("cannot start " + programText);
        }
        return {pid, outName, errName};
    }

    // The actions run in the child in the order they are added, and keep to the same order as
    // ForkWithLimit.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.CloseStdout) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else if (!options.StdoutFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.StdoutFile.c_str(), O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    }
    if (options.CloseStderr) {
        posix_spawn_file_actions_addclose(&actions, 2);
    } else if (!options.StderrFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, options.StderrFile.c_str(), O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    }
    posix_spawn_file_actions_addchdir_np(&actions, options.WorkingDirectory.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.OwnProcessGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 stands for the child's own process ID.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    // Returns the error number itself and does not search PATH for the program.
    const int rc = ::posix_spawn(&pid, programText.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outFd);
    ::close(errFd);
    if (rc != 0) {
        ::unlink(outName);
        ::unlink(errName);
        throw std::runtime_error("cannot start " + programText);
    }
    return {pid, outName, errName};
}

ChildResult FinishChild(const StartedChild& child) {
    ChildResult result;
    int status = 0;
    while (::waitpid(child.Pid, &status, 0) < 0) {
    }
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after the wait, so that everything the child itself wrote is there.
    result.Output = Slurp(child.OutName);
    result.Errors = Slurp(child.ErrName);
    ::unlink(child.OutName.c_str());
    ::unlink(child.ErrName.c_str());
    return result;
}

ChildResult RunChild(const std::filesystem::path& program, const ChildOptions& options) {
    return FinishChild(StartChild(program, options));
}

}  // namespace testing_support
