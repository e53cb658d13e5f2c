#pragma once
// The emulated DOS function dispatcher (interrupt 0x21) for the few calls
// the file-service layer makes, the software-interrupt call, and typed forms
// of those calls.
//
// A far address in 16-bit registers cannot carry a host function pointer, so
// functions 0x25 and 0x35 pass handlers through a small registry: each
// handler that comes through the registers gets its own address in the
// segment HandlerSegment, and nil (0000:0000) stands for no handler.
#include <cstdint>

#include "platform/dos_registers.h"
#include "platform/interrupts.h"

namespace platform {

// The carry bit of Flags: set when a dispatcher call failed.
inline constexpr std::uint16_t CarryFlag = 0x0001;

// DOS error numbers the dispatcher returns in AX with carry set.
inline constexpr std::uint16_t DosInvalidFunction = 1;
inline constexpr std::uint16_t DosInsufficientMemory = 8;
inline constexpr std::uint16_t DosInvalidAddress = 9;

// The DOS version the dispatcher reports.
inline constexpr std::uint8_t DosVersionMajor = 5;
inline constexpr std::uint8_t DosVersionMinor = 0;

// The segment of the far addresses that stand for registered handlers.
inline constexpr std::uint16_t HandlerSegment = 0xF000;

// How many distinct handlers the address registry can hold.
inline constexpr std::uint16_t HandlerAddressSlots = 64;

// DOS function call. AH selects the function:
//   0x2A date: CX year, DH month, DL day, AL day of week (0 Sunday);
//   0x2C time of day: CH hour, CL minute, DH second, DL hundredths;
//   0x30 version: AL major, AH minor, BX and CX 0;
//   0x25 set vector AL to the handler at DS:DX (an address from 0x35, or nil);
//   0x35 get vector AL into ES:BX.
// A call that succeeds clears carry. Unknown functions set carry with
// AX = 1; 0x25 with an address that stands for no handler sets carry with
// AX = 9 and leaves the vector; 0x35 with the registry full sets carry with
// AX = 8.
void MsDos(DosRegisters& registers);

// Software interrupt: 0x21 goes to MsDos; any other vector calls the handler
// in the vector table with the block, and does nothing when there is none.
void Intr(std::uint8_t number, DosRegisters& registers);

struct FarAddress {
    std::uint16_t Segment;
    std::uint16_t Offset;
    friend constexpr bool operator==(const FarAddress&, const FarAddress&) = default;
};

// The far address that stands for the handler (nil for nullptr), taking a new
// registry slot on its first use. False when the registry is full.
[[nodiscard]] bool AddressOfHandler(InterruptHandler handler, FarAddress& address);

// The handler the far address stands for (nullptr for nil). False when the
// address stands for none.
[[nodiscard]] bool HandlerAtAddress(FarAddress address, InterruptHandler& handler);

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
// Functions 0x25 and 0x35 on the vector table, with the handler itself.
void SetInterruptVector(std::uint8_t vector, InterruptHandler handler);
void GetInterruptVector(std::uint8_t vector, InterruptHandler& handler);

}  // namespace platform
