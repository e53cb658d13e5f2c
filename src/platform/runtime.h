#pragma once
// The run time's ends of a program: the exit chain, the normal end (Halt) and
// the run-time error stop (RunError). Every end runs the exit chain once.
#include <cstdint>
#include <string_view>

namespace platform {

using ExitProcedure = void (*)();

// Next exit procedure to run at program end (nullptr when none). The chain is
// run by taking the head, setting it to nullptr and calling it, while the head
// is not nullptr; each procedure puts back the one it displaced.
extern ExitProcedure ExitChainHead;

// Runs the exit chain and ends the process with the given status.
[[noreturn]] void Halt(int status);

// Holds back the signals that stop a program (Ctrl-C, SIGTERM, a hang-up,
// SIGQUIT) until the program ends; the programs it starts inherit the hold.
// One that arrived meanwhile then ends the process, after the exit chain.
void HoldStopSignals();

// Writes "Runtime error N at PLACE." and halts with status N.
[[noreturn]] void RunError(int number, std::string_view place);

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

// The number of the run-time error that is ending the program, 0 when it
// ends another way; for exit procedures that explain an end.
[[nodiscard]] int RunErrorNumber();

// Puts the run time back as a fresh program finds it: no exit procedure,
// error context, observer, held signals or run-time error number.
void ResetRunTime();

// Prefix for the place of a range error, e.g. "record 3". Kept in a fixed buffer.
void SetErrorContext(std::string_view context);
[[nodiscard]] std::string_view ErrorContext();

// Range-checked narrowing: value must lie in lo..hi, else run-time error 201
// naming the field (under an observer: reported, and lo is the answer).
[[nodiscard]] int CheckRange(int value, int lo, int hi, std::string_view field);

}  // namespace platform
