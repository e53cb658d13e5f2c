// The one table of exit statuses: each program's rows, and the README's
// table of the conversion tools' statuses held against it.
#include <fstream>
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

// A cell of the README's table as plain text: its code marks dropped.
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

// The rows of the README's table under "## Exit statuses and what to do".
std::vector<std::vector<std::string>> ReadmeStatusRows() {
    std::ifstream in(std::string(PLYCONV_SOURCE_DIR) + "/README.md");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // A heading of any level ends the section, and only the exact title opens it.
        if (line.rfind("#", 0) == 0) inSection = line == "## Exit statuses and what to do";
        // The blank after the bar matters: a separator row written "|---" fails this test and is
        // skipped, as is the header row.
        if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| status ", 0) == 0) continue;
        std::vector<std::string> cells;
        // Starts past the leading bar. Each further bar closes a cell, so "| 0 | a | b |" gives
        // three, and text after the last bar is dropped.
        std::size_t start = 1;
        for (std::size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
            cells.push_back(Plain(line.substr(start, bar - start)));
            start = bar + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(ExitStatuses, TheReadmeTableSaysWhatTheTableSays) {
    const auto readme = ReadmeStatusRows();
    const auto rows = manual::StatusesOf(manual::Converters);
    // Must stop the test on a mismatch, because the loop indexes the README's rows by the table's
    // count.
    ASSERT_EQ(readme.size(), rows.Count) << "the README's table has another number of rows";
    for (std::size_t i = 0; i < rows.Count; ++i) {
        const ExitStatus& row = *rows.Rows[i];
        char number[8];
        SCOPED_TRACE(std::string(manual::StatusLabel(row, number)));
        ASSERT_EQ(readme[i].size(), 3U);
        EXPECT_EQ(readme[i][0], manual::StatusLabel(row, number));
        EXPECT_EQ(readme[i][1], row.Meaning);
        EXPECT_EQ(readme[i][2], row.Action);
    }
}

}  // namespace
