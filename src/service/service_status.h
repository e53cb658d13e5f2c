#pragma once
// The file-service layer's status record: the outcome of its last
// operation, and the class of its error number.
#include <cstdint>

namespace service {

struct FileServiceStatus {
    bool ServiceOk;          // true when the last operation succeeded
    std::int16_t ServiceError;  // 0, or an error number of the layer (9900..10455)
    bool DriveNotReadyFlag;  // set by the critical-error handler on "drive not ready"
};

// The one status record; zero at program start.
extern FileServiceStatus Status;

// The layer's error numbers used in these programs.
inline constexpr std::int16_t ErrorLockFailed = 10335;
inline constexpr std::int16_t ErrorUnlockFailed = 10340;
inline constexpr std::int16_t ErrorServiceNotActive = 10455;

// ServiceOk true, ServiceError 0, DriveNotReadyFlag false, in that order.
void ClearServiceStatus();

// The class 0..4 of ServiceError; class 2 marks a condition that may clear
// when the operation is repeated. Reads ServiceError alone.
[[nodiscard]] std::int16_t ErrorClass();

}  // namespace service
