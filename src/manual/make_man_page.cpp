// make-man-page DIR VERSION DATE: writes the manual page (section 1) of
// every program into DIR as NAME.1, dated DATE (YYYY-MM-DD), from the
// programs' manuals: their option tables, their rows of the exit status
// table and their prose. Run at build time.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "manual/help_text.h"
#include "manual/manual.h"

namespace {

using manual::Manual;

// Text for a roff line: backslashes and hyphens escaped, and a leading
// dot or quote kept from being read as a request.
std::string Roff(std::string_view text) {
    std::string out;
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// Text for the page's source, in lines of at most 79 bytes broken at blanks
// (roff fills them again), each line as Roff makes it.
constexpr std::size_t SourceColumns = 78;  // room for a full stop after it

std::string RoffFilled(std::string_view text) {
    std::string out;
    std::string line;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
        if (word.empty()) continue;
        const std::string escaped = Roff(word);
        if (!line.empty() && line.size() + 1 + escaped.size() > SourceColumns) {
            out += line;
            out += '\n';
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += escaped;
    }
    out += line;
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Appends the pieces to the page. (Built by appending alone: GCC 12 warns
// of an overlap, -Wrestrict, that is not there in "text" + std::string.)
void Add(std::string& page, std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) page += piece;
}

// A paragraph that starts with four blanks is a display: its lines, each
// after those blanks, shown as they are, indented (commands and output).
constexpr std::string_view DisplayIndent = "    ";

void Display(std::string& page, std::string_view text) {
    page += ".RS 4\n.nf\n";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with(DisplayIndent)) line.remove_prefix(DisplayIndent.size());
        Add(page, {Roff(line), "\n"});
    }
    page += ".fi\n.RE\n";
}

void Paragraphs(std::string& page, std::span<const std::string_view> paragraphs, bool first) {
    for (const std::string_view paragraph : paragraphs) {
        if (!first) page += ".PP\n";
        if (paragraph.starts_with(DisplayIndent)) {
            Display(page, paragraph);
        } else {
            Add(page, {RoffFilled(paragraph), "\n"});
        }
        first = false;
    }
}

std::string ManPage(const Manual& m, std::string_view version, std::string_view date) {
    std::string page;
    Add(page, {".TH ", Upper(Roff(m.Name)), " 1 ", date, " \"plyconv ", version, "\" \"User Commands\"\n"});
    // File names such as PLAYERS.QZT are not to be broken at a line's end.
    page += ".nh\n";
    Add(page, {".SH NAME\n", Roff(m.Name), " \\- ", Roff(m.Summary), "\n"});
    page += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < m.Synopsis.size(); ++i) {
        if (i > 0) page += ".br\n";
        Add(page, {".B ", Roff(m.Name), "\n", RoffFilled(m.Synopsis[i]), "\n"});
    }
    page += ".SH DESCRIPTION\n";
    Paragraphs(page, m.Help, true);
    Paragraphs(page, m.Description, m.Help.empty());
    page += ".SH OPTIONS\n";
    for (const manual::Option& option : m.Options) {
        page += ".TP\n\\fB";
        if (!option.Short.empty()) Add(page, {Roff(option.Short), "\\fR, \\fB"});
        Add(page, {Roff(option.Long), "\\fR"});
        if (!option.Value.empty()) Add(page, {" \\fI", Roff(option.Value), "\\fR"});
        Add(page, {"\n", RoffFilled(option.Help), ".\n"});
    }
    page += ".SH EXIT STATUS\n";
    const manual::ProgramStatuses statuses = manual::StatusesOf(m.Programs);
    for (const manual::ExitStatus* status : statuses.View()) {
        char number[8];
        Add(page, {".TP\n.B ", Roff(manual::StatusLabel(*status, number)), "\n"});
        Add(page, {RoffFilled(status->Meaning), ".\n.br\n", RoffFilled(std::string("What to do: ").append(status->Action)), ".\n"});
    }
    for (const manual::Section& section : m.Sections) {
        Add(page, {".SH ", Roff(section.Title), "\n"});
        Paragraphs(page, section.Paragraphs, true);
    }
    page += ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < m.SeeAlso.size(); ++i) {
        const std::string_view reference = m.SeeAlso[i];
        const std::size_t open = reference.find('(');
        Add(page, {".BR ", Roff(reference.substr(0, open)), " ", reference.substr(open),
                   i + 1 < m.SeeAlso.size() ? ",\n" : "\n"});
    }
    Add(page, {".PP\nThe operator's manual, with every program and status:\n.br\n", Roff(manual::InstalledManualPath),
               "\n"});
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-man-page DIR VERSION DATE\n");
        return manual::UsageStatus;
    }
    for (const Manual* m : manual::Manuals()) {
        const std::string path = std::string(argv[1]) + "/" + std::string(m->Name) + ".1";
        const std::string page = ManPage(*m, argv[2], argv[3]);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(page.data(), 1, page.size(), file) == page.size();
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "make-man-page: cannot write %s\n", path.c_str());
            return manual::FailedStatus;
        }
    }
    return 0;
}
