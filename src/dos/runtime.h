#pragma once
// The run time's ends of a program: the exit chain, the normal end (Halt) and
// the run-time error stop (RunError). Every end runs the exit chain once.
#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace platform {

using ExitProcedure = void (*)();

// Next exit procedure to run at program end (nullptr when none). The chain is
// run by taking the head, setting it to nullptr and calling it, while the head
// is not nullptr; each procedure puts back the one it displaced.
extern ExitProcedure ExitChainHead;

// Runs the exit chain and ends the process with the given status; a status
// of 0 becomes the code of an advice line standard error did not take
// (101 when it is full), if one was lost.
[[noreturn]] void Halt(int status);

// What the program does about a stop signal noted while they are held, at
// the next boundary where it may stop (CheckStopSignal): it gets the
// signal's number, says where the program stopped and ends it (Halt).
using StopAction = void (*)(int signal);

// Holds back the signals that stop a program (Ctrl-C, SIGTERM, a hang-up,
// SIGQUIT; Ctrl-Break) until the program ends. One that arrives meanwhile is
// noted and ends a wait at once; with a stop action, the program ends
// through it at the next boundary; without one (the swap) it goes on to its
// end. Either way, once the exit chain has run, the noted signal ends the
// process as its own default would have. Holding without an action first
// acts on a signal noted under the action before, while the run may still
// stop.
void HoldStopSignals(StopAction stop = nullptr);

// A boundary at which the program may stop: when a stop signal has been
// noted and a stop action is set, the action ends the program. Costs one
// flag test otherwise.
void ActOnStopSignal();
inline void CheckStopSignal() {
    if (NotedStopSignal.load(std::memory_order_relaxed) != 0) ActOnStopSignal();
}

// Writes "Runtime error N at PLACE.", then the advice (when not empty) as an
// advice line, and halts with status N.
[[noreturn]] void RunError(int number, std::string_view place, std::string_view advice = {});

// What failed a range check: the field named and its value, or (Field
// empty) a table index.
struct RangeFailure {
    std::string_view Field;
    int Value = 0;
    int Low = 0;
    int High = 0;
};

// Run-time error 201 for a failed range check; the place is the current
// error context (set by the caller, e.g. "record 3") followed by what.
// While an observer is set it gets the place instead, and RangeError returns.
void RangeError(std::string_view what, const RangeFailure& failure);

// Receives the place and the failure of each failed range check instead of
// a stop; a dry run uses it to list every bad field. nullptr puts the stop
// back.
using RangeCheckObserver = void (*)(std::string_view place, const RangeFailure& failure);
void SetRangeCheckObserver(RangeCheckObserver observer);

// The status the program is ending with, once Halt has been called; for
// exit procedures that explain an end.
[[nodiscard]] int EndingStatus();

// For an exit procedure that finds the end another than its status says:
// the status the process ends with instead.
void SetEndingStatus(int status);

// The number of the run-time error that is ending the program, 0 when it
// ends another way; for exit procedures that explain an end.
[[nodiscard]] int RunErrorNumber();

// Puts the run time back as a fresh program holds it: no exit procedure,
// error context, observer, held or noted signals, stop action, run-time
// error number or lost advice; no program name or output capture, no read
// made ahead; the start-up open mode, no DOS names remembered and the
// random generator unseeded. The interrupt vectors are the system's, not
// the program's: they stay as they are.
void ResetRunTime();

// Prefix for the place of a range error, e.g. "record 3". Kept in a fixed buffer.
void SetErrorContext(std::string_view context);
[[nodiscard]] std::string_view ErrorContext();

// Range-checked narrowing: value must lie in lo..hi, else run-time error 201
// naming the field (under an observer: reported, and lo is the answer).
[[nodiscard]] int CheckRange(int value, int lo, int hi, std::string_view field);

// The range check of every layout::Table access: run-time error 201 for an
// index outside lo..hi (under an observer: reported, and lo is the answer).
[[nodiscard]] int IndexOutOfRange(int index, int lo, int hi);

}  // namespace platform
