#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_name.h"
#include "platform/host.h"
#include "platform/dos_files.h"

namespace platform {

namespace {

constexpr std::size_t NameCapacity = 255;
constexpr std::size_t TailCapacity = 255;
// Words are separated by at least one blank, so a tail holds at most this many.
constexpr std::size_t MaxTailWords = TailCapacity / 2 + 1;
constexpr std::size_t CandidateCapacity = HostPathCapacity;
// Longest program path the host takes.
constexpr std::size_t PathCapacity = HostPathCapacity;
// DOS extended error codes 19 to 31 are the critical-error codes 0 to 12.
constexpr int CriticalErrorBase = 19;

int lastDosError = 0;
std::uint16_t lastExitCode = 0;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int StartError(int error) {
    const MappedError mapped = DosErrorFromErrno(error, IoKind::Other);
    return mapped.Critical ? CriticalErrorBase + mapped.Code : mapped.Code;
}

std::uint16_t ExitCodeWord(int status) {
    if (WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
    if (WIFSIGNALED(status)) {
        return static_cast<std::uint16_t>((ChildEndedByBreak << 8) | (WTERMSIG(status) & 0xFF));
    }
    return 0;
}

}  // namespace

void GetEnvironment(std::string_view name, BoundedText<255>& value) {
    value.Clear();
    if (name.size() > NameCapacity) return;
    char upper[NameCapacity + 1];
    for (std::size_t i = 0; i < name.size(); ++i) upper[i] = Upper(name[i]);
    upper[name.size()] = '\0';
    const char* found = Host().Environment(upper);
    if (found != nullptr) value.Append(found);
}

std::string_view EnvironmentValue(const char* name) {
    const char* found = Host().Environment(name);
    return found != nullptr ? std::string_view(found) : std::string_view();
}

bool SearchPath(std::string_view name, std::string_view directoryList, PathSyntax syntax,
                const CandidateCheck& usable, HostPathText& found) {
    found.Clear();
    const bool dos = syntax == PathSyntax::Dos;
    if (dos && name.size() <= CandidateCapacity && usable(name)) {
        found.Append(name);
        return true;
    }
    if (directoryList.empty()) return false;
    const char separator = dos ? ';' : ':';
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = directoryList.find(separator, start);
        std::string_view entry = directoryList.substr(start, end == std::string_view::npos ? end : end - start);
        // Never a null view: the candidate is built by copying it.
        std::string_view join = "";
        if (dos) {
            if (!entry.empty() && entry.back() != '\\' && entry.back() != ':') join = "\\";
        } else if (!entry.empty() && entry.back() != '/') {
            join = "/";
        }
        // An empty DOS entry is the current directory, already tried; a
        // POSIX entry that is not absolute is never trusted.
        const bool skipped = dos ? entry.empty() : (entry.empty() || entry.front() != '/');
        if (!skipped && entry.size() + join.size() + name.size() <= CandidateCapacity) {
            BoundedText<CandidateCapacity> candidate;
            candidate.Append(entry).Append(join).Append(name);
            if (usable(candidate.View())) {
                found.Append(candidate.View());
                return true;
            }
        }
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

bool FindProgram(std::string_view name, std::string_view directoryList, PathSyntax syntax, HostPathText& found) {
    const CandidateCheck onHost = [](std::string_view candidate) {
        HostPathText resolved;
        if (!ResolveDosName(candidate, resolved)) return false;
        struct stat info {};
        return Host().PathStat(resolved.CStr(), &info) == 0 && S_ISREG(info.st_mode) &&
               Host().Access(resolved.CStr(), X_OK) == 0;
    };
    return SearchPath(name, directoryList, syntax, onHost, found);
}

void Exec(std::string_view path, std::string_view commandTail) {
    lastDosError = 0;
    lastExitCode = 0;
    if (path.empty()) {
        lastDosError = IoFileNotFound;
        return;
    }
    if (path.size() > PathCapacity) {
        lastDosError = IoPathNotFound;
        return;
    }
    HostPathText resolved;
    ResolveDosName(path, resolved);
    static char program[PathCapacity + 1];
    std::memcpy(program, resolved.CStr(), resolved.Size() + 1);

    char tail[TailCapacity + 1];
    const std::size_t length = std::min(commandTail.size(), TailCapacity);
    std::memcpy(tail, commandTail.data(), length);
    tail[length] = '\0';
    char* argv[MaxTailWords + 2];
    std::size_t count = 0;
    argv[count++] = program;
    for (std::size_t i = 0; i < length;) {
        if (IsBlank(tail[i])) {
            tail[i++] = '\0';
            continue;
        }
        argv[count++] = &tail[i];
        while (i < length && !IsBlank(tail[i])) ++i;
    }
    argv[count] = nullptr;

    pid_t child = 0;
    const int error = Host().Spawn(&child, program, argv, nullptr);
    if (error != 0) {
        lastDosError = StartError(error);
        return;
    }
    int status = 0;
    if (Host().WaitChild(child, &status) < 0) {
        lastDosError = StartError(errno);
        return;
    }
    lastExitCode = ExitCodeWord(status);
}

int DosError() { return lastDosError; }

std::uint16_t DosExitCode() { return lastExitCode; }

}  // namespace platform
