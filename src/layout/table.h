#pragma once
// Tables indexed from a declared lower to a declared upper bound. Every
// access is range-checked; an index outside Lo..Hi is run-time error 201.
#include <cstddef>

#include "dos/runtime.h"

namespace layout {

template <class T, int Lo, int Hi>
struct Table {
    static_assert(Lo <= Hi);
    static constexpr int Low = Lo;
    static constexpr int High = Hi;
    static constexpr std::size_t Count = static_cast<std::size_t>(Hi - Lo + 1);

    T Items[Count];

    [[nodiscard]] constexpr T& operator[](int i) { return Items[Slot(i)]; }
    [[nodiscard]] constexpr const T& operator[](int i) const { return Items[Slot(i)]; }

private:
    static constexpr std::size_t Slot(int i) {
        if (i < Lo || i > Hi) i = platform::IndexOutOfRange(i, Lo, Hi);
        return static_cast<std::size_t>(i - Lo);
    }
};

template <int Lo, int Hi>
using Bytes = Table<unsigned char, Lo, Hi>;

}  // namespace layout
