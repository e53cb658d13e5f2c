// The service status record, the error classes and the inert lock service.
#include <gtest/gtest.h>

#include "service/lock_service.h"
#include "service/service_status.h"

namespace {

using namespace service;

// ErrorClass takes no argument and reads the shared Status record, so the test sets that record
// anew for each row. Rows sit on both sides of each boundary: 10200 and 10299 give class 1, while
// 10199 and 10300 give 4.
TEST(ErrorClass, FollowsTheClassTableAtTheEdgesOfItsRanges) {
    const struct {
        std::int16_t Error;
        std::int16_t Class;
    } cases[] = {
        {0, 0},      {9903, 1},   {10200, 1},  {10299, 1},  {10410, 1},  {10199, 4}, {10300, 4},
        {9900, 2},   {10065, 2},  {10110, 2},  {10306, 2},  {10330, 2},  {10332, 2}, {10335, 2},
        {10355, 2},  {10360, 2},  {10390, 2},  {10397, 2},  {10399, 2},  {10001, 3}, {10009, 3},
        {10000, 4},  {10010, 4},  {9901, 4},   {9904, 4},   {10455, 4},  {10340, 4}, {-1, 4},
        {-32768, 4}, {32767, 4},  {1, 4},
    };
    for (const auto& c : cases) {
        Status = {false, c.Error, false};
        EXPECT_EQ(ErrorClass(), c.Class) << "error " << c.Error;
    }
}

TEST(ErrorClass, IsZeroForNoErrorEvenWhileServiceOkIsFalse) {
    // The class depends on the error number, so an empty record gives 0.
    Status = {};
    EXPECT_EQ(ErrorClass(), 0);
}

TEST(ClearServiceStatus, ResetsAllThreeFields) {
    // Each field starts at the opposite of its cleared value, so a field that the reset skipped
    // would show.
    Status = {false, ErrorServiceNotActive, true};
    ClearServiceStatus();
    EXPECT_TRUE(Status.ServiceOk);
    EXPECT_EQ(Status.ServiceError, 0);
    EXPECT_FALSE(Status.DriveNotReadyFlag);
    EXPECT_EQ(ErrorClass(), 0);
}

TEST(LockService, LocksNothingAndRecordsServiceNotActiveWhateverItIsGiven) {
    const struct {
        std::int32_t Offset, Length;
        std::uint16_t Handle;
        std::int16_t Option1, Option2;
    } cases[] = {{0, 18688, 5, 1, 1}, {-1, 0, 0xFFFF, 0, 0}, {18688 * 3, -5, 999, -7, 300}};
    for (const auto& c : cases) {
        Status = {true, 0, true};
        // The call returns true even though it records an error, so callers must look at Status to
        // learn the outcome.
        EXPECT_TRUE(LockRegion(c.Offset, c.Length, c.Handle, c.Option1, c.Option2));
        EXPECT_FALSE(Status.ServiceOk);
        EXPECT_EQ(Status.ServiceError, ErrorServiceNotActive);
        EXPECT_FALSE(Status.DriveNotReadyFlag);
        EXPECT_EQ(ErrorClass(), 4);

        // The record is set again because LockRegion has already left the same error in it.
        // Without this, an UnlockRegion that did nothing would pass.
        Status = {true, 0, true};
        EXPECT_TRUE(UnlockRegion(c.Offset, c.Length, c.Handle));
        EXPECT_FALSE(Status.ServiceOk);
        EXPECT_EQ(Status.ServiceError, ErrorServiceNotActive);
        EXPECT_FALSE(Status.DriveNotReadyFlag);
    }
}

}  // namespace
