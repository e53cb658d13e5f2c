#pragma once
// The region lock service of the file-service layer. It reports through
// the layer's status record.
#include <cstdint>

#include "service/service_status.h"

namespace service {

// The region lock service. The file service is never started in these
// programs, so both lock nothing: they record 10455 and return true.
// Their arguments are accepted and not examined.
[[nodiscard]] bool LockRegion(std::int32_t offset, std::int32_t length, std::uint16_t handle, std::int16_t option1,
                              std::int16_t option2);
[[nodiscard]] bool UnlockRegion(std::int32_t offset, std::int32_t length, std::uint16_t handle);

}  // namespace service
