#include "dos/interrupts.h"

#include <array>
#include <utility>

namespace platform {

namespace {

using VectorTable = std::array<InterruptHandler, 256>;

VectorTable StartupVectors() {
    VectorTable table{};
    table[CriticalErrorVector] = &PlatformCriticalErrorHandler;
    return table;
}

VectorTable vectors = StartupVectors();
VectorTable savedVectors = StartupVectors();

}  // namespace

InterruptHandler GetInterruptHandler(std::uint8_t vector) { return vectors[vector]; }

void SetInterruptHandler(std::uint8_t vector, InterruptHandler handler) { vectors[vector] = handler; }

void PlatformCriticalErrorHandler(DosRegisters& registers) { registers.AX.Low = CriticalFail; }

void SwapVectors() { std::swap(vectors, savedVectors); }

std::uint8_t RaiseCriticalError(std::uint8_t code) {
    DosRegisters registers{};
    registers.DI.SetWord(code);
    InterruptHandler handler = vectors[CriticalErrorVector];
    if (handler == nullptr) return CriticalFail;
    handler(registers);
    return registers.AX.Low;
}

}  // namespace platform
