#include "in_process_run.h"

#include "convert_a/tool_a.h"
#include "convert_b/tool_b.h"
#include "recfile/record_access.h"
#include "run/conversion_run.h"
#include "test_host.h"

namespace fault_runs {

int RunInProcess(tool_runs::Tool tool, const std::vector<const char*>& arguments) {
    const run::ConversionTool& program = tool == tool_runs::Tool::A ? convert_a::ToolA : convert_b::ToolB;
    run::ResetRunState();
    recfile::RetryCount = 0;
    recfile::LastFatalCode = 0;
    program.ClearTarget();
    std::vector<const char*> argv{tool_runs::ProgramName(tool)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    try {
        run::RunProgram(program, static_cast<int>(argv.size() - 1), argv.data());
    } catch (const testing_support::ProgramExit& e) {
        return e.Status;
    }
}

}  // namespace fault_runs
