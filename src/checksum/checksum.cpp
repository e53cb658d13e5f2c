/*
 * Computes 128-bit XXH3 digests of a whole byte string, of a stream fed in pieces, or of a file
 * read in chunks. The streaming state lives inside RunningChecksum's raw buffer, and the file
 * version feeds its chunks through one such object.
 */
#include "checksum/checksum.h"

#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace checksum {

namespace {

// Ties the buffer declared in the header to the library's state type: a state that no longer fits
// stops the build.
static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64);

XXH3_state_t* State(unsigned char* buffer) { return std::launder(reinterpret_cast<XXH3_state_t*>(buffer)); }
const XXH3_state_t* State(const unsigned char* buffer) {
    return std::launder(reinterpret_cast<const XXH3_state_t*>(buffer));
}

Digest FromHash(XXH128_hash_t hash) { return {hash.high64, hash.low64}; }

}  // namespace

void RunningChecksum::Reset() {
    // Starts a state object's lifetime in the raw bytes, which the pointers from State rely on.
    new (state_) XXH3_state_t{};
    (void)XXH3_128bits_reset(State(state_));
}

void RunningChecksum::Add(const void* bytes, std::size_t count) { (void)XXH3_128bits_update(State(state_), bytes, count); }

Digest RunningChecksum::Value() const { return FromHash(XXH3_128bits_digest(State(state_))); }

Digest ChecksumOf(const void* bytes, std::size_t count) { return FromHash(XXH3_128bits(bytes, count)); }

bool ChecksumFile(platform::HostFile file, std::int64_t size, std::size_t chunk, void (*each)(std::int32_t),
                  Digest& digest) {
    // Static, so calls share both objects and must not overlap; `each` must not call back into
    // this function.
    static unsigned char buffer[65536];
    static RunningChecksum sum;
    if (chunk == 0 || chunk > sizeof buffer) chunk = sizeof buffer;
    sum.Reset();
    platform::HostSystem& host = platform::Host();
    std::int32_t number = 0;
    for (std::int64_t offset = 0; offset < size; ++number) {
        if (each != nullptr) each(number);
        const std::int64_t left = size - offset;
        // With size 100000 and chunk 65536, chunk 0 has 65536 bytes and chunk 1 the remaining
        // 34464.
        const std::size_t want = left < static_cast<std::int64_t>(chunk) ? static_cast<std::size_t>(left) : chunk;
        for (std::size_t got = 0; got < want;) {
            const long long n = host.ReadAt(file, buffer + got, want - got, offset + static_cast<std::int64_t>(got));
            // A short read is continued, but no progress ends the sum with digest left unchanged.
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        sum.Add(buffer, want);
        offset += static_cast<std::int64_t>(want);
    }
    digest = sum.Value();
    return true;
}

}  // namespace checksum
