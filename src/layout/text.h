#pragma once
// Fixed-capacity texts as records store them: one length byte followed by N
// character bytes. Characters past the length are not significant.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace layout {

template <int N>
struct Text {
    static_assert(N >= 1 && N <= 255);
    static constexpr int Capacity = N;

    std::uint8_t Length;
    std::uint8_t Chars[static_cast<std::size_t>(N)];

    [[nodiscard]] std::string_view View() const {
        return {reinterpret_cast<const char*>(Chars), static_cast<std::size_t>(std::min<int>(Length, N))};
    }
};

// Text assignment: the target's length becomes the smaller of the source's
// length and the target's capacity, that many characters are copied, and the
// target's character bytes past the new length are left as they were.
template <int N, int M>
void AssignText(Text<N>& target, const Text<M>& source) {
    const int length = std::min<int>(source.Length, std::min(N, M));
    target.Length = static_cast<std::uint8_t>(std::min<int>(source.Length, N));
    // A source length beyond the source's own capacity reads only its stored characters.
    std::memcpy(target.Chars, source.Chars, static_cast<std::size_t>(length));
}

}  // namespace layout
