#include "run/program.h"

#include "dos/console.h"
#include "dos/runtime.h"
#include "run/check_report.h"
#include "run/convert.h"
#include "run/dry_run.h"
#include "run/finish_swap.h"
#include "run/keep_original.h"
#include "run/options.h"
#include "run/player_directory.h"
#include "run/run_state.h"
#include "run/standing_record.h"
#include "run/stops.h"
#include "run/unfinished_edit.h"
#include "service/dos_service_vectors.h"
#include "service/hooks.h"

namespace run {

void RunProgram(const ConversionTool& tool, int argc, const char* const* argv) {
    ResetRunState(tool);
    Run.Tool = &tool;
    platform::SetProgramName(tool.Name);
    platform::InitStandardStreams();
    const RunOptions options = ReadCommandLine(tool.Name, argc, argv);
    Run.What = options.What;
    // First, so that the document takes every console line and its end runs last.
    if (options.Json) StartJsonReport(tool.Name);

    service::InitDosServiceVectors();
    service::InitFileService();
    AdviseAtTheEnd();
    // Until the swap, a stop signal ends the run at the next record, or at
    // once in a retry's wait, saying where.
    platform::HoldStopSignals(&StopBySignal);

    LockPlayerDirectory();
    // An unfinished edit first: its --undo is what brings the player file
    // back, whatever else stands in the way of a conversion.
    RefuseUnfinishedEdit();
    CheckPlayerFiles();
    JudgeStandingRecord(tool);
    if (options.What == Action::FinishSwap) FinishSwap(tool);
    SettleStandingRecord(tool, options.What == Action::Check);
    if (options.What == Action::Check) CheckRun(tool, options);
    if (options.KeepOriginal) RefuseExistingOriginal();
    Convert(tool, options);
}

}  // namespace run
