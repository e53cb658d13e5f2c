/*
 * Computes 128-bit XXH3 sums of bytes in memory or of an open file read piece by piece through the
 * host. The streaming state is built inside RunningChecksum's own byte buffer. The file sum lays
 * the patch over each piece before adding it, and sets the digest only when all size bytes were
 * read.
 */
#include "checksum/checksum.h"

#include <algorithm>
#include <cstring>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace checksum {

namespace {

// The header's raw buffer has to hold the library's state; a larger or more strictly aligned state
// stops the build here.
static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64);

XXH3_state_t* State(unsigned char* buffer) { return std::launder(reinterpret_cast<XXH3_state_t*>(buffer)); }
const XXH3_state_t* State(const unsigned char* buffer) {
    return std::launder(reinterpret_cast<const XXH3_state_t*>(buffer));
}

Digest FromHash(XXH128_hash_t hash) { return {hash.high64, hash.low64}; }

}  // namespace

void RunningChecksum::Reset() {
    new (state_) XXH3_state_t{};
    (void)XXH3_128bits_reset(State(state_));
}

void RunningChecksum::Add(const void* bytes, std::size_t count) { (void)XXH3_128bits_update(State(state_), bytes, count); }

Digest RunningChecksum::Value() const { return FromHash(XXH3_128bits_digest(State(state_))); }

Digest ChecksumOf(const void* bytes, std::size_t count) { return FromHash(XXH3_128bits(bytes, count)); }

FileSum SumOpenFile(platform::HostFile file, std::int64_t size, std::size_t unit, void (*each)(std::int32_t),
                    const Patch& patch, Digest& digest) {
    // Both are shared by all calls, so calls must not overlap, and the callback must not start
    // another file sum.
    static unsigned char buffer[ReadPiece];
    static RunningChecksum sum;
    if (unit == 0 || unit > sizeof buffer) unit = 1;
    // Rounded down to whole units: for 18688-byte units, 56 fit in 1048576, giving pieces of
    // 1046528 bytes.
    const std::size_t piece = sizeof buffer / unit * unit;
    sum.Reset();
    platform::HostSystem& host = platform::Host();
    for (std::int64_t offset = 0; offset < size;) {
        const std::int64_t left = size - offset;
        const std::size_t want = left < static_cast<std::int64_t>(piece) ? static_cast<std::size_t>(left) : piece;
        for (std::size_t u = 0; each != nullptr && u < want; u += unit) {
            each(static_cast<std::int32_t>((offset + static_cast<std::int64_t>(u)) / static_cast<std::int64_t>(unit)));
        }
        // A read may return fewer bytes than asked, so it continues until the piece is full.
        for (std::size_t got = 0; got < want;) {
            const long long n = host.ReadAt(file, buffer + got, want - got, offset + static_cast<std::int64_t>(got));
            if (n < 0) return FileSum::Failed;
            if (n == 0) return FileSum::Shorter;
            got += static_cast<std::size_t>(n);
        }
        // The patch's part of this piece, if any.
        const std::int64_t from = std::max(offset, patch.Offset);
        // A patch can span pieces, each taking its overlap: for a piece at 100 of 50 bytes and a
        // patch at 120 of 100, bytes 120 to 149 go to buffer + 20.
        const std::int64_t to = std::min(offset + static_cast<std::int64_t>(want),
                                         patch.Offset + static_cast<std::int64_t>(patch.Count));
        if (patch.Count != 0 && from < to) {
            std::memcpy(buffer + (from - offset), static_cast<const unsigned char*>(patch.Bytes) + (from - patch.Offset),
                        static_cast<std::size_t>(to - from));
        }
        sum.Add(buffer, want);
        offset += static_cast<std::int64_t>(want);
    }
    digest = sum.Value();
    return FileSum::Whole;
}

bool ChecksumFile(platform::HostFile file, std::int64_t size, std::size_t unit, void (*each)(std::int32_t),
                  Digest& digest) {
    return SumOpenFile(file, size, unit, each, Patch{}, digest) == FileSum::Whole;
}

}  // namespace checksum
