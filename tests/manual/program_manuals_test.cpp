// Every program on its own: --help and the man page name the options of
// its table and the exit statuses of its rows, and nothing else; --help
// keeps within 80 columns; the program accepts every option of its table,
// refuses others with status 64 in one line and a pointer to --help, and
// prints its version.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "manual/manual.h"
#include "scratch_dir.h"

namespace manual {
// Test names show the program, not its manual's address.
void PrintTo(const Manual* m, std::ostream* os) { *os << m->Name; }
}  // namespace manual

namespace {

namespace fs = std::filesystem;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;

using manual::Manuals;

const manual::Manual* Programs[] = {&manual::PlyconvaManual, &manual::PlyconvbManual, &manual::PlyviewManual,
                                    &manual::PlyeditManual, &manual::MakePlayersManual, &manual::CommandComManual};

std::string NameOf(const ::testing::TestParamInfo<const manual::Manual*>& info) {
    std::string name(info.param->Name);
    for (char& c : name) {
        if (c == '-' || c == '.') c = '_';
    }
    return name;
}

ChildResult RunProgram(const manual::Manual& m, const fs::path& directory, std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = directory;
    options.Path = BinDirectory().string();
    options.Arguments = std::move(arguments);
    return RunChild(BinDirectory() / std::string(m.Name), options);
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Every option word a text names: "--name" or "-x" after a blank, a
// bracket, a bar, a comma or a parenthesis.
std::set<std::string> OptionWords(const std::string& text) {
    static const std::regex word(R"((^|[\s\[|,(])(--?[A-Za-z][A-Za-z-]*))");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[2].str());
    }
    return found;
}

std::set<std::string> TableOptions(const manual::Manual& m) {
    std::set<std::string> names;
    for (const manual::Option& option : m.Options) {
        names.insert(std::string(option.Long));
        if (!option.Short.empty()) names.insert(std::string(option.Short));
    }
    return names;
}

std::set<std::string> TableStatuses(const manual::Manual& m) {
    std::set<std::string> labels;
    const manual::ProgramStatuses statuses = manual::StatusesOf(m.Programs);
    for (const manual::ExitStatus* status : statuses.View()) {
        char number[8];
        labels.insert(std::string(manual::StatusLabel(*status, number)));
    }
    return labels;
}

// The man page's source as text: escapes and font changes taken out.
std::string ManText(const manual::Manual& m) {
    std::ifstream in(fs::path(PLYCONV_MAN_DIR) / (std::string(m.Name) + ".1"));
    std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    page = std::regex_replace(page, std::regex(R"(\\f[BIR])"), "");
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    page = std::regex_replace(page, std::regex(R"(\\&)"), "");
    return page;
}

// The lines of a man page's section, from its .SH to the next.
std::vector<std::string> ManSection(const std::string& page, const std::string& title) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& line : LinesOf(page)) {
        if (line.rfind(".SH ", 0) == 0) in = line == ".SH " + title;
        else if (in) lines.push_back(line);
    }
    return lines;
}

// The page without the commands of other programs it shows (plyedit's in a
// converter's page, cp in an example): what is left names options of this
// program alone.
std::string OwnText(const std::string& page, const manual::Manual& m) {
    std::string own;
    bool display = false;
    for (const std::string& line : LinesOf(page)) {
        if (line == ".nf" || line == ".fi") display = line == ".nf";
        else if (!display || line.rfind(std::string(m.Name) + " ", 0) == 0) own += line + "\n";
    }
    for (const manual::Manual* other : Manuals()) {
        if (other == &m) continue;
        std::string name(other->Name);
        name = std::regex_replace(name, std::regex(R"(\.)"), R"(\.)");
        // The name, then its options and operands (words with a capital, a digit or a sign).
        const std::regex command("(^|[\\s(])" + name + R"((?![\w-])((\s+(--?[A-Za-z][\w-]*|\S*[A-Z0-9=\[\]./]\S*))*))");
        own = std::regex_replace(own, command, " ");
    }
    return own;
}

class ProgramManual : public ::testing::TestWithParam<const manual::Manual*> {
protected:
    ScratchDir dir;
};

TEST_P(ProgramManual, HelpNamesTheTableOptionsAndStatusesWithinEightyColumns) {
    const manual::Manual& m = *GetParam();
    const ChildResult r = RunProgram(m, dir.Path(), {"--help"});
    ASSERT_EQ(r.Status, 0) << r.Errors;
    EXPECT_EQ(r.Errors, "");
    const std::vector<std::string> lines = LinesOf(r.Output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Usage: " + std::string(m.Name) + " ", 0), 0U) << lines[0];
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80U) << line;
    EXPECT_EQ(OptionWords(r.Output), TableOptions(m)) << r.Output;

    // The statuses: the first word of each line under "Exit status:".
    std::set<std::string> statuses;
    bool inStatuses = false;
    for (const std::string& line : lines) {
        if (line == "Exit status:") inStatuses = true;
        else if (line.empty()) inStatuses = false;
        else if (inStatuses && line.rfind("  ", 0) == 0 && line[2] != ' ') statuses.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_EQ(statuses, TableStatuses(m)) << r.Output;
}

TEST_P(ProgramManual, TheManPageNamesTheTableOptionsAndStatuses) {
    const manual::Manual& m = *GetParam();
    const std::string page = ManText(m);
    ASSERT_FALSE(page.empty()) << "no man page for " << m.Name;
    std::string title(m.Name);
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(page.rfind(".TH " + title + " 1 ", 0), 0U) << page.substr(0, 80);
    EXPECT_NE(page.find(std::string("plyconv ") + PLYCONV_VERSION), std::string::npos);
    EXPECT_EQ(OptionWords(OwnText(page, m)), TableOptions(m));

    // Every option and status is an entry of its section: ".TP", then its label.
    std::set<std::string> options;
    const auto optionLines = ManSection(page, "OPTIONS");
    for (std::size_t i = 0; i + 1 < optionLines.size(); ++i) {
        if (optionLines[i] != ".TP") continue;
        for (const std::string& word : OptionWords(" " + optionLines[i + 1])) options.insert(word);
    }
    EXPECT_EQ(options, TableOptions(m));
    std::set<std::string> statuses;
    const auto statusLines = ManSection(page, "EXIT STATUS");
    for (std::size_t i = 0; i + 1 < statusLines.size(); ++i) {
        if (statusLines[i] == ".TP" && statusLines[i + 1].rfind(".B ", 0) == 0) statuses.insert(statusLines[i + 1].substr(3));
    }
    EXPECT_EQ(statuses, TableStatuses(m));
    // Each status says what to do.
    std::size_t actions = 0;
    for (const std::string& line : statusLines) if (line.rfind("What to do: ", 0) == 0) ++actions;
    EXPECT_EQ(actions, statuses.size());
}

// A value an option of the table takes: the first of its choices, or 0.
std::string SampleValue(std::string_view value) {
    if (value == "N") return "0";
    if (value == "FIELD=VALUE") return "Value19=0";
    if (value == "LIST") return "Value19,Text6";
    return std::string(value.substr(0, value.find('|')));
}

TEST_P(ProgramManual, EveryTableOptionIsAcceptedAndAnyOtherIsAUsageError) {
    const manual::Manual& m = *GetParam();
    // One record for the programs that read a file; the others ignore it.
    ScratchDir::WriteFileAt(dir.Path() / "ONE.QZT", std::vector<unsigned char>(18688, 0));
    for (const manual::Option& option : m.Options) {
        SCOPED_TRACE(std::string(option.Long));
        std::vector<std::string> arguments{std::string(option.Long)};
        if (!option.Value.empty()) arguments.push_back(SampleValue(option.Value));
        if (m.Programs == manual::Viewer) arguments.push_back("ONE.QZT");
        // The converters' --json is --check's report.
        if (m.Programs == manual::Converters && option.Long == "--json") arguments.push_back("--check");
        // --diff compares two files.
        if (option.Long == "--diff") arguments.push_back("ONE.QZT");
        // An edit needs its record and a field (shown, not made), an undo nothing more.
        if (m.Programs == manual::Editor && option.Long != "--undo") {
            arguments.insert(arguments.end(), {"--dry-run", "--record", "0"});
            if (option.Long != "--set") arguments.insert(arguments.end(), {"--set", "Value19=0"});
        }
        if (m.Programs == manual::Editor) arguments.push_back("ONE.QZT");
        const ChildResult r = RunProgram(m, dir.Path(), arguments);
        EXPECT_NE(r.Status, manual::UsageStatus) << r.Errors;
        EXPECT_EQ(r.Errors.find("--help' for more"), std::string::npos) << r.Errors;
        if (!option.Short.empty()) {
            arguments[0] = std::string(option.Short);
            EXPECT_EQ(RunProgram(m, dir.Path(), arguments).Status, r.Status);
        }
    }
    if (m.Programs == manual::Interpreter) return;  // it answers any other line as a command
    for (const std::string& word : {std::string("--bogus"), std::string(m.Options[0].Long) + "x"}) {
        const ChildResult r = RunProgram(m, dir.Path(), {word});
        EXPECT_EQ(r.Status, manual::UsageStatus) << word;
        const std::string name(m.Name);
        std::string errors = r.Errors;
        std::erase(errors, '\r');
        EXPECT_EQ(errors, name + ": unknown option '" + word + "'\n" + "Try '" + name + " --help' for more information.\n")
            << "(line ends aside) " << errors;
        EXPECT_EQ(r.Output, "");
    }
}

TEST_P(ProgramManual, VersionIsTheNameAndTheProjectVersionThenTheCopyrightAndTheLicence) {
    const manual::Manual& m = *GetParam();
    const ChildResult r = RunProgram(m, dir.Path(), {"--version"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(LinesOf(r.Output), (std::vector<std::string>{std::string(m.Name) + " " + PLYCONV_VERSION,
                                                           "Copyright 2026 the plyconv authors",
                                                           "License MIT: the MIT licence <https://opensource.org/licenses/MIT>.",
                                                           "This is free software: you are free to change and redistribute it.",
                                                           "There is NO WARRANTY, to the extent permitted by law."}));
    EXPECT_EQ(r.Errors, "");
}

TEST_P(ProgramManual, HelpEndsWithWhereTheManualIs) {
    const manual::Manual& m = *GetParam();
    const ChildResult r = RunProgram(m, dir.Path(), {"--help"});
    const std::vector<std::string> lines = LinesOf(r.Output);
    // The last paragraph, its lines joined: a long installed path wraps.
    std::size_t blank = lines.size();
    while (blank > 0 && !lines[blank - 1].empty()) --blank;
    ASSERT_GT(blank, 0U);
    std::string last;
    for (std::size_t i = blank; i < lines.size(); ++i) last += (i > blank ? " " : "") + lines[i];
    EXPECT_EQ(last, "Full documentation: man " + std::string(m.Name) + ", and " PLYCONV_MANUAL_PATH);
    EXPECT_LE(lines.size() - blank, 2U);
}

// The titles of a page's sections, in order.
std::vector<std::string> ManTitles(const std::string& page) {
    std::vector<std::string> titles;
    for (const std::string& line : LinesOf(page)) {
        if (line.rfind(".SH ", 0) == 0) titles.push_back(line.substr(4));
    }
    return titles;
}

// A page stands alone: the sections a reader looks for, a date, every
// section it sends the reader to ("see \"A stop during the swap\"") one of its
// own, every other program's page and the installed manual under SEE ALSO.
TEST_P(ProgramManual, TheManPageStandsAlone) {
    const manual::Manual& m = *GetParam();
    const std::string page = ManText(m);
    const std::vector<std::string> titles = ManTitles(page);
    for (const char* title : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}) {
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << m.Name << " has no " << title;
    }
    EXPECT_EQ(titles.back(), "SEE ALSO");
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(^\.TH \S+ 1 \d{4}-\d{2}-\d{2} ")"))) << page.substr(0, 80);

    // Roff source lines are joined, so that a reference broken across lines is found.
    const std::string text = std::regex_replace(page, std::regex("\n"), " ");
    static const std::regex reference(R"re(see "([^"]+)")re");
    std::size_t references = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference); it != std::sregex_iterator(); ++it) {
        std::string title = (*it)[1].str();
        for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end())
            << m.Name << "(1) sends the reader to " << (*it)[0].str() << ", not a section of its own";
        ++references;
    }
    if (m.Programs == manual::Converters) {
        EXPECT_GE(references, 4U);
    }

    std::string seeAlso;
    for (const std::string& line : ManSection(page, "SEE ALSO")) seeAlso += line + "\n";
    for (const manual::Manual* other : Programs) {
        if (other == &m) continue;
        EXPECT_NE(seeAlso.find(".BR " + std::string(other->Name) + " (1)"), std::string::npos)
            << m.Name << "(1) leaves out " << other->Name << "(1)";
    }
    EXPECT_NE(seeAlso.find(PLYCONV_MANUAL_PATH), std::string::npos) << seeAlso;
}

// Every name a conversion reads or makes is under the converters' FILES.
TEST(ConverterManPages, FilesNameEveryFileARunReadsOrMakes) {
    for (const manual::Manual* m : {&manual::PlyconvaManual, &manual::PlyconvbManual}) {
        std::string files;
        for (const std::string& line : ManSection(ManText(*m), "FILES")) files += line + " ";
        for (const char* name : {"PLAYERS.QZT:", "PLAYERS.BAK:", "PLAYERS.OLD:", "plyconv-finished.rec:",
                                 "plyedit-undo.rec:", "PLYCONV.LCK:", "command.com:"}) {
            EXPECT_NE(files.find(name), std::string::npos) << m->Name << "(1) FILES leaves out " << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramManual, ::testing::ValuesIn(Programs), NameOf);

// The sample file generator's operands, each wrong one a usage error that writes no file.
TEST(MakePlayersCommandLine, WritesTheFileNamedOrSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string File;     // the file written, "" for none
        std::size_t Records;  // in it
        std::string Problem;  // the first line on standard error
    };
    const Case cases[] = {
        {{"OUT.QZT", "2"}, 0, "OUT.QZT", 2, ""},
        {{"OUT.QZT", "0", "9"}, 0, "OUT.QZT", 0, ""},
        {{"--", "-dash.qzt", "1"}, 0, "-dash.qzt", 1, ""},
        {{"OUT.QZT"}, 64, "", 0, "FILE and COUNT are needed"},
        {{"OUT.QZT", "32769"}, 64, "", 0, "COUNT must be a number from 0 to 32768"},
        {{"OUT.QZT", "two"}, 64, "", 0, "COUNT must be a number from 0 to 32768"},
        {{"OUT.QZT", "1", "-1"}, 64, "", 0, "unknown option '-1'"},
        {{"OUT.QZT", "1", "4294967296"}, 64, "", 0, "SEED must be a number from 0 to 4294967295"},
        {{"OUT.QZT", "1", "2", "3"}, 64, "", 0, "unexpected argument '3'"},
        {{"-dash.qzt", "1"}, 64, "", 0, "unknown option '-dash.qzt'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments[0] + (c.Arguments.size() > 1 ? " " + c.Arguments[1] : ""));
        ScratchDir scratch;
        const ChildResult r = RunProgram(manual::MakePlayersManual, scratch.Path(), c.Arguments);
        EXPECT_EQ(r.Status, c.Status);
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(scratch.Path())) entries.push_back(entry.path().filename());
        if (c.File.empty()) {
            EXPECT_TRUE(entries.empty());
            EXPECT_EQ(r.Errors, "make-players: " + c.Problem + "\nTry 'make-players --help' for more information.\n");
        } else {
            EXPECT_EQ(entries, std::vector<std::string>{c.File});
            EXPECT_EQ(fs::file_size(scratch.Path() / c.File), c.Records * 18688);
            EXPECT_EQ(r.Errors, "");
        }
    }
}

}  // namespace
