#include "run/check_report.h"

#include <string>
#include <vector>

#include "dos/console.h"

namespace run {

namespace {

bool On = false;
// A write of the document failed: the run is ending with its run-time error.
bool Lost = false;
platform::ExitProcedure SavedExit = nullptr;
// The next piece of the document, and the writer that keeps its place in it
// from the head to the end.
std::string Piece;
text::JsonWriter Document(Piece);
// The console lines collected and the part of a line not yet ended; the
// report's "label: text" lines among them, each a JSON object.
std::vector<std::string> Lines;
std::vector<std::string> Checks;
std::string Pending;

void Collect(std::string_view text);

// Writes the piece past the capture, into the document itself. A write that
// fails ends the run as a console line that cannot be written does (101 on
// a full standard output, 6 on a closed one), with nothing more of the
// document.
void Emit() {
    platform::SetOutputCapture(nullptr);
    const platform::IoResultCode code = Lost ? platform::IoOk : platform::WriteOutput(Piece);
    Piece.clear();
    if (code != platform::IoOk) {
        Lost = true;
        platform::RunError(code, "standard output");
    }
    platform::SetOutputCapture(&Collect);
}

void Collect(std::string_view text) {
    Pending += text;
    // Lines end in LF, or CR LF (the DOS originals' lines, and every line on Windows).
    for (std::size_t end = Pending.find('\n'); end != std::string::npos; end = Pending.find('\n')) {
        std::string line = Pending.substr(0, end);
        Pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(std::move(line));
    }
}

void EndDocument() {
    platform::ExitChainHead = SavedExit;
    platform::SetOutputCapture(nullptr);
    if (!Pending.empty()) Collect("\n");
    On = false;
    Document.End().Key("checks").BeginArray();
    for (const std::string& check : Checks) Document.Json(check);
    Document.End().Key("lines").BeginArray();
    for (const std::string& line : Lines) Document.String(line);
    Document.End().Key("status").Number(platform::EndingStatus()).End();
    Piece += '\n';
    Emit();
    platform::SetOutputCapture(nullptr);
}

}  // namespace

void ForgetJsonReport() {
    On = false;
    Lost = false;
    SavedExit = nullptr;
    Lines.clear();
    Checks.clear();
    Pending.clear();
    Piece.clear();
}

void StartJsonReport(std::string_view tool) {
    ForgetJsonReport();
    On = true;
    Document = text::JsonWriter(Piece);
    Document.BeginObject().Key("format").Number(JsonReportFormat).Key("tool").String(tool);
    Document.Key("version").String(PLYCONV_VERSION).Key("findings").BeginArray();
    SavedExit = platform::ExitChainHead;
    platform::ExitChainHead = &EndDocument;
    Emit();
}

bool JsonReportOn() { return On; }

void ReportCheck(std::string_view label, std::string_view says, bool ok,
                 std::initializer_list<text::JsonMember> figures, std::string_view path) {
    std::string check;
    text::JsonWriter json(check);
    json.BeginObject().Key("check").String(label).Key("ok").Bool(ok).Key("says").String(says).Members(figures);
    if (!path.empty()) json.Name("path", path);
    json.End();
    Checks.push_back(std::move(check));
}

void ReportFinding(std::int32_t record, const platform::RangeFailure& failure, std::int64_t offset,
                   std::string_view mend) {
    Document.BeginObject().Key("record").Number(record).Key("field").String(failure.Field);
    Document.Key("value").Number(failure.Value).Key("range").BeginArray().Number(failure.Low).Number(failure.High).End();
    Document.Key("offset").Number(offset).Key("mend").String(mend).End();
    Emit();
}

}  // namespace run
