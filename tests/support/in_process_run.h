#pragma once
// Both tools run inside the test process, as their main functions run them,
// under whatever host the test installed.
#include <vector>

#include "fault_host.h"
#include "tool_runs.h"

namespace fault_runs {

// Runs the tool with the arguments after its name and answers its exit
// status. Each call starts from the state a fresh program has, apart from
// the host and what the host holds.
int RunInProcess(tool_runs::Tool tool, const std::vector<const char*>& arguments = {});

// The same under the fault host, installed for the run only; the files the
// run left open are closed after it, as the end of a process closes them.
int RunUnder(testing_support::FaultHost& host, tool_runs::Tool tool, const std::vector<const char*>& arguments = {});

}  // namespace fault_runs
