#include "dos/runtime.h"

#include <cstdlib>

#include "dos/output_streams.h"
#include "host/host.h"
#include "host/bounded_text.h"
#include "dos/delay_random.h"
#include "dos/dos_files.h"
#include "dos/dos_name.h"
#include "host/read_ahead.h"

namespace platform {

ExitProcedure ExitChainHead = nullptr;

namespace {

BoundedText<63> errorContext;
bool stopSignalsHeld = false;
StopAction stopAction = nullptr;
RangeCheckObserver rangeObserver = nullptr;
int runErrorNumber = 0;
int endingStatus = 0;


}  // namespace

void Halt(int status) {
    // A run whose advice was lost has not ended well, whatever it did.
    if (status == 0) status = LostAdvice();
    endingStatus = status;
    // No exit procedure runs beside a read made ahead.
    EndReadAheadThread();
    EndProgress();
    while (ExitChainHead != nullptr) {
        ExitProcedure next = ExitChainHead;
        ExitChainHead = nullptr;
        next();
    }
    // A stop signal held back ends the process here, as the signal's own
    // default would have, once the run has said how it ended.
    if (stopSignalsHeld) {
        stopSignalsHeld = false;
        stopAction = nullptr;
        Host().HoldStopSignals(false);
    }
    // The status an exit procedure decided, if one did.
    status = endingStatus;
    if (status == 0) status = LostAdvice();
    Host().ExitProcess(status);
    std::abort();  // a host whose ExitProcess returned
}

void RunError(int number, std::string_view place, std::string_view advice) {
    runErrorNumber = number;
    MessageText line;
    line.Append("Runtime error ").AppendNumber(number).Append(" at ").Append(place).Append(".\r\n");
    // When standard output is what failed, the line goes to standard error.
    if (OutputClosedAtStart() || !WriteAll(Stream::Output, line.View())) (void)WriteAll(Stream::Error, line.View());
    if (!advice.empty()) WriteAdviceLine(advice);
    Halt(number);
}

void HoldStopSignals(StopAction stop) {
    if (stop == nullptr) CheckStopSignal();
    stopAction = stop;
    if (stopSignalsHeld) return;
    stopSignalsHeld = true;
    Host().HoldStopSignals(true);
}

void ActOnStopSignal() {
    const int signal = NotedStopSignal.load(std::memory_order_relaxed);
    if (signal == 0 || stopAction == nullptr) return;
    // Once: what the action's end runs may not stop again.
    const StopAction stop = stopAction;
    stopAction = nullptr;
    stop(signal);
}

void SetErrorContext(std::string_view context) {
    errorContext.Clear();
    errorContext.Append(context);
}

std::string_view ErrorContext() { return errorContext.View(); }

void RangeError(std::string_view what, const RangeFailure& failure) {
    MessageText place;
    if (!errorContext.Empty()) place.Append(errorContext.View()).Append(", ");
    place.Append(what);
    if (rangeObserver != nullptr) {
        rangeObserver(place.View(), failure);
        return;
    }
    RunError(201, place.View());
}

void SetRangeCheckObserver(RangeCheckObserver observer) { rangeObserver = observer; }

int RunErrorNumber() { return runErrorNumber; }

int EndingStatus() { return endingStatus; }

void SetEndingStatus(int status) { endingStatus = status; }

void ResetRunTime() {
    EndReadAheadThread();
    ExitChainHead = nullptr;
    errorContext.Clear();
    rangeObserver = nullptr;
    stopSignalsHeld = false;
    stopAction = nullptr;
    NotedStopSignal.store(0);
    runErrorNumber = 0;
    endingStatus = 0;
    ForgetLostAdvice();
    SetProgramName("");
    SetOutputCapture(nullptr);
    FileOpenMode = OpenModeCompatibleReadWrite;
    ForgetDosNames();
    ResetRandom();
}

int CheckRange(int value, int lo, int hi, std::string_view field) {
    if (value < lo || value > hi) {
        MessageText what;
        what.Append(field).Append(" = ").AppendNumber(value).Append(" outside ").AppendNumber(lo).Append("..").AppendNumber(hi);
        RangeError(what.View(), {field, value, lo, hi});
        return lo;
    }
    return value;
}

int IndexOutOfRange(int index, int lo, int hi) {
    MessageText what;
    what.Append("index ").AppendNumber(index).Append(" outside ").AppendNumber(lo).Append("..").AppendNumber(hi);
    RangeError(what.View(), {{}, index, lo, hi});
    return lo;
}

}  // namespace platform
