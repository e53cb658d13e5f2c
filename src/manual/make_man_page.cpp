// make-man-page DIR VERSION: writes the manual page (section 1) of every
// program into DIR as NAME.1, from the programs' manuals: their option
// tables, their rows of the exit status table and their prose. Run at build
// time.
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

void Paragraphs(std::string& page, std::span<const std::string_view> paragraphs, bool first) {
    for (const std::string_view paragraph : paragraphs) {
        if (!first) page += ".PP\n";
        Add(page, {Roff(paragraph), "\n"});
        first = false;
    }
}

std::string ManPage(const Manual& m, std::string_view version) {
    std::string page;
    Add(page, {".TH ", Upper(Roff(m.Name)), " 1 \"\" \"plyconv ", version, "\" \"User Commands\"\n"});
    // File names such as PLAYERS.QZT are not to be broken at a line's end.
    page += ".nh\n";
    Add(page, {".SH NAME\n", Roff(m.Name), " \\- ", Roff(m.Summary), "\n"});
    page += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < m.Synopsis.size(); ++i) {
        if (i > 0) page += ".br\n";
        Add(page, {".B ", Roff(m.Name), "\n", Roff(m.Synopsis[i]), "\n"});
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
        Add(page, {"\n", Roff(option.Help), ".\n"});
    }
    page += ".SH EXIT STATUS\n";
    const manual::ProgramStatuses statuses = manual::StatusesOf(m.Programs);
    for (const manual::ExitStatus* status : statuses.View()) {
        char number[8];
        Add(page, {".TP\n.B ", Roff(manual::StatusLabel(*status, number)), "\n"});
        Add(page, {Roff(status->Meaning), ".\n.br\nWhat to do: ", Roff(status->Action), ".\n"});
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
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-man-page DIR VERSION\n");
        return manual::UsageStatus;
    }
    for (const Manual* m : manual::Manuals()) {
        const std::string path = std::string(argv[1]) + "/" + std::string(m->Name) + ".1";
        const std::string page = ManPage(*m, argv[2]);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(page.data(), 1, page.size(), file) == page.size();
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "make-man-page: cannot write %s\n", path.c_str());
            return manual::FailedStatus;
        }
    }
    return 0;
}
