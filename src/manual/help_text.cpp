/*
 * Turns a program's manual into lines of text and hands them one by one to the caller's sink, so
 * nothing here depends on where they go. WriteHelp runs through usage, paragraphs, options and
 * exit statuses in that order; the two lists go through TwoColumns, which builds the left part and
 * leaves the breaking of lines to WrapText.
 */
#include "manual/help_text.h"

#include <cstdio>

#include "host/bounded_text.h"

namespace manual {

namespace {

using Line = platform::BoundedText<HelpColumns>;

// The same words as the packages' copyright files.
constexpr std::string_view Copyright = "Copyright 2026 the plyconv authors";
constexpr std::string_view Licence[] = {
    "License MIT: the MIT licence <https://opensource.org/licenses/MIT>.",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
};

// Where option help and status names start: room for the widest label and
// two blanks, up to a limit past which a label stands on a line of its own.
constexpr std::size_t MaxLabelColumn = 24;

std::size_t LabelColumn(const Manual& manual) {
    std::size_t widest = 0;
    for (const Option& option : manual.Options) {
        const std::size_t width = OptionLabel(option).Size();
        // The 4 is two blanks before the label and two after it. "-h, --help" has 10 characters
        // and asks for column 14; a label of more than 20 is left out, so one long option does not
        // push all the help text to the right.
        if (width + 4 <= MaxLabelColumn && width > widest) widest = width;
    }
    return widest + 4;
}

Line Padded(std::string_view text, std::size_t column) {
    Line line("  ");
    line.Append(text);
    while (line.Size() < column) line.Append(" ");
    return line;
}

// A label and its text in two columns; a label too wide for its column
// stands on a line of its own.
void TwoColumns(std::string_view label, std::size_t column, std::string_view text, LineSink line) {
    Line indent;
    while (indent.Size() < column) indent.Append(" ");
    // The same 4 as in LabelColumn, so a label that was left out there lands on its own line here.
    if (label.size() + 4 > column) {
        // Column 0 asks for no filling: the label gets its two leading blanks and nothing after
        // it.
        line(Padded(label, 0).View());
        WrapText(indent.View(), indent.View(), text, line);
    } else {
        WrapText(Padded(label, column).View(), indent.View(), text, line);
    }
}

}  // namespace

#ifdef _WIN32
const std::string_view InstalledManualPath = "README.txt";
#else
const std::string_view InstalledManualPath = PLYCONV_MANUAL_PATH;
#endif

void ToStandardOutput(std::string_view line) {
    // The precision limits what is read, since a string_view need not end in a zero byte.
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
}

void ToStandardError(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void WrapText(std::string_view first, std::string_view indent, std::string_view text, LineSink line) {
    Line out(first);
    bool wordOnLine = false;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
        // Runs of blanks, and blanks at either end, give empty words; skipping them leaves one
        // blank between words.
        if (word.empty()) continue;
        // A prefix does not count as a word, so a word too long for the line never causes a line
        // with the prefix alone. With 75 characters out, a word of 4 still fits (75 + 1 + 4 = 80)
        // and one of 5 moves on.
        if (wordOnLine && out.Size() + 1 + word.size() > HelpColumns) {
            line(out.View());
            out = Line(indent);
            wordOnLine = false;
        }
        if (wordOnLine) out.Append(" ");
        out.Append(word);
        wordOnLine = true;
    }
    // Runs for empty text too, so first is still written.
    line(out.View());
}

Line OptionLabel(const Option& option) {
    Line label;
    if (!option.Short.empty()) label.Append(option.Short).Append(", ");
    label.Append(option.Long);
    if (!option.Value.empty()) label.Append(" ").Append(option.Value);
    return label;
}

void WriteHelp(const Manual& manual, LineSink line) {
    for (std::size_t i = 0; i < manual.Synopsis.size(); ++i) {
        // Both strings are 7 characters wide, which puts the program's name in the same column for
        // every form.
        Line first(i == 0 ? "Usage: " : "       ");
        first.Append(manual.Name).Append(" ");
        Line indent;
        while (indent.Size() < first.Size()) indent.Append(" ");
        WrapText(first.View(), indent.View(), manual.Synopsis[i], line);
    }
    for (std::size_t i = 0; i < manual.Help.size(); ++i) {
        if (i > 0) line("");
        WrapText("", "", manual.Help[i], line);
    }

    line("");
    line("Options:");
    const std::size_t column = LabelColumn(manual);
    for (const Option& option : manual.Options) TwoColumns(OptionLabel(option).View(), column, option.Help, line);

    line("");
    line("Exit status:");
    const ProgramStatuses statuses = StatusesOf(manual.Programs);
    for (const ExitStatus* status : statuses.View()) {
        char number[8];
        // Column 9 is exactly what the widest label needs: "128+N" has 5 characters, plus the 4
        // blanks.
        TwoColumns(StatusLabel(*status, number), 9, status->Name, line);
    }

    line("");
#ifdef _WIN32
    (void)manual;
    line("Full documentation: README.txt, beside the programs.");
#else
    platform::MessageText where("Full documentation: man ");
    where.Append(manual.Name).Append(", and ").Append(InstalledManualPath);
    WrapText("", "", where.View(), line);
#endif
}

void WriteVersion(const Manual& manual, std::string_view version, LineSink line) {
    Line text(manual.Name);
    text.Append(" ").Append(version);
    line(text.View());
    line(Copyright);
    for (std::string_view licence : Licence) line(licence);
}

void WriteUsageError(const Manual& manual, std::string_view problem, LineSink line) {
    platform::MessageText text(manual.Name);
    text.Append(": ").Append(problem);
    line(text.View());
    text = platform::MessageText("Try '");
    text.Append(manual.Name).Append(" --help' for more information.");
    line(text.View());
}

}  // namespace manual
