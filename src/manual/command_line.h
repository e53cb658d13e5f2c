#pragma once
// Reading a command line against a program's option table, the same way in
// every program: "--name", "--name=VALUE" or "--name VALUE", a short form
// where the table has one, and "--" ends the options. Every other word is an
// operand.
#include <span>
#include <string_view>

#include "manual/manual.h"
#include "host/bounded_text.h"

namespace manual {

struct Argument {
    enum Kind {
        Known,          // an option of the table, with its value where it takes one
        Operand,        // a word that is no option
        Unknown,        // an option that is not in the table
        MissingValue,   // an option that takes a value, given none
        UnwantedValue,  // an option that takes none, given "=VALUE"
    };
    Kind What = Operand;
    const Option* Row = nullptr;     // the table's row, for Known, MissingValue and UnwantedValue
    std::string_view Word;           // as given
    std::string_view Value;          // the option's value, or the operand
};

class CommandLine {
public:
    CommandLine(std::span<const Option> options, int argc, const char* const* argv)
        : options_(options), argc_(argc), argv_(argv) {}
    // Reads the next argument; false when there is none left.
    bool Next(Argument& argument);

private:
    std::span<const Option> options_;
    int argc_;
    const char* const* argv_;
    int next_ = 1;
    bool optionsEnded_ = false;
};

// The line that says what is wrong with an argument: "unknown option
// '--bogus'", "unexpected argument 'X'", "option '--record' needs a value".
[[nodiscard]] platform::MessageText Problem(const Argument& argument);
// The line for two options that cannot be used together.
[[nodiscard]] platform::MessageText Conflict(const Option& option, const Option& other);

}  // namespace manual
