#pragma once
// DOS error numbering of platform file operations. Each host backend has
// the one table that maps its own errors onto it (DosErrorOf, host.h).
#include <cstdint>

namespace platform {

// Outcome of one platform file operation: 0 success, DOS error numbers,
// 100/101 for a short read/write of a record, 103 for a file not open,
// 150 + the DOS critical-error code for a device error.
using IoResultCode = std::uint16_t;

inline constexpr IoResultCode IoOk = 0;
inline constexpr IoResultCode IoFileNotFound = 2;
inline constexpr IoResultCode IoPathNotFound = 3;
inline constexpr IoResultCode IoTooManyOpenFiles = 4;
inline constexpr IoResultCode IoAccessDenied = 5;
inline constexpr IoResultCode IoInvalidHandle = 6;
inline constexpr IoResultCode IoGeneralError = 31;
inline constexpr IoResultCode IoFileExists = 80;
inline constexpr IoResultCode IoShortRead = 100;
inline constexpr IoResultCode IoShortWrite = 101;
inline constexpr IoResultCode IoFileNotOpen = 103;
inline constexpr IoResultCode IoCriticalBase = 150;

// DOS critical-error codes (passed to the critical-error vector).
inline constexpr std::uint8_t CriticalWriteProtect = 0;
inline constexpr std::uint8_t CriticalDriveNotReady = 2;
inline constexpr std::uint8_t CriticalGeneralFailure = 12;
// What an operation reports on a write-protected disk or read-only file system.
inline constexpr IoResultCode IoWriteProtected = IoCriticalBase + CriticalWriteProtect;

// What the operation was doing when errno was set: a full disk is a short
// write only for a write.
enum class IoKind { Other, Write };

struct MappedError {
    IoResultCode Code;  // the DOS error number, or the critical-error code when Critical
    bool Critical;      // a device error, to be passed through the critical-error vector
};

}  // namespace platform
