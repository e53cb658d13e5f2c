#include "run/check_report.h"

#include <string>

#include "platform/console.h"
#include "quoting/quoting.h"

namespace run {

namespace {

bool On = false;
bool AnyFinding = false;
// A write of the document failed: the run is ending with its run-time error.
bool Lost = false;
platform::ExitProcedure SavedExit = nullptr;
// The console lines collected, the part of a line not yet ended, and the
// report's "label: text" lines among them, each as JSON array members.
std::string Lines;
std::string Checks;
std::string Pending;

void Collect(std::string_view text);

// Writes past the capture, into the document itself. A write that fails
// ends the run as a console line that cannot be written does (101 on a full
// standard output, 6 on a closed one), with nothing more of the document.
void Emit(std::string_view text) {
    platform::SetOutputCapture(nullptr);
    const platform::IoResultCode code = Lost ? platform::IoOk : platform::WriteOutput(text);
    if (code != platform::IoOk) {
        Lost = true;
        platform::RunError(code, "standard output");
    }
    platform::SetOutputCapture(&Collect);
}

void Member(std::string& array, std::string_view json) {
    if (!array.empty()) array += ',';
    array += json;
}

void Collect(std::string_view text) {
    Pending += text;
    // Lines end in LF, or CR LF (the DOS originals' lines, and every line on Windows).
    for (std::size_t end = Pending.find('\n'); end != std::string::npos; end = Pending.find('\n')) {
        std::string line = Pending.substr(0, end);
        Pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string json;
        quoting::AppendJsonString(json, line);
        Member(Lines, json);
    }
}

void EndDocument() {
    platform::ExitChainHead = SavedExit;
    platform::SetOutputCapture(nullptr);
    if (!Pending.empty()) Collect("\n");
    On = false;
    Emit("],\"checks\":[" + Checks + "],\"lines\":[" + Lines + "],\"status\":" +
         std::to_string(platform::EndingStatus()) + "}\n");
    platform::SetOutputCapture(nullptr);
}

}  // namespace

void StartJsonReport(std::string_view tool) {
    On = true;
    AnyFinding = false;
    Lost = false;
    Lines.clear();
    Checks.clear();
    Pending.clear();
    std::string head = "{\"format\":";
    head += std::to_string(JsonReportFormat);
    head += ",\"tool\":";
    quoting::AppendJsonString(head, tool);
    head += ",\"version\":";
    quoting::AppendJsonString(head, PLYCONV_VERSION);
    head += ",\"findings\":[";
    SavedExit = platform::ExitChainHead;
    platform::ExitChainHead = &EndDocument;
    Emit(head);
}

bool JsonReportOn() { return On; }

void ReportCheck(std::string_view label, std::string_view says, bool ok, const nlohmann::ordered_json& figures,
                 std::string_view path) {
    std::string check = "{\"check\":";
    quoting::AppendJsonString(check, label);
    check += ok ? ",\"ok\":true,\"says\":" : ",\"ok\":false,\"says\":";
    quoting::AppendJsonString(check, says);
    // The figures are numbers, booleans and nulls: their members as they are.
    const std::string members = figures.empty() ? std::string() : figures.dump();
    if (members.size() > 2) {
        check += ',';
        check.append(members, 1, members.size() - 2);
    }
    if (!path.empty()) {
        check += ',';
        quoting::AppendJsonName(check, "path", path);
    }
    check += '}';
    Member(Checks, check);
}

void ReportFinding(std::int32_t record, const platform::RangeFailure& failure, std::int64_t offset,
                   std::string_view mend) {
    std::string json = AnyFinding ? "," : "";
    AnyFinding = true;
    json += "{\"record\":" + std::to_string(record) + ",\"field\":";
    quoting::AppendJsonString(json, failure.Field);
    json += ",\"value\":" + std::to_string(failure.Value) + ",\"range\":[" + std::to_string(failure.Low) + "," +
            std::to_string(failure.High) + "],\"offset\":" + std::to_string(offset) + ",\"mend\":";
    quoting::AppendJsonString(json, mend);
    json += '}';
    Emit(json);
}

}  // namespace run
