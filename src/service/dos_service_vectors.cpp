/*
 * Binds the service table to the platform's DOS routines and prepares register blocks for calls
 * through it. InitDosServiceVectors must run before the first call through the table, whose
 * entries start out null.
 */
#include "service/dos_service_vectors.h"

#include <cstring>

namespace service {

DosServiceVectorTable DosServiceVectors{};

void InitDosServiceVectors() {
    DosServiceVectors.CallDos = &platform::MsDos;
    DosServiceVectors.CallInterrupt = &platform::Intr;
    DosServiceVectors.CallInterruptEntry3 = &platform::Intr;
    DosServiceVectors.GetDosVersion = &platform::GetDosVersion;
    DosServiceVectors.SetInterruptVector = &platform::SetInterruptVector;
    DosServiceVectors.GetInterruptVector = &platform::GetInterruptVector;
    DosServiceVectors.GetClockTime = &platform::GetClockTime;
    DosServiceVectors.GetCalendarDate = &platform::GetCalendarDate;
}

void ClearRegisters(DosRegisters& registers) {
    // The clearing comes first because it covers DS and ES too; done last, it would wipe both
    // segments.
    std::memset(&registers, 0, sizeof registers);
    registers.DS.SetWord(ProgramDataSegment);
    registers.ES.SetWord(ProgramDataSegment);
}

}  // namespace service
