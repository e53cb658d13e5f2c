#pragma once
// The millisecond delay and the pseudo-random generator. The generator is
// never seeded, so every run draws the same sequence.
#include <cstdint>

namespace platform {

void Delay(unsigned milliseconds);

// A whole number from 0 to range - 1 (0 when range is 0).
[[nodiscard]] std::uint16_t Random(std::uint16_t range);

// Puts the generator back to its state at program start.
void ResetRandom();

}  // namespace platform
