#pragma once
// Little-endian integers stored as bytes, so record structs built from them
// have alignment 1, no padding and no dependence on the host's byte order.
#include <cstdint>

namespace layout {

struct Le16 {
    std::uint8_t Bytes[2];

    [[nodiscard]] constexpr std::uint16_t Get() const {
        return static_cast<std::uint16_t>(Bytes[0] | (Bytes[1] << 8));
    }
    constexpr void Set(std::uint16_t v) {
        Bytes[0] = static_cast<std::uint8_t>(v);
        Bytes[1] = static_cast<std::uint8_t>(v >> 8);
    }
};

struct Le32 {
    std::uint8_t Bytes[4];

    [[nodiscard]] constexpr std::uint32_t Get() const {
        return static_cast<std::uint32_t>(Bytes[0]) | (static_cast<std::uint32_t>(Bytes[1]) << 8) |
               (static_cast<std::uint32_t>(Bytes[2]) << 16) | (static_cast<std::uint32_t>(Bytes[3]) << 24);
    }
    constexpr void Set(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1);

// A code byte read as two's complement: 255 is -1.
[[nodiscard]] constexpr std::int8_t SignedByte(std::uint8_t b) { return static_cast<std::int8_t>(b); }

}  // namespace layout
