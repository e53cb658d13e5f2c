/*
 * Calls a tool's program inside the test process and turns the ProgramExit thrown at its end into
 * a status, optionally with a fault host installed around the call.
 */
#include "in_process_run.h"

#include "convert_a/tool_a.h"
#include "convert_b/tool_b.h"
#include "run/program.h"
#include "test_host.h"

namespace fault_runs {

int RunInProcess(tool_runs::Tool tool, const std::vector<const char*>& arguments) {
    std::vector<const char*> argv{tool_runs::ProgramName(tool)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Ends argv as main's does, but stays out of argc: one argument makes three entries and an
    // argc of 2.
    argv.push_back(nullptr);
    try {
        // The program starts from a fresh state, as its main starts it.
        run::RunProgram(tool == tool_runs::Tool::A ? convert_a::ToolA : convert_b::ToolB,
                        static_cast<int>(argv.size() - 1), argv.data());
    } catch (const testing_support::ProgramExit& e) {
        return e.Status;
    }
}

int RunUnder(testing_support::FaultHost& host, tool_runs::Tool tool, const std::vector<const char*>& arguments) {
    int status = -1;
    {
        testing_support::ScopedHost scoped(host);
        status = RunInProcess(tool, arguments);
    }
    // Comes after the inner block, so the previous host is back in place.
    host.CloseLeftOpen();
    return status;
}

}  // namespace fault_runs
