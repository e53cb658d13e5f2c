/*
 * Clears the state that both conversions keep in globals, builds an argv from the tool's name and
 * the arguments, and turns the ProgramExit exception that ends a run into a return value. Runs
 * share one set of disk images and run state, so two must not overlap.
 */
#include "in_process_run.h"

#include <cstring>

#include "convert_a/disk_image_a.h"
#include "convert_b/disk_image_b.h"
#include "recfile/record_access.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "run/conversion_run.h"
#include "test_host.h"

namespace fault_runs {

namespace {

// What each tool's main holds: its disk image and its conversion.
records::DiskRecordA DiskRecordA{};
records::PlayerRecordB RecordB{};

run::DiskImage ConvertA(const records::SourcePlayerRecord& source, std::int16_t index) {
    return convert_a::ConvertToDiskImage(source, DiskRecordA, index);
}
run::DiskImage ConvertB(const records::SourcePlayerRecord& source, std::int16_t index) {
    return convert_b::ConvertToDiskImage(source, RecordB, index);
}

const run::ConversionTool ToolA{"plyconva", &ConvertA};
const run::ConversionTool ToolB{"plyconvb", &ConvertB};

}  // namespace

int RunInProcess(tool_runs::Tool tool, const std::vector<const char*>& arguments) {
    run::ResetRunState();
    recfile::RetryCount = 0;
    recfile::LastFatalCode = 0;
    // A field the conversion leaves unset would otherwise still hold the previous run's bytes.
    std::memset(&DiskRecordA, 0, sizeof DiskRecordA);
    std::memset(&RecordB, 0, sizeof RecordB);
    std::vector<const char*> argv{tool_runs::ProgramName(tool)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The closing null is left out of argc: with no arguments argv holds two entries and argc is
    // 1.
    argv.push_back(nullptr);
    try {
        run::RunProgram(tool == tool_runs::Tool::A ? ToolA : ToolB, static_cast<int>(argv.size() - 1), argv.data());
    } catch (const testing_support::ProgramExit& e) {
        return e.Status;
    }
}

}  // namespace fault_runs
