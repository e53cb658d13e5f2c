/*
 * Turns plyview's command line into an Options value, then either shows the records of one file or
 * hands two files to CompareFiles, and passes the resulting status to platform::Halt.
 * ParseArguments ends the program itself for --help, --version and usage errors, so View and Diff
 * start from options already checked against each other. View opens the file, settles the layout,
 * resolves the field names in that layout, and then reads, formats and writes one record at a
 * time. A failed write to standard output is remembered outside these functions, so both paths
 * finish through Flushed, which turns it into a message and status 1.
 */
#include "view/view_run.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_names.h"
#include "manual/command_line.h"
#include "manual/help_text.h"
#include "dos/runtime.h"
#include "text/quoting.h"
#include "view/field_printers.h"
#include "view/record_diff.h"
#include "view/record_file.h"
#include "view/view_output.h"

namespace view {

namespace {

const manual::Manual& Manual = manual::PlyviewManual;

// After ParseArguments, First and Last are both set or both empty, with First <= Last and Last
// itself included. FileCount is then 2 with Diff and 1 without it. An empty Layout means that none
// was asked for: View then goes by what the records carry.
struct Options {
    std::optional<records::Layout> Layout;
    std::optional<unsigned long long> First;
    std::optional<unsigned long long> Last;
    bool Json = false;
    bool Offsets = false;
    bool Diff = false;
    std::vector<std::string> Fields;  // --fields: the names given, "[*]" patterns among them
    std::string Files[2];
    int FileCount = 0;
};

// Ends with status 0 once standard output has taken everything, else 1.
[[noreturn]] void EndAfterOutput() { platform::Halt(OutputFailed() ? manual::FailedStatus : manual::DoneStatus); }

// Does not return, which the callers rely on: after a failed check they go on to use the optional,
// the target or the array slot without testing again.
[[noreturn]] void UsageError(std::string_view problem) {
    manual::WriteUsageError(Manual, problem, &ToError);
    platform::Halt(manual::UsageStatus);
}

// The whole text must be digits. std::from_chars takes no leading blank or sign for an unsigned
// value, "12x" stops before the end, and a number too large for the type gives an error; each of
// these answers nullopt.
std::optional<unsigned long long> ParseNumber(std::string_view text) {
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// "N" or "N-M", both ends included.
void ParseRecords(std::string_view text, Options& options) {
    // Without a dash, find gives npos and substr(0, npos) is the whole text, so "5" sets both ends
    // to 5. "3-7" gives 3 and 7. "-7" and "3-" leave one side empty, and "1-2-3" leaves "2-3" for
    // the second number, so all three are refused.
    const std::size_t dash = text.find('-');
    const auto first = ParseNumber(text.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : ParseNumber(text.substr(dash + 1));
    if (!first || !last) UsageError("record number '" + text::Shown(text) + "' is not a number or a range N-M");
    if (*last < *first) UsageError("record range '" + text::Shown(text) + "' ends before it starts");
    options.First = first;
    options.Last = last;
}

// --help and --version are noted and acted on after the loop, so a usage error anywhere on the
// line comes before them, and --help comes before --version. A repeated --layout or --record
// replaces the earlier one, while repeated --fields add up. The checks between options wait until
// the end because options may come in any order.
Options ParseArguments(int argc, const char* const* argv) {
    Options options;
    bool help = false;
    bool version = false;
    manual::CommandLine line(Manual.Options, argc, argv);
    manual::Argument argument;
    while (line.Next(argument)) {
        if (argument.What == manual::Argument::Operand) {
            // Checked before the store, which keeps the index within the two slots of Files.
            // Whether two files are allowed at all depends on --diff, which may still follow.
            if (options.FileCount == 2) UsageError("more than two files");
            options.Files[options.FileCount++] = argument.Value;
            continue;
        }
        if (argument.What != manual::Argument::Known) UsageError(manual::Problem(argument).View());
        switch (argument.Row->Id) {
            case manual::HelpOption: help = true; break;
            case manual::VersionOption: version = true; break;
            case manual::JsonOption: options.Json = true; break;
            case manual::OffsetsOption: options.Offsets = true; break;
            case manual::DiffOption: options.Diff = true; break;
            case manual::LayoutOption:
                options.Layout = records::ParseLayout(argument.Value);
                if (!options.Layout) UsageError("unknown layout '" + text::Shown(argument.Value) + "'");
                break;
            case manual::RecordOption: ParseRecords(argument.Value, options); break;
            case manual::FieldsOption:
                // Takes one name up to each comma: "A,B" gives A, then B. An empty piece is
                // refused, so "A,,B", "A," and an empty value are all usage errors. The break at
                // the last name leaves this loop, and the one below leaves the switch.
                for (std::string_view names = argument.Value;;) {
                    const std::size_t comma = names.find(',');
                    const std::string_view name = names.substr(0, comma);
                    if (name.empty()) UsageError("--fields '" + text::Shown(argument.Value) + "' names no field");
                    options.Fields.emplace_back(name);
                    if (comma == std::string_view::npos) break;
                    names.remove_prefix(comma + 1);
                }
                break;
            default: break;
        }
    }
    if (help) {
        manual::WriteHelp(Manual, &ToOutput);
        EndAfterOutput();
    }
    if (version) {
        manual::WriteVersion(Manual, PLYCONV_VERSION, &ToOutput);
        EndAfterOutput();
    }
    if (options.Json && options.Offsets) UsageError("--offsets is for the text view, not --json");
    if (options.Diff) {
        if (options.FileCount != 2) UsageError("--diff compares two files, OLD and NEW");
        if (options.Offsets) UsageError("--offsets is not for --diff");
        if (!options.Fields.empty()) UsageError("--fields is not for --diff");
        // An empty Layout does not compare equal to Source, so --diff without --layout passes and
        // CompareFiles receives the empty optional.
        if (options.Layout == records::Layout::Source) UsageError("--diff reads NEW in layout a or b");
        // Compares the optionals themselves: two empty ones are equal, so no --record passes, as
        // do "4" and "4-4", while "3-5" is refused.
        if (options.First != options.Last) UsageError("--diff takes one record, not a range");
    } else if (options.FileCount != 1) {
        UsageError(options.FileCount == 0 ? "no FILE given" : "more than one FILE");
    }
    return options;
}

// Everything written so far must have reached standard output.
int Flushed(int status) { return OutputFailed() ? Problem(OutputFailure()) : status; }

// Without --layout: the layout the records carry, as the conversion tools
// know it, said on standard error when it is A or B or cannot be told
// (standard output stays as scripts read it).
records::Layout CarriedLayout(RecordFile& file) {
    records::LayoutEvidence evidence;
    // Failing to gather evidence does not end the view. The message goes to standard error and the
    // source layout is used; a read that fails again in View's own loop sets the status there.
    if (!NoteLayout(file, evidence)) {
        Problem("cannot tell the layout of " + text::Shown(file.Path()) + " (" + file.Error() + "); shown in the source layout");
        return records::Layout::Source;
    }
    // 0 stands for no verdict. Any other letter than 'A' is taken as B below.
    const char found = evidence.Layout();
    if (found != 0) {
        const std::string key = found == 'A' ? "a" : "b";
        Problem(text::Shown(file.Path()) + ": layout " + std::string(1, found) + " (what plyconv" + key +
               " writes): its records carry that layout's signature; shown in layout " + std::string(1, found) +
               " (--layout source shows the source layout)");
        return found == 'A' ? records::Layout::A : records::Layout::B;
    }
    // No verdict, yet a layout may still be possible. The user is told when the file holds at
    // least one whole record; the hint names layout a when both are possible.
    const bool a = evidence.Carries('A');
    const bool b = evidence.Carries('B');
    if (file.Records() != 0 && (a || b)) {
        const std::string which = a && b ? "layout A, layout B" : a ? "layout A" : "layout B";
        Problem("cannot tell the layout of " + text::Shown(file.Path()) + ": its records may be in " + which +
               " or the source layout, and nothing proves which; shown in the source layout (--layout " +
               (a ? "a" : "b") + " shows " + (a ? "layout A" : "layout B") + ")");
        return records::Layout::Source;
    }
    // Records that carry neither signature: the source layout, shown as always, without a word.
    return records::Layout::Source;
}

// A name with "[*]" against a field's name: each "[*]" stands for one index.
bool Matches(std::string_view pattern, std::string_view name) {
    // Eats both texts from the left. "T[*].X" against "T[12].X": T equals T, "[*]" takes "[12]",
    // and ".X" equals ".X". An index ends at its bracket, so there is one way to match and no need
    // to go back.
    while (!pattern.empty()) {
        if (pattern.starts_with("[*]")) {
            if (name.empty() || name[0] != '[') return false;
            // Starts past the '[', so a count still at 1 means there was no digit. For "[12]" it
            // stops at 3, the place of ']', and four characters are removed below.
            std::size_t digits = 1;
            while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
            if (digits == 1 || digits == name.size() || name[digits] != ']') return false;
            pattern.remove_prefix(3);
            name.remove_prefix(digits + 1);
            continue;
        }
        if (name.empty() || pattern[0] != name[0]) return false;
        pattern.remove_prefix(1);
        name.remove_prefix(1);
    }
    // The name must be used up too, or a pattern would match every longer name that starts like
    // it.
    return name.empty();
}

// The fields --fields names, in the order given, each once: a name as
// plyedit takes it, or a pattern whose "[*]" stand for every index of a
// table (a last "[*]" of a byte table for each of its elements). An unknown
// name is a usage error that lists the nearest names.
std::vector<records::NamedField> PickedFields(records::Layout layout, const std::vector<std::string>& names) {
    std::vector<records::NamedField> fields;
    const auto add = [&fields](const records::NamedField& field) {
        // The first mention keeps its place: "B,A,B" gives B, then A.
        for (const records::NamedField& had : fields) {
            if (had.Name == field.Name) return;
        }
        fields.push_back(field);
    };
    for (const std::string& name : names) {
        std::string problem;
        records::FieldTarget target;
        if (name.find("[*]") == std::string::npos) {
            if (!records::ResolveField(layout, name, target, problem)) UsageError(text::Shown(problem));
            add(target.Field);
            continue;
        }
        // Set by a match even when add drops the field as a duplicate, so a pattern that repeats
        // earlier names is no error.
        bool any = false;
        const std::string_view pattern = name;
        for (const records::NamedField& field : records::LayoutFields(layout)) {
            if (Matches(pattern, field.Name)) {
                add(field);
                any = true;
            } else if (field.Form == records::FieldForm::ByteTable && pattern.ends_with("[*]") &&
                       Matches(pattern.substr(0, pattern.size() - 3), field.Name)) {
                // The pattern without its last "[*]" named a whole byte table, so each index from
                // Low to High() becomes a field of its own. With bounds 1 and 5, "T[*]" asks for
                // T[1] to T[5]; an index that does not resolve is passed over.
                for (int i = field.Low; i <= field.High(); ++i) {
                    if (!records::ResolveField(layout, field.Name + "[" + std::to_string(i) + "]", target, problem)) continue;
                    add(target.Field);
                    any = true;
                }
            }
        }
        // The pattern is put through ResolveField here just for the message it leaves in problem.
        if (!any) {
            (void)records::ResolveField(layout, name, target, problem);
            UsageError(text::Shown(problem));
        }
    }
    return fields;
}

// The order matters: the layout may depend on the records, and the field names depend on the
// layout. A file that cannot be opened is therefore reported before a wrong --fields name.
int View(const Options& options) {
    RecordFile file;
    if (!file.Open(options.Files[0])) return Problem(file.Error());
    const records::Layout layout = options.Layout ? *options.Layout : CarriedLayout(file);
    const std::vector<records::NamedField> picked = PickedFields(layout, options.Fields);
    const std::uint64_t count = file.Records();
    std::uint64_t first = 0;
    std::uint64_t last = count;  // one past the last shown
    if (options.First) {
        // Last is included, so with 10 records "8-9" is shown and "8-10" is refused before
        // anything is written. As First <= Last, testing Last covers both, and the + 1 below
        // cannot overflow.
        if (*options.Last >= count) {
            const std::string which = options.First == options.Last
                                          ? "record " + std::to_string(*options.First) + " is"
                                          : "records " + std::to_string(*options.First) + "-" +
                                                std::to_string(*options.Last) + " reach";
            return Problem(which + " past the end of " + text::Shown(file.Path()) + ", which holds " +
                          std::to_string(count) + " whole records");
        }
        first = *options.First;
        last = *options.Last + 1;
    }

    int status = 0;
    static std::uint8_t image[records::StoredRecordSize];
    // One buffer for every record: it keeps its room from one to the next.
    std::string out;
    for (std::uint64_t i = first; i < last; ++i) {
        // Stops at the first record that cannot be read. Those before it are already written, and
        // the checks after the loop still run.
        if (!file.Read(i, image)) {
            status = Problem(file.Error());
            break;
        }
        out.clear();
        if (options.Json && !picked.empty()) {
            AppendJsonFields(out, layout, picked, image, i);
        } else if (options.Json) {
            AppendJsonRecord(out, layout, image, i);
        } else {
            // Compared with first, not with 0, so that "--record 3-4" does not begin with an empty
            // line.
            if (i != first) out += '\n';
            out += "# record " + std::to_string(i) + "\n";
            // The byte at which the record starts in the file, i times the stored size. An empty
            // value tells the printers to leave offsets out.
            const std::optional<std::uint64_t> at =
                options.Offsets ? std::optional<std::uint64_t>(i * records::StoredRecordSize) : std::nullopt;
            if (picked.empty()) {
                AppendTextRecord(out, layout, image, at);
            } else {
                AppendTextFields(out, picked, image, at);
            }
        }
        // The status is not set here: Flushed finds the remembered failure and answers 1.
        if (!WriteOutput(out)) break;
    }
    // Bytes after the last whole record are reported even when --record asked for earlier ones.
    // The records stay shown, but the status becomes that of a problem.
    if (file.PartialBytes() != 0) status = Problem(file.PartialNote("shown"));
    return Flushed(status);
}

// Passing First alone is enough, since ParseArguments has refused a --diff whose First and Last
// differ.
int Diff(const Options& options) {
    const int status = CompareFiles(options.Files[0], options.Files[1], options.Layout, options.First, options.Json);
    return Flushed(status);
}

}  // namespace

// StartOutput has to come first, because ParseArguments may already write help or version text and
// then ask whether a write failed.
void RunView(int argc, const char* const* argv) {
    StartOutput();
    const Options options = ParseArguments(argc, argv);
    platform::Halt(options.Diff ? Diff(options) : View(options));
}

}  // namespace view
