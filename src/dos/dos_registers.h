#pragma once
// The register block handed to an emulated DOS or interrupt call: ten 16-bit
// fields AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags, low byte first in each.
#include <cstddef>
#include <cstdint>

namespace platform {

// A 16-bit register whose byte halves are addressable (AL before AH).
struct Register16 {
    std::uint8_t Low;
    std::uint8_t High;

    [[nodiscard]] constexpr std::uint16_t Word() const { return static_cast<std::uint16_t>(Low | (High << 8)); }
    constexpr void SetWord(std::uint16_t v) {
        Low = static_cast<std::uint8_t>(v);
        High = static_cast<std::uint8_t>(v >> 8);
    }
    friend constexpr bool operator==(const Register16&, const Register16&) = default;
};

struct DosRegisters {
    Register16 AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags;
    friend constexpr bool operator==(const DosRegisters&, const DosRegisters&) = default;
};

static_assert(sizeof(DosRegisters) == 20);
static_assert(offsetof(DosRegisters, AX) == 0 && offsetof(DosRegisters, DX) == 6);
static_assert(offsetof(DosRegisters, DI) == 12 && offsetof(DosRegisters, Flags) == 18);

}  // namespace platform
