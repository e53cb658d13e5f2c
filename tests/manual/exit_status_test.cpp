// The one table of exit statuses: each program's rows, and the manual's
// table of the conversion tools' statuses held against it.
#include <fstream>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manual/exit_status.h"

namespace {

using manual::ExitStatus;

// Holds the table of exit statuses against its own rules, a written-out list of the converters'
// numbers, and the README. StatusesOf picks the rows of a program; since each number must be less
// than the next, order and uniqueness are proved together. For the README, ReadmeStatusRows cuts
// the Markdown table into cells cleaned by Plain, and the rows are compared by position, so the
// README has to list the statuses in the table's order.
TEST(ExitStatuses, EachProgramHasEachNumberOnceInOrderAndEveryRowIsWordedWhole) {
    for (const unsigned programs :
         {manual::Converters, manual::Viewer, manual::Generator, manual::Interpreter, manual::Editor}) {
        SCOPED_TRACE(programs);
        const auto rows = manual::StatusesOf(programs);
        ASSERT_GT(rows.Count, 0U);
        EXPECT_EQ(rows.Rows[0]->Number, 0);
        for (std::size_t i = 1; i < rows.Count; ++i) EXPECT_LT(rows.Rows[i - 1]->Number, rows.Rows[i]->Number);
        for (const ExitStatus* row : rows.View()) {
            EXPECT_FALSE(row->Name.empty() || row->Meaning.empty() || row->Action.empty()) << row->Number;
        }
    }
    // Every row belongs to some program.
    for (const ExitStatus& row : manual::ExitStatuses()) EXPECT_NE(row.Programs, 0U) << row.Number;
}

TEST(ExitStatuses, TheConversionToolsEndWithEveryStatusTheyName) {
    std::set<int> numbers;
    const manual::ProgramStatuses rows = manual::StatusesOf(manual::Converters);
    for (const ExitStatus* row : rows.View()) numbers.insert(row->Number);
    // Written out by hand, so a status added to or dropped from the converters' rows fails here
    // until this list is changed too.
    const std::set<int> expected = {0, 1, 2, 3, 4, 5, 6, 64, 65, 73, 74, 75, 76, 77, 101, 128, 150, 201};
    EXPECT_EQ(numbers, expected);
}

// A cell of the manual's table as plain text: its code marks dropped.
std::string Plain(std::string cell) {
    std::string out;
    for (const char c : cell) {
        if (c != '`') out += c;
    }
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    // For a cell of nothing but blanks, first is npos and substr would throw, so the answer is the
    // empty string.
    return first == std::string::npos ? "" : out.substr(first, last - first + 1);
}

// The rows of the manual's table under "## Exit statuses and what to do".
std::vector<std::vector<std::string>> ManualStatusRows() {
    std::ifstream in(std::string(PLYCONV_SOURCE_DIR) + "/docs/manual.md");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) inSection = line == "## Exit statuses and what to do";
        if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| status ", 0) == 0) continue;
        std::vector<std::string> cells;
        std::size_t start = 1;
        for (std::size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
            cells.push_back(Plain(line.substr(start, bar - start)));
            start = bar + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(ExitStatuses, TheManualsTableSaysWhatTheTableSays) {
    const auto documented = ManualStatusRows();
    const auto rows = manual::StatusesOf(manual::Converters);
    ASSERT_EQ(documented.size(), rows.Count) << "the manual's table has another number of rows";
    for (std::size_t i = 0; i < rows.Count; ++i) {
        const ExitStatus& row = *rows.Rows[i];
        char number[8];
        SCOPED_TRACE(std::string(manual::StatusLabel(row, number)));
        ASSERT_EQ(documented[i].size(), 3U);
        EXPECT_EQ(documented[i][0], manual::StatusLabel(row, number));
        EXPECT_EQ(documented[i][1], row.Meaning);
        EXPECT_EQ(documented[i][2], row.Action);
    }
}

std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(PLYCONV_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The titles of a Markdown file's headings, without their marks.
std::set<std::string> HeadingsOf(const std::string& text) {
    std::set<std::string> titles;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#", 0) != 0) continue;
        titles.insert(line.substr(line.find_first_not_of('#') + 1));
    }
    return titles;
}

// Every section the status rows and the front page send a reader to
// ('see "A stop during the swap"') is a heading of the manual.
TEST(ExitStatuses, EverySectionTheRowsAndTheFrontPageNameIsInTheManual) {
    const std::set<std::string> headings = HeadingsOf(SourceFile("docs/manual.md"));
    ASSERT_TRUE(headings.count("Exit statuses and what to do"));
    static const std::regex reference(R"re([Ss]ee ((?:"[^"]+"(?:,| and|, and)? ?)+))re");
    static const std::regex title(R"re("([^"]+)")re");
    std::string texts = SourceFile("README.md");
    for (const ExitStatus& row : manual::ExitStatuses()) texts += std::string(row.Meaning) + "\n" + std::string(row.Action) + "\n";
    std::size_t references = 0;
    for (auto it = std::sregex_iterator(texts.begin(), texts.end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string names = (*it)[1].str();
        for (auto t = std::sregex_iterator(names.begin(), names.end(), title); t != std::sregex_iterator(); ++t) {
            EXPECT_TRUE(headings.count((*t)[1].str())) << (*t)[0].str() << " is no section of docs/manual.md";
            ++references;
        }
    }
    EXPECT_GE(references, 10U);
}

// The front page opens with the two commands a fresh machine runs: the
// demo and the whole test suite.
TEST(FrontPage, OpensWithTheDemoAndTheTests) {
    std::istringstream lines(SourceFile("README.md"));
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line) && commands.size() < 2;) {
        if (line.rfind("    ", 0) == 0) commands.push_back(line.substr(4, line.find(" #") - 4));
    }
    ASSERT_EQ(commands.size(), 2U);
    EXPECT_EQ(commands[0].substr(0, commands[0].find_last_not_of(' ') + 1), "tools/dev demo");
    EXPECT_EQ(commands[1].substr(0, commands[1].find_last_not_of(' ') + 1), "tools/dev test");
}

}  // namespace
