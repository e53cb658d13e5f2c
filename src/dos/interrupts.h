#pragma once
// The emulated interrupt vector table. On this host a handler is a function
// that receives the register block; vector 0x24 is the critical-error vector
// that the file services call on a device error.
#include <cstdint>

#include "dos/dos_registers.h"

namespace platform {

using InterruptHandler = void (*)(DosRegisters& registers);

inline constexpr std::uint8_t CriticalErrorVector = 0x24;

// Actions a critical-error handler returns in AL. The file services act on
// two: retry asks for the call again, and any other answer fails it.
inline constexpr std::uint8_t CriticalRetry = 1;
inline constexpr std::uint8_t CriticalFail = 3;

[[nodiscard]] InterruptHandler GetInterruptHandler(std::uint8_t vector);
void SetInterruptHandler(std::uint8_t vector, InterruptHandler handler);

// The platform's own critical-error handler: makes the failing call fail.
void PlatformCriticalErrorHandler(DosRegisters& registers);

// Exchanges the vectors in place with those found at program start, so a
// child process runs with the system's handlers; a second call takes the
// program's own again.
void SwapVectors();

// Calls vector 0x24 for a device error with the DOS critical-error code in
// the low byte of DI, and returns the action the handler left in AL.
[[nodiscard]] std::uint8_t RaiseCriticalError(std::uint8_t code);

}  // namespace platform
