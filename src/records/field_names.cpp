/*
 * Turns a field name given as text into its place in a layout's record, or into a message saying
 * why it has none. ResolveField tries an exact match first, then one element of a byte table. When
 * both fail, IndexProblem looks for the same name with other indexes so that the message can give
 * the bounds, and Nearest ranks the layout's names by edit distance as the last resort.
 */
#include "records/field_names.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <vector>

namespace records {

namespace {

// A name cut into its parts: the text between indexes, and each index.
struct Parts {
    // The brackets stay in the texts, so Texts is one longer than Indexes.
    std::vector<std::string> Texts;
    std::vector<long long> Indexes;
};

// "SecondTable[2].Code471" gives the texts "SecondTable[" and "].Code471" and the index 2, so
// names that differ only in an index have equal texts. Brackets around anything but a whole number
// that fits long long stay plain text.
Parts Split(std::string_view name) {
    Parts parts;
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::size_t close = name.find(']', i);
        if (name[i] == '[' && close != std::string_view::npos) {
            const std::string_view digits = name.substr(i + 1, close - i - 1);
            long long index = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
                text += '[';
                parts.Texts.push_back(text);
                parts.Indexes.push_back(index);
                // Built char by char: GCC 12 sees an overlap (-Wrestrict) in assigning "]".
                text.clear();
                text.push_back(']');
                i = close;
                continue;
            }
        }
        text += name[i];
    }
    parts.Texts.push_back(text);
    return parts;
}

// Edit distance: the fewest insertions, removals and replacements of one character that turn a
// into b. Only one row is kept, so diagonal saves the old row[j - 1] before it is overwritten.
// "Text6" against "Text21" gives 2.
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = a[i - 1] == b[j - 1];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The names of the layout nearest to name, as "a, b, c".
std::string Nearest(Layout layout, std::string_view name) {
    std::vector<std::pair<std::size_t, std::string_view>> scored;
    for (const NamedField& field : LayoutFields(layout)) {
        // A name given without its tables is measured against the field's own name.
        const std::string_view full = field.Name;
        const std::size_t dot = full.rfind('.');
        // The 1 added puts a match on the bare name behind an equally close full name: "Code47"
        // against "SecondTable[2].Code471" scores 1 + 1 = 2.
        const std::size_t own = dot == std::string_view::npos ? Distance(name, full) : Distance(name, full.substr(dot + 1)) + 1;
        scored.emplace_back(std::min(Distance(name, full), own), field.Name);
    }
    // Stable, so equally near names keep the layout's order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string list;
    for (std::size_t i = 0; i < scored.size() && i < 5; ++i) {
        if (i != 0) list += ", ";
        list += scored[i].second;
    }
    return list;
}


// A name whose parts match a field's but for an index: which index is out
// of its table's bounds. Empty when none is.
std::string IndexProblem(Layout layout, std::string_view name) {
    const Parts given = Split(name);
    // A name of the layouts has at most four indexes.
    constexpr std::size_t MostIndexes = 8;
    if (given.Indexes.empty() || given.Indexes.size() > MostIndexes) return "";
    long long lows[MostIndexes];
    long long highs[MostIndexes];
    // Reversed start values, so the first matching field replaces them; a match fills the bounds
    // of every given index.
    std::fill(std::begin(lows), std::end(lows), std::numeric_limits<long long>::max());
    std::fill(std::begin(highs), std::end(highs), std::numeric_limits<long long>::min());
    const std::size_t last = given.Indexes.size() - 1;
    bool any = false;
    for (const NamedField& field : LayoutFields(layout)) {
        Parts parts = Split(field.Name);
        // A byte table's elements are named with one index more.
        const bool element = field.Form == FieldForm::ByteTable && parts.Texts.size() + 1 == given.Texts.size();
        // For "Bytes98[3]" the field's one text "Bytes98" becomes "Bytes98[" and "]" to match. Its
        // own name lacks the last index, whose bounds come from Low and High instead.
        if (element) {
            parts.Texts.back() += "[";
            parts.Texts.push_back("]");
        }
        if (parts.Texts != given.Texts) continue;
        any = true;
        for (std::size_t i = 0; i < parts.Indexes.size() && i < MostIndexes; ++i) {
            lows[i] = std::min(lows[i], parts.Indexes[i]);
            highs[i] = std::max(highs[i], parts.Indexes[i]);
        }
        if (element) {
            lows[last] = std::min(lows[last], static_cast<long long>(field.Low));
            highs[last] = std::max(highs[last], static_cast<long long>(field.High()));
        }
    }
    if (!any) return "";
    std::string table;
    for (std::size_t i = 0; i < given.Indexes.size(); ++i) {
        table += given.Texts[i];
        // The first index out of bounds is reported, with the name built up to it: for 9 where the
        // names run from 1 to 5, "index 9 is outside the bounds 1..5 of SecondTable".
        if (given.Indexes[i] < lows[i] || given.Indexes[i] > highs[i]) {
            table.pop_back();  // the "[" before the index
            return "index " + std::to_string(given.Indexes[i]) + " is outside the bounds " + BoundsText(lows[i], highs[i]) +
                   " of " + table;
        }
        table += std::to_string(given.Indexes[i]);
    }
    return "";
}

}  // namespace

std::string BoundsText(long long low, long long high) { return std::to_string(low) + ".." + std::to_string(high); }

// A minus sign is accepted, a plus sign is not. "12x" sets value to 12 and still returns false, so
// value counts only on true.
bool ParseInteger(std::string_view text, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// On success only target is written, on failure only problem.
bool ResolveField(Layout layout, std::string_view name, FieldTarget& target, std::string& problem) {
    if (const NamedField* field = FindField(layout, name)) {
        target.Field = *field;
        target.Range = field->Form == FieldForm::Code ? RangeOfCode(field->Tail) : nullptr;
        return true;
    }
    // One element of a byte table: "Bytes98[3]".
    const std::size_t open = name.rfind('[');
    long long index = 0;
    if (open != std::string_view::npos && name.ends_with("]") &&
        ParseInteger(name.substr(open + 1, name.size() - open - 2), index)) {
        const NamedField* table = FindField(layout, name.substr(0, open));
        if (table != nullptr && table->Form == FieldForm::ByteTable) {
            if (index < table->Low || index > table->High()) {
                problem = std::string(name) + ": index " + std::to_string(index) + " is outside the bounds " +
                          BoundsText(table->Low, table->High()) + " of " + table->Name;
                return false;
            }
            // A copy, so narrowing it to one byte leaves the layout's own entry unchanged.
            target.Field = *table;
            target.Field.Name = std::string(name);
            target.Field.Form = FieldForm::Unsigned;
            // The bounds check above keeps the difference from being negative: with Low 1, index 3
            // lies 2 bytes into the table.
            target.Field.Offset += static_cast<std::size_t>(index - table->Low);
            target.Field.Size = 1;
            target.Range = nullptr;
            return true;
        }
    }
    const std::string index_problem = IndexProblem(layout, name);
    if (!index_problem.empty()) {
        problem = std::string(name) + ": " + index_problem;
        return false;
    }
    problem = "no field " + std::string(name) + " in " + std::string(LayoutTitle(layout)) +
              "; the nearest names are " + Nearest(layout, name);
    return false;
}

}  // namespace records
