// make-players FILE COUNT [SEED]: writes a sample player file of COUNT
// records (0 to 32768) that both tools convert.
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "manual/command_line.h"
#include "manual/help_text.h"
#include "host/host.h"
#include "host/utf8_names.h"
#include "text/quoting.h"
#include "sample_players.h"

namespace {

const manual::Manual& Manual = manual::MakePlayersManual;
// One static buffer serves the whole run: main refills it for each index and writes its first
// StoredRecordSize bytes.
records::SourcePlayerRecord Record{};


// Callers rely on this not returning; ParseArguments goes on to use its operands straight after a
// failed check would have come here.
[[noreturn]] void UsageError(std::string_view problem) {
    manual::WriteUsageError(Manual, problem, &manual::ToStandardError);
    std::exit(manual::UsageStatus);
}

// Succeeds only if the digits run to the very end: "12x" stops at the x, while "", "+5" and " 5"
// give no number. A number too large for unsigned long is an error, not a wrapped value. On false
// the value may still have changed, as "12x" leaves 12.
bool ParseNumber(std::string_view text, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

struct Request {
    const char* File = nullptr;
    unsigned long Count = 0;
    unsigned long Seed = 1;
};

Request ParseArguments(int argc, char** argv) {
    Request request;
    std::string_view operands[3];
    std::size_t count = 0;
    manual::CommandLine line(Manual.Options, argc, argv);
    manual::Argument argument;
    while (line.Next(argument)) {
        if (argument.What == manual::Argument::Operand) {
            // Tested before storing, so a fourth operand ends the program instead of going past
            // operands[2].
            if (count == 3) UsageError(manual::Problem(argument).View());
            operands[count++] = argument.Value;
            if (count == 1) request.File = argument.Value.data();  // a whole argument, so null-terminated
            continue;
        }
        if (argument.What != manual::Argument::Known) UsageError(manual::Problem(argument).View());
        if (argument.Row->Id == manual::HelpOption) manual::WriteHelp(Manual, &manual::ToStandardOutput);
        if (argument.Row->Id == manual::VersionOption) manual::WriteVersion(Manual, PLYCONV_VERSION, &manual::ToStandardOutput);
        // Exits before the operand checks, so these options work without FILE and COUNT. The flush
        // makes a failed write to standard output show in the exit status.
        std::exit(std::fflush(stdout) == 0 ? manual::DoneStatus : manual::FailedStatus);
    }
    if (count < 2) UsageError("FILE and COUNT are needed");
    if (!ParseNumber(operands[1], request.Count) || request.Count > 32768) {
        UsageError("COUNT must be a number from 0 to 32768");
    }
    // Where unsigned long has 32 bits, ParseNumber itself refuses 4294967296; where it has 64, the
    // comparison does. Either way the cast to 32 bits in main loses nothing.
    if (count == 3 && (!ParseNumber(operands[2], request.Seed) || request.Seed > 0xFFFFFFFFul)) {
        UsageError("SEED must be a number from 0 to 4294967295");
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before parsing because the request keeps a pointer into an argument's text.
    platform::UseUtf8Arguments(argc, argv);
    const Request request = ParseArguments(argc, argv);
    std::FILE* file = platform::OpenUtf8File(request.File, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make-players: cannot create %s: %s\n", text::Shown(request.File).c_str(), std::strerror(errno));
        return manual::FailedStatus;
    }
    bool written = true;
    for (unsigned long i = 0; i < request.Count && written; ++i) {
        sample::FillSampleRecord(static_cast<std::uint32_t>(request.Seed), static_cast<std::int32_t>(i), Record);
        written = std::fwrite(&Record, records::StoredRecordSize, 1, file) == 1;
    }
    // Closing is tested first so that it happens even after a failed write. It also flushes
    // buffered records, so a full disk may show only here.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make-players: cannot write %s\n", text::Shown(request.File).c_str());
        return manual::FailedStatus;
    }
    return manual::DoneStatus;
}
