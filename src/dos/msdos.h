#pragma once
// The emulated DOS function dispatcher (interrupt 0x21) for the few calls
// the file-service layer makes, the software-interrupt call, and typed forms
// of those calls. Vectors hold host functions, which no 16-bit far address
// can carry, so the vector calls exist only in their typed form.
#include <cstdint>

#include "dos/dos_registers.h"
#include "dos/interrupts.h"

namespace platform {

// The carry bit of Flags: set when a dispatcher call failed.
inline constexpr std::uint16_t CarryFlag = 0x0001;

// DOS error numbers the dispatcher returns in AX with carry set.
inline constexpr std::uint16_t DosInvalidFunction = 1;

// The DOS version the dispatcher reports.
inline constexpr std::uint8_t DosVersionMajor = 5;
inline constexpr std::uint8_t DosVersionMinor = 0;

// DOS function call. AH selects the function:
//   0x2A date: CX year, DH month, DL day, AL day of week (0 Sunday);
//   0x2C time of day: CH hour, CL minute, DH second, DL hundredths;
//   0x30 version: AL major, AH minor, BX and CX 0.
// A call that succeeds clears carry. Other functions set carry with AX = 1.
void MsDos(DosRegisters& registers);

// Software interrupt: 0x21 goes to MsDos; any other vector calls the handler
// in the vector table with the block, and does nothing when there is none.
void Intr(std::uint8_t number, DosRegisters& registers);

// Typed forms of the calls above, as the file-service layer binds them.
struct DosVersion {
    std::uint8_t Major;
    std::uint8_t Minor;
};

struct ClockTime {
    std::uint8_t Hour;
    std::uint8_t Minute;
    std::uint8_t Second;
    std::uint8_t Hundredths;
};

struct CalendarDate {
    std::uint16_t Year;
    std::uint8_t Month;
    std::uint8_t Day;
    std::uint8_t DayOfWeek;  // 0 Sunday .. 6 Saturday
};

// Function 0x30.
[[nodiscard]] DosVersion GetDosVersion();
// Function 0x2C.
void GetClockTime(ClockTime& time);
// Function 0x2A.
void GetCalendarDate(CalendarDate& date);
// Set and get an interrupt vector (DOS functions 0x25 and 0x35), with the
// handler itself.
void SetInterruptVector(std::uint8_t vector, InterruptHandler handler);
void GetInterruptVector(std::uint8_t vector, InterruptHandler& handler);

}  // namespace platform
