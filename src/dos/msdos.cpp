#include "dos/msdos.h"

#include "host/host.h"

namespace platform {

namespace {

constexpr std::uint8_t FunctionGetDate = 0x2A;
constexpr std::uint8_t FunctionGetTime = 0x2C;
constexpr std::uint8_t FunctionGetVersion = 0x30;

constexpr std::uint8_t DosFunctionInterrupt = 0x21;

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

void Succeed(DosRegisters& registers) {
    registers.Flags.SetWord(static_cast<std::uint16_t>(registers.Flags.Word() & ~CarryFlag));
}

void Fail(DosRegisters& registers, std::uint16_t error) {
    registers.AX.SetWord(error);
    registers.Flags.SetWord(static_cast<std::uint16_t>(registers.Flags.Word() | CarryFlag));
}

}  // namespace

void MsDos(DosRegisters& registers) {
    switch (registers.AX.High) {
        case FunctionGetDate: {
            const HostDate date = Host().Date();
            registers.CX.SetWord(static_cast<std::uint16_t>(date.Year));
            registers.DX.High = Byte(date.Month);
            registers.DX.Low = Byte(date.Day);
            registers.AX.Low = Byte(date.DayOfWeek);
            Succeed(registers);
            return;
        }
        case FunctionGetTime: {
            const HostTime time = Host().TimeOfDay();
            registers.CX.High = Byte(time.Hour);
            registers.CX.Low = Byte(time.Minute);
            registers.DX.High = Byte(time.Second);
            registers.DX.Low = Byte(time.Hundredths);
            Succeed(registers);
            return;
        }
        case FunctionGetVersion:
            registers.AX.Low = DosVersionMajor;
            registers.AX.High = DosVersionMinor;
            registers.BX.SetWord(0);
            registers.CX.SetWord(0);
            Succeed(registers);
            return;
        default:
            Fail(registers, DosInvalidFunction);
            return;
    }
}

void Intr(std::uint8_t number, DosRegisters& registers) {
    if (number == DosFunctionInterrupt) {
        MsDos(registers);
        return;
    }
    if (InterruptHandler handler = GetInterruptHandler(number); handler != nullptr) handler(registers);
}

DosVersion GetDosVersion() {
    DosRegisters registers{};
    registers.AX.High = FunctionGetVersion;
    MsDos(registers);
    return {registers.AX.Low, registers.AX.High};
}

void GetClockTime(ClockTime& time) {
    DosRegisters registers{};
    registers.AX.High = FunctionGetTime;
    MsDos(registers);
    time = {registers.CX.High, registers.CX.Low, registers.DX.High, registers.DX.Low};
}

void GetCalendarDate(CalendarDate& date) {
    DosRegisters registers{};
    registers.AX.High = FunctionGetDate;
    MsDos(registers);
    date = {registers.CX.Word(), registers.DX.High, registers.DX.Low, registers.AX.Low};
}

void SetInterruptVector(std::uint8_t vector, InterruptHandler handler) { SetInterruptHandler(vector, handler); }

void GetInterruptVector(std::uint8_t vector, InterruptHandler& handler) { handler = GetInterruptHandler(vector); }

}  // namespace platform
