// The commands of the small interpreter: "/c del NAME" and "/c ren OLD NEW",
// each with an optional ">NUL", read as a DOS interpreter reads a line.
// command.com is this library and a main; the crash tests run the same
// commands in-process, so their file operations go through the test's host.
#include "command/dos_commands.h"

#include "host/bounded_text.h"
#include "dos/console.h"
#include "dos/dos_name.h"
#include "host/host.h"
#include "text/quoting.h"

namespace command {

namespace {

using platform::MessageText;
using platform::HostPathText;
using platform::PathText;

constexpr std::size_t MaxWords = 8;
constexpr std::size_t NameCapacity = 79;

// The words of the line and whether its output goes to the null device.
struct CommandLine {
    std::string_view Words[MaxWords];
    std::size_t Count = 0;
    bool ToNul = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
                if (!platform::SameDosName(word, "NUL")) return false;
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

// Set by ">NUL": the interpreter's own output goes nowhere.
bool silent = false;

void WriteLine(std::string_view text) {
    if (silent) return;
    MessageText line(text);
    line.Append(platform::HostLineEnd());
    (void)platform::WriteAll(platform::Stream::Output, line.View());  // a failure has nowhere to be reported
}

// Writes "WHAT: REASON" and gives the failure status.
int Fail(std::string_view what, std::string_view reason) {
    MessageText line;
    text::AppendShown(line, what);  // the names as given, control characters escaped
    line.Append(": ").Append(reason);
    WriteLine(line.View());
    return Failed;
}

// Fails with the DOS number of the host's last error as the reason.
int FailWithHostError(std::string_view what) {
    MessageText reason("DOS error ");
    reason.AppendNumber(platform::DosErrorOf(platform::Host().LastError(), platform::IoKind::Other).Code);
    return Fail(what, reason.View());
}


bool IsSeparator(char c) { return c == '/' || c == platform::HostPathRules().Join; }

// The directory part of a host path, "." when it has none.
HostPathText DirectoryOf(std::string_view path) {
    std::size_t slash = path.size();
    while (slash > 0 && !IsSeparator(path[slash - 1])) --slash;
    if (slash == 0) return HostPathText(".");
    return HostPathText(slash == 1 ? path.substr(0, 1) : path.substr(0, slash - 1));
}

int Delete(std::string_view name) {
    MessageText what("del ");
    what.Append(name);
    if (name.size() > NameCapacity) return Fail(what.View(), "name too long");
    HostPathText path;
    platform::FileInfo info;
    if (!platform::ResolveDosName(name, path, &info)) return Fail(what.View(), "file not found");
    if (info.Kind == platform::FileKind::Directory) return Fail(what.View(), "is a directory");
    if (!platform::Host().RemoveFile(path.CStr())) return FailWithHostError(what.View());
    if (!platform::Host().FlushDirectory(DirectoryOf(path.View()).CStr())) return Fail(what.View(), "directory not synced");
    return Succeeded;
}

int Rename(std::string_view oldName, std::string_view newName) {
    MessageText what("ren ");
    what.Append(oldName).Append(" ").Append(newName);
    if (oldName.size() > NameCapacity || newName.size() > NameCapacity) return Fail(what.View(), "name too long");
    // The new name stays in the old one's directory.
    for (const char c : newName) {
        if (IsSeparator(c) || c == ':') return Fail(what.View(), "new name has a directory");
    }
    HostPathText from;
    if (!platform::ResolveDosName(oldName, from)) return Fail(what.View(), "file not found");

    std::size_t slash = from.Size();
    while (slash > 0 && !IsSeparator(from.View()[slash - 1])) --slash;
    const std::string_view directory = from.View().substr(0, slash);
    if (directory.size() + newName.size() > NameCapacity) return Fail(what.View(), "name too long");
    HostPathText to(directory);
    to.Append(newName);
    HostPathText existing;
    if (platform::ResolveDosName(to.View(), existing)) return Fail(what.View(), "target already exists");

    if (!platform::Host().RenameNoReplace(from.CStr(), to.CStr())) {
        if (platform::ErrorMeaning(platform::Host().LastError()) == platform::HostFailure::Exists) {
            return Fail(what.View(), "target already exists");
        }
        return FailWithHostError(what.View());
    }
    if (!platform::Host().FlushDirectory(DirectoryOf(to.View()).CStr())) return Fail(what.View(), "directory not synced");
    return Succeeded;
}

}  // namespace

int Usage() {
    WriteLine("Usage: command.com /c del NAME | /c ren OLD NEW, optionally followed by >NUL");
    return NotUnderstood;
}

int Interpret(std::string_view line) {
    CommandLine command;
    const bool understood = ParseLine(line, command);
    silent = understood && command.ToNul;
    if (!understood || command.Count < 2 || !platform::SameDosName(command.Words[0], "/c")) return Usage();

    const std::string_view verb = command.Words[1];
    if (platform::SameDosName(verb, "del") && command.Count == 3) return Delete(command.Words[2]);
    if (platform::SameDosName(verb, "ren") && command.Count == 4) return Rename(command.Words[2], command.Words[3]);
    return Usage();
}

}  // namespace command
