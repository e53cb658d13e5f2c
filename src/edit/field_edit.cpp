/*
 * Turns the text of one setting into exactly the bytes its field stores. The field's form picks
 * the path: a number is bounded and split into bytes, a text is converted and given its length
 * byte, and hex digits are paired. Each path either answers 0 with the bytes filled or puts a
 * reason in problem and answers a status. After a refusal bytes may hold part of a value: "00 1"
 * leaves the 00 there.
 */
#include "edit/field_edit.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "manual/exit_status.h"
#include "text/cp437.h"

namespace edit {

namespace {

using records::BoundsText;
using records::FieldForm;
using records::NamedField;
using records::ParseInteger;

// Two flags together name both tools; a single one that is not A is taken as B, so this is asked
// only where CheckedBy is not 0.
std::string ConversionsThatCheck(unsigned checkedBy) {
    if (checkedBy == (records::CheckedByA | records::CheckedByB)) return "plyconva and plyconvb";
    return checkedBy == records::CheckedByA ? "plyconva" : "plyconvb";
}

int Refuse(std::string& problem, std::string text) {
    problem = std::move(text);
    return manual::BadValueStatus;
}

}  // namespace

int EncodeValue(records::Layout layout, const FieldTarget& target, std::string_view value, bool force,
                std::vector<std::uint8_t>& bytes, std::string& problem) {
    const NamedField& field = target.Field;
    const std::string what = field.Name + " = " + std::string(value);
    bytes.clear();
    switch (field.Form) {
    case FieldForm::Unsigned:
    case FieldForm::Code: {
        long long number = 0;
        if (!ParseInteger(value, number)) return Refuse(problem, what + ": " + field.Name + " takes a number");
        // The largest value that fits the size: one byte gives 255, two give 65535. The shift is
        // done in 64 bits, as four bytes need 1 << 32.
        const long long high = (1LL << (8 * field.Size)) - 1;
        const long long low = field.Form == FieldForm::Code ? -128 : 0;
        if (number < low || number > high) {
            return Refuse(problem, what + ": " + field.Name + " holds " + BoundsText(low, high) +
                                       (field.Form == FieldForm::Code ? " (a signed code: -16 and 240 are the same byte)" : ""));
        }
        // A negative code becomes its two's complement byte, -16 becoming 240; the bytes then go
        // lowest first, so 300 in two bytes is 2C 01.
        const auto stored = static_cast<std::uint32_t>(number < 0 ? number + 256 : number);
        for (std::size_t i = 0; i < field.Size; ++i) bytes.push_back(static_cast<std::uint8_t>(stored >> (8 * i)));
        if (target.Range != nullptr && !force) {
            // The range is in signed codes, so the unsigned spelling is folded back before the
            // comparison: 240 is judged as -16.
            const int code = number > 127 ? static_cast<int>(number - 256) : static_cast<int>(number);
            // In the source layout a range counts only if a conversion checks it; in the other
            // layouts it counts whichever tool checks it.
            const bool checked = layout != records::Layout::Source || target.Range->CheckedBy != 0;
            if (checked && (code < target.Range->Low || code > target.Range->High)) {
                const std::string whose = layout == records::Layout::Source
                                              ? "the range " + ConversionsThatCheck(target.Range->CheckedBy) +
                                                    (target.Range->CheckedBy == (records::CheckedByA | records::CheckedByB) ? " accept" : " accepts")
                                              : "the range of " + std::string(records::LayoutTitle(layout));
                return Refuse(problem, what + ": outside " + BoundsText(target.Range->Low, target.Range->High) + ", " + whose +
                                           "; --force sets it all the same");
            }
        }
        return 0;
    }
    case FieldForm::Text: {
        std::string chars;
        char32_t bad = 0;
        if (!text::Utf8ToCp437(value, chars, bad)) {
            // The replacement character in bad is read as malformed input; another value is a real
            // character that the code page lacks.
            if (bad == 0xFFFD) return Refuse(problem, what + ": the text is not UTF-8");
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad));
            return Refuse(problem, what + ": the character " + code + " cannot be stored in code page 437");
        }
        // The first byte of the field holds the length, so a field of 16 bytes takes 15
        // characters. The count is of converted characters, not of UTF-8 bytes.
        const std::size_t capacity = field.Size - 1;
        if (chars.size() > capacity) {
            return Refuse(problem, what + ": " + std::to_string(chars.size()) + " characters, and " + field.Name +
                                       " holds at most " + std::to_string(capacity));
        }
        bytes.assign(field.Size, 0);
        bytes[0] = static_cast<std::uint8_t>(chars.size());
        std::copy(chars.begin(), chars.end(), bytes.begin() + 1);
        return 0;
    }
    case FieldForm::ByteTable:
    case FieldForm::Area: {
        // Spaces lie only between bytes: each run of digits between them
        // is whole bytes, two digits each, so no digit pairs across a space.
        for (const char c : value) {
            if (c != ' ' && !std::isxdigit(static_cast<unsigned char>(c))) {
                return Refuse(problem, what + ": " + field.Name + " takes hex bytes");
            }
        }
        // Goes run by run: "00 1f20" gives the runs "00" and "1f20", hence 00 1f 20. A value that
        // is empty or all spaces has no run and fails the size check below.
        for (std::size_t start = value.find_first_not_of(' '); start != std::string_view::npos;) {
            // The last run has no space after it; find then answers npos, which min cuts to the
            // end of the value.
            const std::size_t end = std::min(value.find(' ', start), value.size());
            const std::string_view run = value.substr(start, end - start);
            if (run.size() % 2 != 0) {
                problem = what + ": a lone hex digit in \"" + std::string(run) + "\"; each byte is two hex digits, " +
                          "with or without spaces between bytes (\"00 1f 20\" or \"001f20\")";
                return manual::UsageStatus;
            }
            for (std::size_t i = 0; i < run.size(); i += 2) {
                unsigned byte = 0;
                // The result needs no check, since the scan above let only hex digits and spaces
                // through and a run has no spaces.
                std::from_chars(run.data() + i, run.data() + i + 2, byte, 16);
                bytes.push_back(static_cast<std::uint8_t>(byte));
            }
            start = value.find_first_not_of(' ', end);
        }
        if (bytes.size() != field.Size) {
            return Refuse(problem, what + ": " + std::to_string(bytes.size()) + " bytes, and " + field.Name + " is " +
                                       std::to_string(field.Size) + " bytes");
        }
        return 0;
    }
    }
    return Refuse(problem, what);
}

}  // namespace edit
