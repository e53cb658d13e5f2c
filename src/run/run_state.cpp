#include "run/run_state.h"

#include "recfile/record_access.h"
#include "run/check_report.h"
#include "service/hooks.h"

namespace run {

// Each read fills the first DiskRecordSize bytes of the source buffer.
static_assert(sizeof(records::SourcePlayerRecord) >= DiskRecordSize);

RunState Run;

void ResetRunState(const ConversionTool& tool) {
    platform::ResetRunTime();
    service::ResetFileServiceState();
    recfile::RetryCount = 0;
    recfile::RetryWaits = 0;
    recfile::FatalErrorAdvice = nullptr;
    Run = RunState{};
    ForgetJsonReport();
    tool.ClearTarget();
}

}  // namespace run
