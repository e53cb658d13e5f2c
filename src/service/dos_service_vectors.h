#pragma once
// The table through which the file-service layer reaches every DOS service
// it uses, and the preparation of a register block for such a call.
#include <cstdint>

#include "dos/dos_registers.h"
#include "dos/interrupts.h"
#include "dos/msdos.h"

namespace service {

using DosRegisters = platform::DosRegisters;
using InterruptHandler = platform::InterruptHandler;

// The data segment of this program in the emulated machine; ClearRegisters
// loads it into DS and ES.
inline constexpr std::uint16_t ProgramDataSegment = 0x1E40;

// Entry points of the DOS services, in the order InitDosServiceVectors fills
// them. The two interrupt-call entries are bound to the same routine.
struct DosServiceVectorTable {
    // DOS function call (interrupt 0x21); the block is updated in place.
    void (*CallDos)(DosRegisters& registers);
    // Any software interrupt with a register block (entry 2).
    void (*CallInterrupt)(std::uint8_t number, DosRegisters& registers);
    // The same routine as entry 2 (entry 3).
    void (*CallInterruptEntry3)(std::uint8_t number, DosRegisters& registers);
    // DOS version query (function 0x30).
    platform::DosVersion (*GetDosVersion)();
    // Sets an interrupt vector (function 0x25).
    void (*SetInterruptVector)(std::uint8_t vector, InterruptHandler handler);
    // Reads an interrupt vector (function 0x35).
    void (*GetInterruptVector)(std::uint8_t vector, InterruptHandler& handler);
    // Time of day (function 0x2C).
    void (*GetClockTime)(platform::ClockTime& time);
    // Date (function 0x2A).
    void (*GetCalendarDate)(platform::CalendarDate& date);
};

// The layer's one table; all entries are null until InitDosServiceVectors.
extern DosServiceVectorTable DosServiceVectors;

// Start-up step: fills the eight entries of DosServiceVectors in order.
void InitDosServiceVectors();

// Sets all 20 bytes of the block to 0, then DS and ES to ProgramDataSegment.
void ClearRegisters(DosRegisters& registers);

}  // namespace service
