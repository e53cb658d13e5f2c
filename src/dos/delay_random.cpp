#include "dos/delay_random.h"

#include "host/host.h"

namespace platform {

namespace {
std::uint32_t randomSeed = 0;
}

void Delay(unsigned milliseconds) { Host().SleepMilliseconds(milliseconds); }

std::uint16_t Random(std::uint16_t range) {
    // Linear congruential step; the high half of seed * range scales into 0..range-1.
    randomSeed = randomSeed * 134775813U + 1U;
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(randomSeed) * range) >> 32);
}

void ResetRandom() { randomSeed = 0; }

}  // namespace platform
