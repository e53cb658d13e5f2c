/*
 * Checks rows of host failures against the DOS result codes they have to give, first with names
 * whose open or creation fails for real, then with errors injected by the caller's arm function.
 * One RecordFile serves all rows of a call, so each row has to leave it closed. An injection is
 * armed just before the call it is meant for and disarmed with error 0 after it, so that neither
 * the preparing open nor the close meets it.
 */
#include "fault_host_outcomes.h"

#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

void ExpectRealFailures(std::span<const RealFailure> rows, std::uint16_t recordSize) {
    platform::RecordFile file{};
    for (const RealFailure& row : rows) {
        SCOPED_TRACE(row.Name);
        platform::AssignFile(file, row.Name);
        EXPECT_EQ(row.Create ? platform::CreateRecordFile(file, recordSize) : platform::OpenFile(file, recordSize),
                  row.Code);
        EXPECT_FALSE(file.IsOpen);
    }
}

void ExpectInjectedFailures(std::span<const InjectedFailure> rows, const char* name, std::uint16_t recordSize,
                            void (*arm)(FailedCall call, int error)) {
    platform::RecordFile file{};
    std::vector<unsigned char> buffer(recordSize, 0xA5);
    platform::AssignFile(file, name);
    for (const InjectedFailure& row : rows) {
        SCOPED_TRACE(::testing::Message() << "host error " << row.Error << " at call " << static_cast<int>(row.At));
        if (row.At == FailedCall::Open) {
            arm(FailedCall::Open, row.Error);
            EXPECT_EQ(platform::OpenFile(file, recordSize), row.Code);
            EXPECT_FALSE(file.IsOpen);
            arm(FailedCall::Open, 0);
            continue;
        }
        // A read or write needs an open file, so a failed open here ends the whole function and
        // not just this row.
        ASSERT_EQ(platform::OpenFile(file, recordSize), platform::IoOk);
        arm(row.At, row.Error);
        EXPECT_EQ(row.At == FailedCall::Read ? platform::ReadBlock(file, buffer.data())
                                             : platform::WriteBlock(file, buffer.data()),
                  row.Code);
        arm(row.At, 0);
        EXPECT_EQ(platform::CloseFile(file), platform::IoOk);
    }
}

}  // namespace testing_support
