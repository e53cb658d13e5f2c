#pragma once
// Texts built for messages, names and paths, in fixed buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// A text built for a message or a name: at most Cap characters, anything
// appended beyond is cut off. Lives in a fixed buffer, never on the heap.
template <std::size_t Cap>
class BoundedText {
public:
    BoundedText() { buffer_[0] = '\0'; }
    explicit BoundedText(std::string_view s) : BoundedText() { Append(s); }
    // Copies only the characters in use: a path text has room for 4095.
    BoundedText(const BoundedText& other) : size_(other.size_) { std::memcpy(buffer_, other.buffer_, size_ + 1); }
    BoundedText& operator=(const BoundedText& other) {
        size_ = other.size_;
        std::memmove(buffer_, other.buffer_, size_ + 1);
        return *this;
    }

    BoundedText& Append(std::string_view s) {
        const std::size_t n = std::min(s.size(), Cap - size_);
        // An empty view may carry a null pointer, which memcpy must not get.
        if (n != 0) std::memcpy(buffer_ + size_, s.data(), n);
        size_ += n;
        buffer_[size_] = '\0';
        return *this;
    }
    BoundedText& AppendNumber(long long value) {
        char digits[24];
        std::size_t n = 0;
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) digits[n++] = '-';
        std::reverse(digits, digits + n);
        return Append({digits, n});
    }

    [[nodiscard]] std::string_view View() const { return {buffer_, size_}; }
    [[nodiscard]] const char* CStr() const { return buffer_; }
    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] bool Empty() const { return size_ == 0; }
    void Clear() {
        size_ = 0;
        buffer_[0] = '\0';
    }

private:
    char buffer_[Cap + 1];
    std::size_t size_ = 0;
};

// Messages are cut at 255 characters, paths and file names at 79.
using MessageText = BoundedText<255>;
using PathText = BoundedText<79>;
// A path as the host takes it, beyond DOS's 79 characters.
inline constexpr std::size_t HostPathCapacity = 4095;
using HostPathText = BoundedText<HostPathCapacity>;

}  // namespace platform
