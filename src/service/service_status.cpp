/*
 * Holds the layer's one status record and sorts its error number into a class by a first-match
 * search of a range table.
 */
#include "service/service_status.h"

namespace service {

FileServiceStatus Status{};

void ClearServiceStatus() {
    Status.ServiceOk = true;
    Status.ServiceError = 0;
    Status.DriveNotReadyFlag = false;
}

namespace {

struct ClassRange {
    std::int16_t Low, High, Class;
};

// Rows are tested in order; the first that holds gives the class.
constexpr ClassRange ClassTable[] = {
    {0, 0, 0},
    {9903, 9903, 1},     {10200, 10299, 1}, {10410, 10410, 1},
    {9900, 9900, 2},     {10065, 10065, 2}, {10110, 10110, 2}, {10306, 10306, 2},
    {10330, 10330, 2},   {10332, 10332, 2}, {10335, 10335, 2}, {10355, 10355, 2},
    {10360, 10360, 2},   {10390, 10390, 2}, {10397, 10397, 2}, {10399, 10399, 2},
    {10001, 10009, 3},
};

}  // namespace

// ErrorLockFailed (10335) has a row and gives class 2; ErrorUnlockFailed (10340) and
// ErrorServiceNotActive (10455) fall in no row and give 4, as does a negative number.
std::int16_t ErrorClass() {
    for (const ClassRange& row : ClassTable) {
        if (Status.ServiceError >= row.Low && Status.ServiceError <= row.High) return row.Class;
    }
    return 4;
}

}  // namespace service
