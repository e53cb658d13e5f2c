/*
 * Walks argv once, left to right, and sorts the words into Arguments whose views point into argv
 * instead of copying it. The cursor also moves past an option's value when that is the next word.
 * A bad word does not end the walk: Next still returns true and leaves a kind that Problem turns
 * into a line of text.
 */
#include "manual/command_line.h"

#include "text/quoting.h"

namespace manual {

namespace {

// The row the word names, comparing only its part before any "=".
const Option* Find(std::span<const Option> options, std::string_view name) {
    for (const Option& option : options) {
        if (name == option.Long || (!option.Short.empty() && name == option.Short)) return &option;
    }
    return nullptr;
}

}  // namespace

bool CommandLine::Next(Argument& argument) {
    if (next_ >= argc_) return false;
    const std::string_view word = argv_[next_++];
    argument = Argument{};
    argument.Word = word;
    if (!optionsEnded_ && word == "--") {
        optionsEnded_ = true;
        // Goes one level deep at most, since the flag is now set: a second "--" comes back as an
        // operand.
        return Next(argument);
    }
    // A lone "-" is too short to be an option and counts as an operand.
    if (optionsEnded_ || word.size() < 2 || word[0] != '-') {
        argument.What = Argument::Operand;
        argument.Value = word;
        return true;
    }
    // Only long options split at "=", so "-h=1" is looked up whole; with npos, substr keeps the
    // entire word.
    const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
    argument.Row = Find(options_, word.substr(0, equals));
    if (argument.Row == nullptr) {
        argument.What = Argument::Unknown;
    } else if (argument.Row->Value.empty()) {
        argument.What = equals == std::string_view::npos ? Argument::Known : Argument::UnwantedValue;
    } else if (equals != std::string_view::npos) {
        argument.What = Argument::Known;
        argument.Value = word.substr(equals + 1);
    } else if (next_ < argc_) {
        argument.What = Argument::Known;
        // Taken whatever it looks like: a following "--check" becomes the value, not an option.
        argument.Value = argv_[next_++];
    } else {
        argument.What = Argument::MissingValue;
    }
    return true;
}

platform::MessageText Problem(const Argument& argument) {
    platform::MessageText line;
    switch (argument.What) {
        case Argument::Known:
            break;
        case Argument::Operand:
            line.Append("unexpected argument '");
            text::AppendShown(line, argument.Word);
            line.Append("'");
            break;
        case Argument::Unknown:
            line.Append("unknown option '");
            text::AppendShown(line, argument.Word);
            line.Append("'");
            break;
        case Argument::MissingValue:
            // Row is not null here: Next gives this kind only after Find succeeded.
            line.Append("option '").Append(argument.Row->Long).Append("' needs a value (");
            line.Append(argument.Row->Value).Append(")");
            break;
        case Argument::UnwantedValue:
            line.Append("option '").Append(argument.Row->Long).Append("' takes no value");
            break;
    }
    return line;
}

platform::MessageText Conflict(const Option& option, const Option& other) {
    platform::MessageText line("option '");
    line.Append(option.Long).Append("' cannot be used with '").Append(other.Long).Append("'");
    return line;
}

}  // namespace manual
