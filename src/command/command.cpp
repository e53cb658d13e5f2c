// command.com: a small command interpreter that understands what the
// conversion tools send it, "/c del NAME" and "/c ren OLD NEW", each with an
// optional ">NUL". The argument words are joined with single blanks and the
// line is read as a DOS interpreter reads it. Names are DOS names: an exact
// match wins, otherwise they match case-insensitively. Exit status 0 on
// success, 1 when the command failed, 2 for anything it does not understand.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/dos_name.h"
#include "platform/bounded_text.h"

namespace {

using platform::MessageText;
using platform::HostPathText;
using platform::PathText;

constexpr int Succeeded = 0;
constexpr int Failed = 1;
constexpr int NotUnderstood = 2;
constexpr std::size_t MaxWords = 8;
constexpr std::size_t NameCapacity = 79;

#ifdef RENAME_NOREPLACE
constexpr unsigned NoReplace = RENAME_NOREPLACE;
#else
constexpr unsigned NoReplace = 1;  // the Linux flag value
#endif

// The words of the line and whether its output goes to the null device.
struct CommandLine {
    std::string_view Words[MaxWords];
    std::size_t Count = 0;
    bool ToNul = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Splits the line into words at blanks. '>' ends a word and starts the
// output redirection, whose target is the text after it, attached or as the
// next word; only NUL is accepted. False when the line cannot be read.
bool ParseLine(std::string_view line, CommandLine& command) {
    bool expectTarget = false;
    bool redirected = false;
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
        } else if (line[i] == '>') {
            if (expectTarget || redirected) return false;
            expectTarget = true;
            ++i;
        } else {
            const std::size_t start = i;
            while (i < line.size() && !IsBlank(line[i]) && line[i] != '>') ++i;
            const std::string_view word = line.substr(start, i - start);
            if (expectTarget) {
                if (!SameIgnoringCase(word, "NUL")) return false;
                expectTarget = false;
                redirected = true;
                command.ToNul = true;
            } else {
                if (command.Count == MaxWords) return false;
                command.Words[command.Count++] = word;
            }
        }
    }
    return !expectTarget;
}

void WriteLine(std::string_view text) {
    MessageText line(text);
    line.Append("\n");
    std::string_view rest = line.View();
    while (!rest.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report to
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Writes "WHAT: REASON" and gives the failure status.
int Fail(std::string_view what, std::string_view reason) {
    MessageText line(what);
    line.Append(": ").Append(reason);
    WriteLine(line.View());
    return Failed;
}

int Usage() {
    WriteLine("Usage: command.com /c del NAME | /c ren OLD NEW, optionally followed by >NUL");
    return NotUnderstood;
}

// Sends standard output to the null device.
void SilenceOutput() {
    const int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nul < 0) {
        ::close(STDOUT_FILENO);
        return;
    }
    ::dup2(nul, STDOUT_FILENO);
    ::close(nul);
}

// The directory part of a host path, "." when it has none.
PathText DirectoryOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return PathText(".");
    return PathText(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

// Makes a change of the directory's entries durable. A file system that
// cannot sync directories (EINVAL) has nothing to sync.
bool SyncDirectory(std::string_view path) {
    const PathText directory = DirectoryOf(path);
    const int fd = ::open(directory.CStr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Renames without ever replacing an existing target. Returns 0 or -1 with errno set.
int RenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, NoReplace) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#else
    static_cast<void>(NoReplace);
#endif
    // The file system does not take the flag: a new link fails when the target exists.
    if (::link(from, to) != 0) return -1;
    if (::unlink(from) != 0) {
        const int error = errno;
        ::unlink(to);
        errno = error;
        return -1;
    }
    return 0;
}

int Delete(std::string_view name) {
    MessageText what("del ");
    what.Append(name);
    if (name.size() > NameCapacity) return Fail(what.View(), "name too long");
    HostPathText path;
    if (!platform::ResolveDosName(name, path)) return Fail(what.View(), "file not found");
    struct stat info {};
    if (::lstat(path.CStr(), &info) != 0) return Fail(what.View(), std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return Fail(what.View(), "is a directory");
    if (::unlink(path.CStr()) != 0) return Fail(what.View(), std::strerror(errno));
    if (!SyncDirectory(path.View())) return Fail(what.View(), "directory not synced");
    return Succeeded;
}

int Rename(std::string_view oldName, std::string_view newName) {
    MessageText what("ren ");
    what.Append(oldName).Append(" ").Append(newName);
    if (oldName.size() > NameCapacity || newName.size() > NameCapacity) return Fail(what.View(), "name too long");
    // The new name stays in the old one's directory.
    if (newName.find('/') != std::string_view::npos) return Fail(what.View(), "new name has a directory");
    HostPathText from;
    if (!platform::ResolveDosName(oldName, from)) return Fail(what.View(), "file not found");

    const std::size_t slash = from.View().rfind('/');
    const std::string_view directory = slash == std::string_view::npos ? "" : from.View().substr(0, slash + 1);
    if (directory.size() + newName.size() > NameCapacity) return Fail(what.View(), "name too long");
    PathText to(directory);
    to.Append(newName);
    HostPathText existing;
    if (platform::ResolveDosName(to.View(), existing)) return Fail(what.View(), "target already exists");

    if (RenameNoReplace(from.CStr(), to.CStr()) != 0) {
        return Fail(what.View(), errno == EEXIST ? "target already exists" : std::strerror(errno));
    }
    if (!SyncDirectory(to.View())) return Fail(what.View(), "directory not synced");
    return Succeeded;
}

}  // namespace

int main(int argc, char** argv) {
    MessageText line;
    std::size_t wanted = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line.Append(" ");
        line.Append(argv[i]);
        wanted += (i > 1 ? 1 : 0) + std::strlen(argv[i]);
    }
    CommandLine command;
    const bool understood = wanted == line.Size() && ParseLine(line.View(), command);
    if (understood && command.ToNul) SilenceOutput();
    if (!understood || command.Count < 2 || !SameIgnoringCase(command.Words[0], "/c")) return Usage();

    const std::string_view verb = command.Words[1];
    if (SameIgnoringCase(verb, "del") && command.Count == 3) return Delete(command.Words[2]);
    if (SameIgnoringCase(verb, "ren") && command.Count == 4) return Rename(command.Words[2], command.Words[3]);
    return Usage();
}
