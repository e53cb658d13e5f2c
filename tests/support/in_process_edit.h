#pragma once
// plyedit runs inside the test process, as its main runs it, under
// whatever host the test installed.
#include <vector>

namespace fault_runs {

// Runs plyedit with the arguments after its name and answers its exit
// status. A kill the host throws (testing_support::Killed) passes through.
int RunEditInProcess(const std::vector<const char*>& arguments);

}  // namespace fault_runs
