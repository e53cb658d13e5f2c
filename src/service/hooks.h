#pragma once
// The file-service layer's start-up and shutdown hooks: the busy wait
// calibrated against the DOS clock, the critical-error handler that notes a
// drive that is not ready, and the exit procedure that takes both down.
#include <cstdint>

#include "dos/runtime.h"
#include "service/dos_service_vectors.h"

namespace service {

inline constexpr std::int32_t MillisecondsPerDay = 86'400'000;
// Longer requests wait this long.
inline constexpr std::int32_t LongestWait = 3'600'000;
// Requests up to this long are counted, longer ones watch the clock.
inline constexpr std::int32_t LongestCountedWait = 1000;
// The span the calibration counts clock polls over.
inline constexpr std::int32_t CalibrationWindow = 80;
// Divisor that turns ms x CalibratedLoops into the polls of a counted wait.
inline constexpr std::int32_t CountedWaitDivisor = 110;

// Clock polls that fitted into the calibration window; -1 until calibrated.
extern std::int32_t CalibratedLoops;

// The handler at vector 0x24 when CriticalErrorHandler was installed; it
// decides every critical error.
extern InterruptHandler PreviousCriticalHandler;

// The head of the exit chain when InitFileService ran.
extern platform::ExitProcedure PreviousExitProcedure;

// Start-up step, after InitDosServiceVectors: calibrates the wait, installs
// CriticalErrorHandler and puts FileServiceExit at the head of the exit chain.
void InitFileService();

// The DOS time of day in milliseconds since midnight (0..86,399,990), read
// through DosServiceVectors.CallDos.
[[nodiscard]] std::int32_t ClockMilliseconds();

// Whether the clock reading now lies past the deadline of a wait that started
// at start; a deadline at or past midnight is reached only once the clock
// has wrapped below start.
[[nodiscard]] bool DeadlinePassed(std::int32_t now, std::int32_t start, std::int32_t deadline);

// Busy-waits ms milliseconds (at most LongestWait); nothing for ms <= 0. While
// CalibratedLoops is -1 it calibrates instead, whatever ms is, and returns.
// Up to LongestCountedWait it counts ms x CalibratedLoops / 110 clock polls,
// at least one; longer waits poll the clock until the deadline.
void WaitMilliseconds(std::int32_t ms);

// Saves vector 0x24 in PreviousCriticalHandler and points it to
// CriticalErrorHandler.
void InstallCriticalErrorHandler();

// The critical-error vector's handler, code in the low byte of DI: on code 2
// (drive not ready) it stores the value filled in at installation into
// Status.DriveNotReadyFlag (true once installed, false before); it hands
// every error, with the registers exactly as received, to
// PreviousCriticalHandler, whose answer in AL stands. With no previous
// handler the registers come back as received.
void CriticalErrorHandler(DosRegisters& registers);

// Points vector 0x24 back to PreviousCriticalHandler.
void RestoreCriticalErrorHandler();

// The layer's exit procedure: restores the critical-error vector and puts
// PreviousExitProcedure back at the head of the exit chain.
void FileServiceExit();

// Puts this layer's program-wide state (the service status and the service
// vectors included) back to its values at program load. Leaves the
// interrupt vectors and the exit chain alone.
void ResetFileServiceState();

}  // namespace service
