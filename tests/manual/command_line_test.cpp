// The command-line reader every program uses, and the lines of --help.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manual/command_line.h"
#include "manual/help_text.h"

namespace {

using manual::Argument;

// Feeds lists of words to the command-line reader and compares what comes back, then checks the
// help writer's wrapping, option labels and usage errors. The three rows here are the option table
// for these checks: row 1 takes no value, row 2 takes one, and the help row also has a short form.
// ReadAll turns the reader's stream of arguments into values that can be compared whole. The help
// tests pass Collect as the receiver of lines and then look at the shared Lines, which has to be
// cleared before each use.
constexpr manual::Option Options[] = {
    {1, "--flag", "", "", "a flag"},
    {2, "--value", "", "N", "takes a value"},
    {manual::HelpOption, "--help", "-h", "", "help"},
};

// What the reader makes of each word: kind, row id (0 for none), value.
struct Read {
    Argument::Kind What;
    int Id;
    std::string Value;
    bool operator==(const Read&) const = default;
};

// Takes the words by value because it puts a program name in front, as argv has one. The reader
// skips that word, so an empty list gives no arguments at all.
std::vector<Read> ReadAll(std::vector<const char*> words) {
    words.insert(words.begin(), "program");
    manual::CommandLine line(Options, static_cast<int>(words.size()), words.data());
    std::vector<Read> out;
    Argument argument;
    while (line.Next(argument)) {
        // Row is null for operands and unknown options, so 0 stands in for it. That works as long
        // as no row of the table has the id 0.
        out.push_back({argument.What, argument.Row == nullptr ? 0 : argument.Row->Id, std::string(argument.Value)});
    }
    return out;
}

TEST(CommandLine, ReadsEveryFormOfOptionAndOperand) {
    struct Case {
        std::vector<const char*> Words;
        std::vector<Read> Expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--flag"}, {{Argument::Known, 1, ""}}},
        {{"-h", "--help"}, {{Argument::Known, manual::HelpOption, ""}, {Argument::Known, manual::HelpOption, ""}}},
        {{"--value", "7"}, {{Argument::Known, 2, "7"}}},
        {{"--value=7"}, {{Argument::Known, 2, "7"}}},
        {{"--value="}, {{Argument::Known, 2, ""}}},
        // The next word is the value, whatever it looks like.
        {{"--value", "--flag"}, {{Argument::Known, 2, "--flag"}}},
        {{"--value"}, {{Argument::MissingValue, 2, ""}}},
        {{"--flag=1"}, {{Argument::UnwantedValue, 1, ""}}},
        {{"--fla"}, {{Argument::Unknown, 0, ""}}},
        {{"--FLAG"}, {{Argument::Unknown, 0, ""}}},
        {{"-x"}, {{Argument::Unknown, 0, ""}}},
        {{"-hx"}, {{Argument::Unknown, 0, ""}}},
        {{"-"}, {{Argument::Operand, 0, "-"}}},
        {{"file", "--flag"}, {{Argument::Operand, 0, "file"}, {Argument::Known, 1, ""}}},
        // "--" ends the options; a second "--" is an operand.
        {{"--", "--flag", "-h", "--"},
         {{Argument::Operand, 0, "--flag"}, {Argument::Operand, 0, "-h"}, {Argument::Operand, 0, "--"}}},
        {{"--flag", "--"}, {{Argument::Known, 1, ""}}},
    };
    for (const Case& c : cases) {
        // Joins the words into the trace, so that a failure names the command line it came from.
        std::string words;
        for (const char* w : c.Words) words += std::string(w) + " ";
        SCOPED_TRACE(words);
        EXPECT_EQ(ReadAll(c.Words), c.Expected);
    }
}

TEST(CommandLine, SaysWhatIsWrongInOneLine) {
    struct Case {
        std::vector<const char*> Words;
        std::string Problem;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--value"}, "option '--value' needs a value (N)"},
        {{"--flag=yes"}, "option '--flag' takes no value"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> words = c.Words;
        words.insert(words.begin(), "program");
        manual::CommandLine line(Options, static_cast<int>(words.size()), words.data());
        Argument argument;
        // One call is enough, since the fault is in the first argument. The assertion stops the
        // test before an argument that was never filled gets worded.
        ASSERT_TRUE(line.Next(argument));
        EXPECT_EQ(manual::Problem(argument).View(), c.Problem);
    }
    EXPECT_EQ(manual::Conflict(Options[0], Options[1]).View(), "option '--flag' cannot be used with '--value'");
}

// Collect is handed over as a plain function with no object to keep its results in, so they land
// here.
std::vector<std::string> Lines;
void Collect(std::string_view line) { Lines.emplace_back(line); }

// In the third case sixty and "abcdefghij" make 71 columns; " klmnopqrst" would bring the line to
// 82, so it breaks there and the next line starts with the indent. In the last case 10 of the 90
// letters are dropped, not carried over.
TEST(HelpText, WrapsAtBlanksWithinEightyColumns) {
    struct Case {
        std::string First, Indent, Text;
        std::vector<std::string> Expected;
    };
    const std::string sixty(60, 'x');
    const std::string ninety(90, 'y');
    const Case cases[] = {
        {"", "", "", {""}},
        {"  ", "    ", "one two", {"  one two"}},
        {"", "  ", sixty + " " + "abcdefghij klmnopqrst", {sixty + " abcdefghij", "  klmnopqrst"}},
        // Exactly 80 columns stays on one line; 81 does not.
        {"", "", sixty + " " + std::string(19, 'z'), {sixty + " " + std::string(19, 'z')}},
        {"", "", sixty + " " + std::string(20, 'z'), {sixty, std::string(20, 'z')}},
        // Blanks in a row count as one.
        {"> ", "> ", "a   b", {"> a b"}},
        // A word longer than a line stands alone, cut at the line's end.
        {"", "", "a " + ninety + " b", {"a", std::string(80, 'y'), "b"}},
    };
    for (const Case& c : cases) {
        Lines.clear();
        manual::WrapText(c.First, c.Indent, c.Text, &Collect);
        EXPECT_EQ(Lines, c.Expected) << c.Text;
    }
}

TEST(HelpText, OptionLabelsShowTheShortFormAndTheValue) {
    EXPECT_EQ(manual::OptionLabel(Options[0]).View(), "--flag");
    EXPECT_EQ(manual::OptionLabel(Options[1]).View(), "--value N");
    EXPECT_EQ(manual::OptionLabel(Options[2]).View(), "-h, --help");
}

TEST(HelpText, AUsageErrorIsTheProblemAndWhereToLook) {
    Lines.clear();
    manual::WriteUsageError(manual::PlyviewManual, "no FILE given", &Collect);
    EXPECT_EQ(Lines, (std::vector<std::string>{"plyview: no FILE given", "Try 'plyview --help' for more information."}));
}

}  // namespace
