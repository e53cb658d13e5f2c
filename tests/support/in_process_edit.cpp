/*
 * Hands edit::RunEdit an argument vector shaped like the one main receives, and turns the
 * ProgramExit thrown at the program's end into a returned status.
 */
#include "in_process_edit.h"

#include "edit/edit_run.h"
#include "test_host.h"

namespace fault_runs {

int RunEditInProcess(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv{"plyedit"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    try {
        edit::RunEdit(static_cast<int>(argv.size() - 1), argv.data());
    } catch (const testing_support::ProgramExit& e) {
        return e.Status;
    }
}

}  // namespace fault_runs
