/*
 * Copies programs into a scratch directory open to other users and checks, as the given user, that
 * each can be run. The check forks a child that takes on the user's identity and asks access(2),
 * so the test process keeps its own. The first refusal is kept as the reason a test can skip with.
 */
#include "staged_programs.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"

namespace testing_support {

namespace fs = std::filesystem;

bool UserMay(unsigned user, const fs::path& path, int mode) {
    // Built before the fork, because the child must not allocate memory.
    const std::string name = path.string();
    const pid_t pid = ::fork();
    // Groups and group id are dropped before the user id: once setuid has given up root, the other
    // two calls would be refused. Any step that fails counts as "may not", and _exit leaves
    // without running the parent's exit handlers or flushing its buffers.
    if (pid == 0) {
        // Only async-signal-safe calls until the exit.
        const bool may = ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0 &&
                         ::access(name.c_str(), mode) == 0;
        ::_exit(may ? 0 : 1);
    }
    // A failed fork gives the same answer as a refusal.
    if (pid < 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

StagedPrograms::StagedPrograms(unsigned user, const std::vector<std::string>& programs) : user_(user) {
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    // Opened before the checks below, which need to pass through this directory.
    fs::permissions(dir_.Path(), open);
    std::vector<std::string> names = programs;
    names.emplace_back("command.com");
    for (const std::string& name : names) {
        // A copy, not a link: the build tree may lie on another file system,
        // and a copy's mode is its own.
        fs::copy_file(BinDirectory() / name, Program(name), fs::copy_options::overwrite_existing);
        fs::permissions(Program(name), open);
        // Once a reason is recorded, the remaining programs are still copied but no longer
        // checked.
        if (why_.empty() && !UserMay(user, Program(name), X_OK)) {
            why_ = "user " + std::to_string(user) + " cannot run " + Program(name).string() +
                   ": a directory above it is closed to that user (is TMPDIR below a private directory?)";
        }
    }
}

bool StagedPrograms::CanEnter(const fs::path& directory) const { return UserMay(user_, directory, X_OK); }

}  // namespace testing_support
