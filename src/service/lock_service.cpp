#include "service/lock_service.h"

namespace service {

namespace {

// Records that no file service is active; the lock service's only outcome.
bool ServiceNotActive() {
    ClearServiceStatus();
    Status.ServiceOk = false;
    Status.ServiceError = ErrorServiceNotActive;
    return true;
}

}  // namespace

bool LockRegion(std::int32_t, std::int32_t, std::uint16_t, std::int16_t, std::int16_t) { return ServiceNotActive(); }
bool UnlockRegion(std::int32_t, std::int32_t, std::uint16_t) { return ServiceNotActive(); }

}  // namespace service
