#pragma once
// A 128-bit checksum of a stream of bytes, taken as the bytes pass: the run
// sums the records it reads and the records it writes, with no second pass.
#include <cstddef>
#include <cstdint>

#include "host/host.h"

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

// Whole-file checksums read in pieces of this many bytes (or fewer, a whole
// number of the caller's units), into one fixed buffer: on a file server
// their requests grow with megabytes, not with records.
inline constexpr std::size_t ReadPiece = std::size_t{1} << 20;

// Bytes that stand in for the file's own in one range of it (an edit's
// record, summed as it will be written); none when Count is 0.
struct Patch {
    std::int64_t Offset = 0;
    const void* Bytes = nullptr;
    std::size_t Count = 0;
};

enum class FileSum {
    Whole,
    Shorter,  // the file ended before size bytes
    Failed,   // a read failed (the host's error left)
};

// Sums the first size bytes of an open file with the patch in place, in
// reads of at most ReadPiece bytes, each a whole number of units (a record:
// a piece never ends inside one unless the file does). Each (when set) is
// told the number of every unit before the piece that holds it is read.
[[nodiscard]] FileSum SumOpenFile(platform::HostFile file, std::int64_t size, std::size_t unit,
                                  void (*each)(std::int32_t), const Patch& patch, Digest& digest);

// SumOpenFile with no patch: true when the file held size bytes and every
// read went through.
[[nodiscard]] bool ChecksumFile(platform::HostFile file, std::int64_t size, std::size_t unit,
                                void (*each)(std::int32_t), Digest& digest);

}  // namespace checksum
