#pragma once
// A 128-bit checksum of a stream of bytes, taken as the bytes pass: the run
// sums the records it reads and the records it writes, with no second pass.
#include <cstddef>
#include <cstdint>

#include "platform/host.h"

namespace checksum {

struct Digest {
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
    bool operator==(const Digest&) const = default;
};

class RunningChecksum {
public:
    RunningChecksum() { Reset(); }
    void Reset();
    void Add(const void* bytes, std::size_t count);
    [[nodiscard]] Digest Value() const;

private:
    // Room for the hash's streaming state, which lives in a fixed buffer.
    static constexpr std::size_t StateSize = 640;
    alignas(64) unsigned char state_[StateSize];
};

// The checksum of a whole byte string at once.
[[nodiscard]] Digest ChecksumOf(const void* bytes, std::size_t count);

// Sums the first size bytes of an open file, chunk bytes (at most 65536) at
// a time, telling each (when set) the number of every chunk before it is
// read; false (with the host's error left) when a read fails or the file
// holds fewer bytes.
[[nodiscard]] bool ChecksumFile(platform::HostFile file, std::int64_t size, std::size_t chunk,
                                void (*each)(std::int32_t), Digest& digest);

}  // namespace checksum
