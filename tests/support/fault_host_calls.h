#pragma once
// Faults below the host interface: entries of the POSIX backend's table of
// system calls replaced by name. ScopedSystemCalls puts the whole table back
// when it goes; FailCalls makes calls of one entry fail with an errno, from
// the Nth on, as many times as asked, and passes every other call to the
// real one; CallsMade counts the calls of an entry since it was planned.
#include <cerrno>
#include <type_traits>

#include "host/posix/system_calls.h"

namespace testing_support {

class ScopedSystemCalls {
public:
    ScopedSystemCalls() : saved_(platform::posix::Calls) {}
    ~ScopedSystemCalls() { platform::posix::Calls = saved_; }
    ScopedSystemCalls(const ScopedSystemCalls&) = delete;
    ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

private:
    platform::posix::SystemCalls saved_;
};

// Which calls of one entry fail, numbered from 1.
struct CallPlan {
    long Calls = 0;
    long First = 0;  // 0: none fails
    long Count = 0;
    int Error = 0;
};

template <auto Entry>
inline CallPlan planOf{};

namespace detail {

template <auto Entry, class Result, class... Arguments>
constexpr auto FaultyCall(Result (*)(Arguments...)) {
    return +[](Arguments... arguments) -> Result {
        CallPlan& plan = planOf<Entry>;
        ++plan.Calls;
        if (plan.First > 0 && plan.Calls >= plan.First && plan.Calls - plan.First < plan.Count) {
            errno = plan.Error;
            if constexpr (std::is_pointer_v<Result>) {
                return nullptr;
            } else {
                return static_cast<Result>(-1);
            }
        }
        return (platform::posix::RealSystemCalls().*Entry)(arguments...);
    };
}

}  // namespace detail

// From the first-th call of the entry on, count calls fail with error.
template <auto Entry>
void FailCalls(long first, long count, int error) {
    planOf<Entry> = {0, first, count, error};
    platform::posix::Calls.*Entry = detail::FaultyCall<Entry>(platform::posix::Calls.*Entry);
}

// Counts the calls of the entry; none fails.
template <auto Entry>
void CountCalls() {
    FailCalls<Entry>(0, 0, 0);
}

template <auto Entry>
[[nodiscard]] long CallsMade() {
    return planOf<Entry>.Calls;
}

}  // namespace testing_support
