#pragma once
// The DOS numbers that record operations report for host failures, checked
// row by row on either host: failures met for real at an open or a
// creation, and failures injected at the open, read or write that meets
// them (each host arms its own injection).
#include <cstdint>
#include <span>

#include "dos/dos_files.h"

namespace testing_support {

struct RealFailure {
    const char* Name;  // opened, or created when Create
    bool Create;
    platform::IoResultCode Code;
};

// Opens or creates each name as a record file of the size; none stays open.
void ExpectRealFailures(std::span<const RealFailure> rows, std::uint16_t recordSize);

enum class FailedCall { Open, Read, Write };

struct InjectedFailure {
    FailedCall At;
    int Error;  // the host's own error number
    platform::IoResultCode Code;
};

// For each row: arm(At, Error) makes that call fail from then on, until
// arm(At, 0); an open of the file fails with the row's code, or the file
// opens and a read or write of one record fails with it. The file is left
// as it was.
void ExpectInjectedFailures(std::span<const InjectedFailure> rows, const char* file, std::uint16_t recordSize,
                            void (*arm)(FailedCall call, int error));

}  // namespace testing_support
