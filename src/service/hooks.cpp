/*
 * Times waits against the DOS clock and keeps the critical-error vector and the exit chain hooked
 * while the layer is up. InitFileService calibrates the wait, installs the handler and links in
 * FileServiceExit, which undoes both hooks. Clock reads and vector changes go through
 * DosServiceVectors, so that table must be filled before InitFileService runs.
 */
#include "service/hooks.h"

#include "service/service_status.h"

namespace service {

std::int32_t CalibratedLoops = -1;
InterruptHandler PreviousCriticalHandler = nullptr;
platform::ExitProcedure PreviousExitProcedure = nullptr;

namespace {

constexpr std::uint8_t DosGetTime = 0x2C;
constexpr std::uint8_t DriveNotReadyCode = 2;

// The value the handler stores into DriveNotReadyFlag: 0 at load, made 1 by
// InstallCriticalErrorHandler.
std::uint8_t driveNotReadyValue = 0;

}  // namespace

std::int32_t ClockMilliseconds() {
    DosRegisters registers;
    ClearRegisters(registers);
    registers.AX.High = DosGetTime;
    DosServiceVectors.CallDos(registers);
    const std::int32_t hour = registers.CX.High;
    const std::int32_t minute = registers.CX.Low;
    const std::int32_t second = registers.DX.High;
    const std::int32_t hundredths = registers.DX.Low;
    return ((hour * 60 + minute) * 60 + second) * 1000 + hundredths * 10;
}

// With start 86,399,950 and a wait of 100 the deadline is 86,400,050: readings up to midnight are
// at or above start and answer false, and after the wrap the wait ends once now exceeds 50.
bool DeadlinePassed(std::int32_t now, std::int32_t start, std::int32_t deadline) {
    if (deadline >= MillisecondsPerDay) {
        if (now >= start) return false;
        return now > deadline - MillisecondsPerDay;
    }
    return now > deadline;
}

void WaitMilliseconds(std::int32_t ms) {
    if (ms > LongestWait) ms = LongestWait;
    const bool calibration = CalibratedLoops == -1;
    // Calibration must get past this return, since InitFileService asks for it with a wait of 0.
    if (ms <= 0 && !calibration) return;
    std::int32_t start = ClockMilliseconds();
    if (calibration) {
        // Begin on a change of the clock reading, so the window is whole.
        ms = CalibrationWindow;
        std::int32_t reading = ClockMilliseconds();
        while (reading == start) reading = ClockMilliseconds();
        start = reading;
    }
    const std::int32_t deadline = start + ms;
    if (calibration) {
        std::int32_t polls = 0;
        do {
            ++polls;
        } while (!DeadlinePassed(ClockMilliseconds(), start, deadline));
        CalibratedLoops = polls;
        return;
    }
    if (ms > LongestCountedWait) {
        while (!DeadlinePassed(ClockMilliseconds(), start, deadline)) {
        }
        return;
    }
    // The product keeps its low 32 bits, as a 32-bit machine multiply does.
    const auto product =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(ms) * static_cast<std::uint32_t>(CalibratedLoops));
    // With 220 calibrated polls, 500 ms gives 110,000 / 110 = 1000 iterations; a target of 0 still
    // runs the loop once.
    const std::int32_t target = product / CountedWaitDivisor;
    // Each iteration does the work of one calibration poll; the count alone ends it.
    std::int32_t count = 0;
    do {
        ++count;
        (void)DeadlinePassed(ClockMilliseconds(), start, deadline);
    } while (count < target);
}

void InstallCriticalErrorHandler() {
    // The old handler is saved before the vector changes. Once CriticalErrorHandler is in place,
    // reading the vector would yield that handler, and it would then pass errors to itself without
    // end; so install it only once before a restore.
    DosServiceVectors.GetInterruptVector(platform::CriticalErrorVector, PreviousCriticalHandler);
    ++driveNotReadyValue;
    DosServiceVectors.SetInterruptVector(platform::CriticalErrorVector, &CriticalErrorHandler);
}

void CriticalErrorHandler(DosRegisters& registers) {
    if (registers.DI.Low == DriveNotReadyCode) Status.DriveNotReadyFlag = driveNotReadyValue != 0;
    if (PreviousCriticalHandler != nullptr) PreviousCriticalHandler(registers);
}

void RestoreCriticalErrorHandler() {
    DosServiceVectors.SetInterruptVector(platform::CriticalErrorVector, PreviousCriticalHandler);
}

void FileServiceExit() {
    RestoreCriticalErrorHandler();
    platform::ExitChainHead = PreviousExitProcedure;
}

void InitFileService() {
    WaitMilliseconds(0);
    InstallCriticalErrorHandler();
    // Saved before the head is replaced, as FileServiceExit puts this value back.
    PreviousExitProcedure = platform::ExitChainHead;
    platform::ExitChainHead = &FileServiceExit;
}

void ResetFileServiceState() {
    Status = {};
    CalibratedLoops = -1;
    PreviousCriticalHandler = nullptr;
    PreviousExitProcedure = nullptr;
    driveNotReadyValue = 0;
    DosServiceVectors = {};
}

}  // namespace service
