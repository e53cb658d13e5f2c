/*
 * Compares two record files field by field, OLD in the source layout and NEW in a converted one.
 * CompareFiles checks that both files fit together, settles the layout of NEW and has MatchFields
 * pair the fields by name. Without a record number it then passes every record to Note, which
 * collects counts and a few examples in each Match, and TextLine or WriteJsonField reports them.
 * With a number it reads that record alone, and RecordText or WriteRecordJson prints its
 * differences straight from the two images. The report goes out in one piece, after all reading
 * has succeeded.
 */
#include "view/record_diff.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "text/quoting.h"
#include "records/layout_signature.h"
#include "view/field_printers.h"
#include "view/record_file.h"
#include "view/view_output.h"

namespace view {

namespace {

using records::FieldForm;
using records::NamedField;
using records::RecordImage;

// How many changed records a field names, and how many pairs of a code or
// values of a new field it tells apart.
constexpr std::size_t Examples = 3;
constexpr std::size_t MapPairs = 32;
// Bytes shown of a long byte area in the text form.
constexpr std::size_t ShownBytes = 16;

// A value as both output forms write it.
struct Shown {
    // Cut short for a byte area longer than ShownBytes; Json holds the whole value.
    std::string Text;
    std::string Json;
};

// The raw form two values are compared in: a text's significant
// characters, a number's value, the bytes of a byte field.
std::string_view Raw(RecordImage image, const NamedField& field) {
    // The result is a view; Note copies it into a string before keeping it, because the next
    // record is read over the same image.
    if (field.Form == FieldForm::Text) return records::TextChars(image, field);
    const auto bytes = records::FieldBytes(image, field);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsBytes(const NamedField& field) { return field.Form == FieldForm::ByteTable || field.Form == FieldForm::Area; }

Shown Show(RecordImage image, const NamedField& field) {
    Shown shown;
    // An area of 40 bytes shows its first 16 as hex, then "... (40 bytes)".
    if (IsBytes(field) && field.Size > ShownBytes) {
        AppendHex(shown.Text, records::FieldBytes(image, field).first(ShownBytes));
        shown.Text += " ... (" + std::to_string(field.Size) + " bytes)";
    } else {
        AppendValue(shown.Text, image, field);
    }
    text::JsonWriter json(shown.Json);
    WriteJsonValue(json, image, field);
    return shown;
}

// Two values differ; bytes of areas of different sizes are compared as far as both reach.
bool Differ(RecordImage oldImage, const NamedField& oldField, RecordImage newImage, const NamedField& newField) {
    std::string_view a = Raw(oldImage, oldField);
    std::string_view b = Raw(newImage, newField);
    if (IsBytes(oldField) && IsBytes(newField)) {
        // With 5 bytes in OLD and 8 in NEW only the first 5 count; SizesNote tells the reader so.
        const std::size_t common = std::min(a.size(), b.size());
        a = a.substr(0, common);
        b = b.substr(0, common);
    }
    // Compared as numbers, so equal values stored in fields of different sizes don't count as a
    // change.
    if (oldField.Form == FieldForm::Unsigned && newField.Form == FieldForm::Unsigned) {
        return records::UnsignedValue(oldImage, oldField) != records::UnsignedValue(newImage, newField);
    }
    // Codes and pairs of unlike forms end up here too: both length and bytes must agree.
    return a != b;
}

struct Example {
    std::uint64_t Record;
    Shown Old, New;
};

// Note adds a pair only for a record in which the field differs, so unchanged codes are not in the
// map.
struct Pair {
    int Old, New;
    std::uint64_t Records;
};

// Raw is the copy that later records are compared with; Seen is rendered once, when the value
// first turns up.
struct Value {
    std::string Raw;
    Shown Seen;
    std::uint64_t Records;
};

// One field of OLD, NEW or both, and what the records showed of it.
struct Match {
    // At least one of the two is set. They point into the layouts' field lists, which must outlive
    // the match.
    const NamedField* Old = nullptr;
    const NamedField* New = nullptr;
    std::uint64_t Changed = 0;
    std::vector<Example> Changes;  // the first few
    std::vector<Pair> Map;         // codes: each pair of values seen
    bool MapFull = false;          // more pairs than MapPairs
    std::vector<Value> Values;     // a new field: each value seen
    std::uint64_t OtherValues = 0; // records holding a value past the first few

    // Follows both pointers, so it may be called only on a field that both layouts have.
    [[nodiscard]] bool IsCode() const { return Old->Form == FieldForm::Code && New->Form == FieldForm::Code; }
};

// Built by appending: GCC 12 warns of an overlap (-Wrestrict) that is not
// there in "text" + std::string when optimising.
std::string Key(const NamedField& field) {
    // A field in a table entry goes by entry number and tail, without the table's name: Entry 2
    // with the tail "Code471" gives "[2].Code471". Tables named differently in the two layouts can
    // so be matched entry by entry.
    if (field.Entry == 0) return field.Name;
    std::string key(1, '[');
    key += std::to_string(field.Entry);
    key += "].";
    key += field.Tail;
    return key;
}

// The fields of both layouts, matched by name: OLD's order, then the fields only NEW has.
std::vector<Match> MatchFields(records::Layout newLayout) {
    const auto oldFields = records::LayoutFields(records::Layout::Source);
    const auto newFields = records::LayoutFields(newLayout);
    std::vector<Match> matches;
    // Each NEW field is taken at most once: where a key occurs twice, the first OLD field gets the
    // first NEW one and the second gets the next.
    std::vector<bool> used(newFields.size(), false);
    for (const NamedField& old : oldFields) {
        Match match;
        match.Old = &old;
        const std::string key = Key(old);
        for (std::size_t i = 0; i < newFields.size(); ++i) {
            if (!used[i] && Key(newFields[i]) == key) {
                match.New = &newFields[i];
                used[i] = true;
                break;
            }
        }
        matches.push_back(std::move(match));
    }
    for (std::size_t i = 0; i < newFields.size(); ++i) {
        if (used[i]) continue;
        Match match;
        match.New = &newFields[i];
        matches.push_back(std::move(match));
    }
    return matches;
}

// Called once per match and record, since a repeated call would add to the counts again.
void Note(Match& match, std::uint64_t record, RecordImage oldImage, RecordImage newImage) {
    if (match.Old != nullptr && match.New != nullptr) {
        if (!Differ(oldImage, *match.Old, newImage, *match.New)) return;
        ++match.Changed;
        if (match.Changes.size() < Examples) {
            match.Changes.push_back({record, Show(oldImage, *match.Old), Show(newImage, *match.New)});
        }
        if (!match.IsCode()) return;
        const int from = records::CodeValue(oldImage, *match.Old);
        const int to = records::CodeValue(newImage, *match.New);
        // A known pair is still counted when the map is full; only new pairs past the 32nd are
        // left out, and they set MapFull.
        for (Pair& pair : match.Map) {
            if (pair.Old == from && pair.New == to) {
                ++pair.Records;
                return;
            }
        }
        if (match.Map.size() < MapPairs) {
            match.Map.push_back({from, to, 1});
        } else {
            match.MapFull = true;
        }
        return;
    }
    if (match.New == nullptr) return;
    const std::string_view raw = Raw(newImage, *match.New);
    for (Value& value : match.Values) {
        if (value.Raw == raw) {
            ++value.Records;
            return;
        }
    }
    if (match.Values.size() < Examples) {
        match.Values.push_back({std::string(raw), Show(newImage, *match.New), 1});
    } else {
        // Counts records, not values: 5, 6, 7, 8, 8 keeps three values and ends with 2 here.
        ++match.OtherValues;
    }
}

std::string Records(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

std::string NameOf(const Match& match) {
    const NamedField& field = match.Old != nullptr ? *match.Old : *match.New;
    std::string name = field.Name;
    // Names differ where Key matched two entries of differently named tables.
    if (match.Old != nullptr && match.New != nullptr && match.Old->Name != match.New->Name) {
        name += " (in NEW " + match.New->Name + ")";
    }
    return name;
}

std::string SizesNote(const Match& match) {
    // Needs both sides. Sizes of 5 and 8 give " (OLD 5 bytes, NEW 8; the first 5 compared)";
    // fields other than byte fields add nothing.
    if (match.Old->Size == match.New->Size || !IsBytes(*match.Old) || !IsBytes(*match.New)) return "";
    return " (OLD " + std::to_string(match.Old->Size) + " bytes, NEW " + std::to_string(match.New->Size) +
           "; the first " + std::to_string(std::min(match.Old->Size, match.New->Size)) + " compared)";
}

// The one-sided cases return first, because SizesNote and IsCode use both Old and New. records is
// the number of records compared.
std::string TextLine(const Match& match, std::uint64_t records) {
    std::string line = NameOf(match) + ": ";
    if (match.New == nullptr) return line + "only in OLD (dropped)";
    if (match.Old == nullptr) {
        line += "only in NEW, holding ";
        for (std::size_t i = 0; i < match.Values.size(); ++i) {
            if (i != 0) line += ", ";
            line += match.Values[i].Seen.Text;
            // The count equals the total only when every record held this value.
            line += match.Values[i].Records == records ? " in all " + Records(records)
                                                       : " in " + Records(match.Values[i].Records);
        }
        if (match.OtherValues != 0) line += ", other values in " + Records(match.OtherValues);
        return line;
    }
    if (match.Changed == 0) return line + "same in all " + Records(records) + SizesNote(match);
    line += "changed in " + Records(match.Changed) + SizesNote(match);
    if (match.IsCode()) {
        line += ", map as used:";
        for (std::size_t i = 0; i < match.Map.size(); ++i) {
            line += i == 0 ? " " : ", ";
            line += std::to_string(match.Map[i].Old) + " -> " + std::to_string(match.Map[i].New) + " (" +
                    Records(match.Map[i].Records) + ")";
        }
        if (match.MapFull) line += ", and other pairs";
        return line;
    }
    line += ":";
    for (std::size_t i = 0; i < match.Changes.size(); ++i) {
        const Example& e = match.Changes[i];
        line += (i == 0 ? " record " : "; record ") + std::to_string(e.Record) + " " + e.Old.Text + " -> " + e.New.Text;
    }
    if (match.Changed > match.Changes.size()) line += "; ...";
    return line;
}

// The start of a field's JSON object, up to its status: the field's name,
// and its new name where the layouts name it differently.
void WriteJsonFieldStart(text::JsonWriter& json, const Match& match) {
    json.BeginObject().Key("field").String(match.Old != nullptr ? match.Old->Name : match.New->Name);
    if (match.Old != nullptr && match.New != nullptr && match.Old->Name != match.New->Name) {
        json.Key("new_field").String(match.New->Name);
    }
    // Ends on the key alone: the caller must write the status value next and close the object.
    json.Key("status");
}

void WriteJsonField(text::JsonWriter& json, const Match& match) {
    WriteJsonFieldStart(json, match);
    if (match.New == nullptr) {
        json.String("only_old").End();
        return;
    }
    if (match.Old == nullptr) {
        json.String("only_new").Key("values").BeginArray();
        for (const Value& value : match.Values) {
            // Seen.Json is finished JSON, so it is put in as it stands and not quoted again as a
            // string.
            json.BeginObject().Key("value").Json(value.Seen.Json).Key("records").Number(value.Records).End();
        }
        json.End().Key("other_values").Number(match.OtherValues).End();
        return;
    }
    json.String(match.Changed == 0 ? "same" : "changed").Key("changed").Number(match.Changed);
    json.Key("examples").BeginArray();
    for (const Example& e : match.Changes) {
        json.BeginObject().Key("record").Number(e.Record).Key("old").Json(e.Old.Json).Key("new").Json(e.New.Json).End();
    }
    json.End();
    if (match.IsCode()) {
        // The pairs by old value, then new (the text form keeps the order they were seen in).
        std::vector<Pair> map = match.Map;
        // Sorts a copy, as match is const: 1 -> 5, 3 -> 1, 1 -> 2 comes out as 1 -> 2, 1 -> 5, 3
        // -> 1.
        std::sort(map.begin(), map.end(),
                  [](const Pair& a, const Pair& b) { return a.Old != b.Old ? a.Old < b.Old : a.New < b.New; });
        json.Key("map").BeginArray();
        for (const Pair& pair : map) {
            json.BeginObject().Key("old").Number(pair.Old).Key("new").Number(pair.New);
            json.Key("records").Number(pair.Records).End();
        }
        json.End().Key("map_complete").Bool(!match.MapFull);
    }
    json.End();
}

// One record's differences: each field whose value differs, each dropped
// field and each new field, with their values.
std::string RecordText(const Match& match, RecordImage oldImage, RecordImage newImage) {
    if (match.Old != nullptr && match.New != nullptr) {
        // An empty string for equal values, so the field leaves no line in the report.
        if (!Differ(oldImage, *match.Old, newImage, *match.New)) return "";
        return NameOf(match) + ": " + Show(oldImage, *match.Old).Text + " -> " + Show(newImage, *match.New).Text +
               "\n";
    }
    if (match.New == nullptr) return NameOf(match) + ": only in OLD, " + Show(oldImage, *match.Old).Text + "\n";
    return NameOf(match) + ": only in NEW, " + Show(newImage, *match.New).Text + "\n";
}

void WriteRecordJson(text::JsonWriter& json, const Match& match, RecordImage oldImage, RecordImage newImage) {
    // Equal values return before the object is opened, which keeps the array free of empty
    // entries.
    if (match.Old != nullptr && match.New != nullptr && !Differ(oldImage, *match.Old, newImage, *match.New)) return;
    WriteJsonFieldStart(json, match);
    json.String(match.Old == nullptr ? "only_new" : match.New == nullptr ? "only_old" : "changed");
    if (match.Old != nullptr) WriteJsonValue(json.Key("old"), oldImage, *match.Old);
    if (match.New != nullptr) WriteJsonValue(json.Key("new"), newImage, *match.New);
    json.End();
}

void WriteJsonFile(text::JsonWriter& json, const RecordFile& file, records::Layout layout) {
    json.BeginObject().Name("file", file.Path()).Key("layout").String(records::LayoutKey(layout));
    json.Key("records").Number(file.Records()).End();
}

std::string TextFile(const char* which, const RecordFile& file, records::Layout layout) {
    // The path goes through Shown because it may hold control characters.
    return std::string(which) + " " + text::Shown(file.Path()) + ": " + std::string(records::LayoutTitle(layout)) + ", " +
           Records(file.Records()) + "\n";
}

// The converted layout the file's records show by their signatures.
std::optional<records::Layout> CarriedLayout(RecordFile& file) {
    records::LayoutEvidence evidence;
    // An empty result stands for a failed NoteLayout as well as for evidence of neither A nor B.
    if (!NoteLayout(file, evidence)) return std::nullopt;
    switch (evidence.Layout()) {
    case 'A':
        return records::Layout::A;
    case 'B':
        return records::Layout::B;
    default:
        return std::nullopt;
    }
}

}  // namespace

// Returns 0 once the report is written, 1 when writing fails, and what Problem gives for
// everything else. Equal files and differing files both give 0.
int CompareFiles(const std::string& oldPath, const std::string& newPath, std::optional<records::Layout> layout,
                 std::optional<std::uint64_t> record, bool json) {
    RecordFile oldFile;
    RecordFile newFile;
    if (!oldFile.Open(oldPath)) return Problem(oldFile.Error());
    if (!newFile.Open(newPath)) return Problem(newFile.Error());
    for (const RecordFile* file : {&oldFile, &newFile}) {
        // A tail shorter than a record can't be paired, so the comparison is refused.
        if (file->PartialBytes() != 0) return Problem(file->PartialNote("compared"));
    }
    const std::uint64_t count = oldFile.Records();
    // Records are paired by number alone, so the counts have to be equal before the comparison
    // starts.
    if (newFile.Records() != count) {
        return Problem(text::Shown(newPath) + " holds " + Records(newFile.Records()) + " and " +
                       text::Shown(oldPath) + " " + Records(count) +
                       ": a conversion keeps every record");
    }
    // A layout named by the caller is used as it is, without looking at signatures.
    if (!layout) {
        layout = CarriedLayout(newFile);
        if (!layout) {
            // OLD converted and NEW not: the two were given the wrong way round.
            const std::optional<records::Layout> oldLayout = CarriedLayout(oldFile);
            if (oldLayout) {
                return Problem("the files look swapped: " + text::Shown(oldPath) + " is in " +
                               std::string(records::LayoutTitle(*oldLayout)) + " and " + text::Shown(newPath) +
                               " is not; try plyview --diff " + text::Shown(newPath) + " " + text::Shown(oldPath));
            }
            return Problem(text::Shown(newPath) + " does not carry the signature of layout A or B in every record; "
                                     "name its layout with --layout a or --layout b");
        }
    }
    // With 10 records, 0 to 9 are valid. Passing this check also means the loop below reads one
    // record, so the images are filled for the report.
    if (record && *record >= count) {
        return Problem("record " + std::to_string(*record) + " is past the end of " + text::Shown(oldPath) +
                       ", which holds " +
                       Records(count));
    }

    std::vector<Match> matches = MatchFields(*layout);
    // Static, so the images take no stack; each round of the loop reads over them.
    static std::uint8_t oldImage[records::StoredRecordSize];
    static std::uint8_t newImage[records::StoredRecordSize];
    const std::uint64_t first = record.value_or(0);
    // Record 4 gives the range 4 to 5, end excluded: a single round.
    const std::uint64_t last = record ? *record + 1 : count;
    for (std::uint64_t n = first; n < last; ++n) {
        if (!oldFile.Read(n, oldImage)) return Problem(oldFile.Error());
        if (!newFile.Read(n, newImage)) return Problem(newFile.Error());
        // One record needs no statistics: both images stay as read and are printed below.
        if (record) break;
        for (Match& match : matches) Note(match, n, oldImage, newImage);
    }

    std::string report;
    if (json) {
        text::JsonWriter document(report);
        document.BeginObject();
        WriteJsonHead(document);
        WriteJsonFile(document.Key("old"), oldFile, records::Layout::Source);
        WriteJsonFile(document.Key("new"), newFile, *layout);
        if (record) document.Key("record").Number(*record);
        document.Key(record ? "differences" : "fields").BeginArray();
        for (const Match& match : matches) {
            if (record) {
                WriteRecordJson(document, match, oldImage, newImage);
            } else {
                WriteJsonField(document, match);
            }
        }
        document.End().End();
        report += '\n';
        return WriteOutput(report) ? 0 : 1;
    }
    report = TextFile("OLD", oldFile, records::Layout::Source) + TextFile("NEW", newFile, *layout);
    if (record) report += "record " + std::to_string(*record) + ":\n";
    for (const Match& match : matches) {
        // RecordText brings its own newline because it may be empty; TextLine returns its line
        // without one.
        report += record ? RecordText(match, oldImage, newImage) : TextLine(match, count) + "\n";
    }
    return WriteOutput(report) ? 0 : 1;
}

}  // namespace view
