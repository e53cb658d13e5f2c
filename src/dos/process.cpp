#include "dos/process.h"

#include <algorithm>
#include <cstring>

#include "host/dos_error.h"
#include "dos/dos_name.h"
#include "host/host.h"
#include "dos/dos_files.h"

namespace platform {

namespace {

constexpr std::size_t NameCapacity = 255;
constexpr std::size_t TailCapacity = 255;
constexpr std::size_t CandidateCapacity = HostPathCapacity;
// Longest program path the host takes.
constexpr std::size_t PathCapacity = HostPathCapacity;
// DOS extended error codes 19 to 31 are the critical-error codes 0 to 12.
constexpr int CriticalErrorBase = 19;

int lastDosError = 0;
std::uint16_t lastExitCode = 0;

int StartError(HostErrorCode error) {
    const MappedError mapped = DosErrorOf(error, IoKind::Other);
    return mapped.Critical ? CriticalErrorBase + mapped.Code : mapped.Code;
}

std::uint16_t ExitCodeWord(const ChildEnd& end) {
    const std::uint8_t how = end.Normal ? ChildEndedNormally : ChildEndedByBreak;
    return static_cast<std::uint16_t>((how << 8) | (end.Code & 0xFF));
}

}  // namespace

void GetEnvironment(std::string_view name, BoundedText<255>& value) {
    value.Clear();
    if (name.size() > NameCapacity) return;
    char upper[NameCapacity + 1];
    for (std::size_t i = 0; i < name.size(); ++i) upper[i] = DosUpper(name[i]);
    upper[name.size()] = '\0';
    const char* found = Host().Environment(upper);
    if (found != nullptr) value.Append(found);
}

std::string_view EnvironmentValue(const char* name) {
    const char* found = Host().Environment(name);
    return found != nullptr ? std::string_view(found) : std::string_view();
}

bool SearchDirectoryList(std::string_view name, std::string_view directoryList, const PathRules& rules,
                const CandidateCheck& usable, HostPathText& found) {
    found.Clear();
    if (directoryList.empty()) return false;
    const char join[] = {rules.Join, '\0'};
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = directoryList.find(rules.Separator, start);
        const std::string_view entry =
            directoryList.substr(start, end == std::string_view::npos ? end : end - start);
        const bool joined = !entry.empty() && entry.back() != rules.Join && entry.back() != '/';
        if (rules.Trusted(entry.data(), entry.size()) &&
            entry.size() + (joined ? 1 : 0) + name.size() <= CandidateCapacity) {
            HostPathText candidate(entry);
            if (joined) candidate.Append(join);
            candidate.Append(name);
            if (usable(candidate.View())) {
                found = candidate;
                return true;
            }
        }
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

bool FindProgram(std::string_view name, std::string_view directoryList, HostPathText& found) {
    const CandidateCheck onHost = [](std::string_view candidate) {
        HostPathText resolved;
        if (!ResolveDosName(candidate, resolved)) return false;
        FileInfo info;
        return Host().LookUpTarget(resolved.CStr(), info) && info.Kind == FileKind::Regular &&
               Host().MayAccess(resolved.CStr(), MayExecute);
    };
    return SearchDirectoryList(name, directoryList, HostPathRules(), onHost, found);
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
    HostPathText program;
    ResolveDosName(path, program);
    const BoundedText<TailCapacity> tail(commandTail);
    ChildEnd end;
    if (!Host().RunProgram(program.CStr(), tail.CStr(), end)) {
        lastDosError = StartError(Host().LastError());
        return;
    }
    lastExitCode = ExitCodeWord(end);
}

int DosError() { return lastDosError; }

std::uint16_t DosExitCode() { return lastExitCode; }

}  // namespace platform
