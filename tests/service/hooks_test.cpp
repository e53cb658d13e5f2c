// The file-service layer's start-up and shutdown hooks: the DOS clock and the
// calibrated busy wait, the critical-error handler, the exit procedure at each
// end of a program; and the emulated DOS dispatcher they go through.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_registers.h"
#include "dos/interrupts.h"
#include "dos/msdos.h"
#include "dos/dos_files.h"
#include "dos/runtime.h"
#include "recfile/record_access.h"
#include "scratch_dir.h"
#include "service/dos_service_vectors.h"
#include "service/hooks.h"
#include "service/service_status.h"
#include "test_host.h"

namespace {

using namespace service;
using platform::HostTime;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using testing_support::TestHost;

// Thrown when a wait reads the clock far more often than any case needs, so
// a wait that never ends fails the test instead of hanging it.
struct ClockOverrun {};

// The reading of a clock that shows ms since midnight (whole hundredths).
HostTime Reading(std::int32_t ms) {
    // Ten milliseconds make one hundredth, and anything finer is dropped. For 45'296'780 this
    // gives 4'529'678 hundredths: 12 hours, 754 % 60 = 34 minutes, 45'296 % 60 = 56 seconds and 78
    // hundredths.
    const std::int32_t hundredths = ms / 10;
    return {hundredths / 360'000, hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100};
}

std::vector<HostTime> Readings(std::initializer_list<std::int32_t> ms) {
    std::vector<HostTime> readings;
    for (const std::int32_t m : ms) readings.push_back(Reading(m));
    return readings;
}

// A host whose clock gives the scripted readings in order and then stands at
// the last one; it counts every reading. Its date is Today, and reads of
// files fail with ReadErrno when that is set.
class ClockHost : public TestHost {
public:
    std::vector<HostTime> Script;
    int Reads = 0;
    // The longest counted wait in these tests takes 1001 readings, so only a wait that has lost
    // its end gets this far.
    int ReadLimit = 100'000;
    platform::HostDate Today{2024, 2, 29, 4};
    int ReadErrno = 0;
    int FileReads = 0;

    HostTime TimeOfDay() override {
        // Checked before the count goes up, so once the limit is reached further readings throw
        // too, until Play sets Reads back to 0.
        if (Reads >= ReadLimit) throw ClockOverrun{};
        const auto index = static_cast<std::size_t>(Reads++);
        if (index < Script.size()) last_ = Script[index];
        return last_;
    }
    platform::HostDate Date() override { return Today; }
    long long ReadAt(platform::HostFile file, void* buffer, std::size_t count, std::int64_t offset) override {
        // Counted before the failure is decided, so failed reads show in the count as well; the
        // check that a device error is not retried rests on this.
        ++FileReads;
        if (ReadErrno != 0) return FailingWith(ReadErrno, -1LL);
        return TestHost::ReadAt(file, buffer, count, offset);
    }

    // Starts a new script with the read count at 0.
    void Play(std::vector<HostTime> script) {
        // last_ is kept from the script before. A script with at least one reading replaces it at
        // the first call; after an empty one the clock would go on showing the old time.
        Script = std::move(script);
        Reads = 0;
    }

private:
    HostTime last_{0, 0, 0, 0};
};

// A calibration: the clock stands at 1000, changes to 1010, and the fourth
// poll after the change is the first more than 80 ms past it.
const std::initializer_list<std::int32_t> CalibrationClock = {1000, 1000, 1000, 1010, 1020, 1050, 1090, 1100};
// The window opens at 1010. The polls 1020, 1050 and 1090 do not close it, 1090 being exactly 80
// ms on; 1100 does, as the fourth. A comparison that let 80 ms count as past would give 3.
constexpr std::int32_t CalibrationPolls = 4;

// A handler that records what it was given and answers Answer in AL.
DosRegisters seenRegisters{};
// Handlers and exit procedures are plain function pointers and cannot carry a test's state, so
// what they record lives at file scope and outlasts a test. SetUp puts the counters and the answer
// back.
int handlerCalls = 0;
std::uint8_t handlerAnswer = platform::CriticalFail;
void RecordingHandler(DosRegisters& registers) {
    // Copied before AL is written, so seenRegisters shows the block as it arrived, without this
    // handler's own answer.
    seenRegisters = registers;
    ++handlerCalls;
    registers.AX.Low = handlerAnswer;
}

int otherHandlerCalls = 0;
void OtherHandler(DosRegisters&) { ++otherHandlerCalls; }

// An exit procedure that counts its runs and notes vector 0x24 at that time.
int exitRuns = 0;
InterruptHandler vectorAtExit = nullptr;
void CountingExit() {
    ++exitRuns;
    // Read while the exit chain is running: it tells whether the vector was already restored when
    // this procedure got its turn, which a look at the vector afterwards could not.
    vectorAtExit = platform::GetInterruptHandler(platform::CriticalErrorVector);
}

// A block with a distinct value in every register.
DosRegisters Distinct() {
    // Since no two words are alike, comparing whole blocks also finds a register that was
    // exchanged with another or overwritten, and not just the one a test is about.
    DosRegisters r{};
    r.AX.SetWord(0x1234);
    r.BX.SetWord(0x2345);
    r.CX.SetWord(0x3456);
    r.DX.SetWord(0x4567);
    r.BP.SetWord(0x5678);
    r.SI.SetWord(0x6789);
    r.DI.SetWord(0x789A);
    r.DS.SetWord(0x89AB);
    r.ES.SetWord(0x9ABC);
    r.Flags.SetWord(0x0201);  // carry set, and one bit that must stay
    return r;
}

// The fixture gives its tests a scripted clock and a filled service table. host must be declared
// before scoped, which is built from it; members are destroyed in reverse order, so scoped goes
// while host still exists.
class HooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        handlerCalls = 0;
        otherHandlerCalls = 0;
        handlerAnswer = platform::CriticalFail;
        exitRuns = 0;
        vectorAtExit = nullptr;
        InitDosServiceVectors();
    }
    ClockHost host;
    ScopedHost scoped{host};
};

// --- The clock ---

TEST_F(HooksTest, ClockMillisecondsCountsFromMidnightInHundredths) {
    const struct {
        HostTime Time;
        std::int32_t Ms;
    } cases[] = {
        {{0, 0, 0, 0}, 0},           {{0, 0, 0, 1}, 10},          {{0, 0, 1, 0}, 1000},
        {{0, 1, 0, 0}, 60'000},      {{1, 0, 0, 0}, 3'600'000},   {{12, 34, 56, 78}, 45'296'780},
        {{23, 59, 59, 99}, 86'399'990},
    };
    for (const auto& c : cases) {
        // A single reading is scripted and must be enough: a second one could fall after the clock
        // has moved and mix two times. For 12:34:56.78 the sum is ((12 * 60 + 34) * 60 + 56) *
        // 1000 + 780 = 45'296'780.
        host.Play({c.Time});
        EXPECT_EQ(ClockMilliseconds(), c.Ms) << c.Time.Hour << ":" << c.Time.Minute << ":" << c.Time.Second << "."
                                             << c.Time.Hundredths;
        EXPECT_EQ(host.Reads, 1);
    }
}

DosRegisters clockCallRegisters{};
// Stands in for the dispatcher and answers as function 0x2C does: hour in CH, minute in CL, second
// in DH, hundredths in DL. The time is 1:02:03.04, or 3'723'040 ms; four different values show up
// any mix-up of the fields.
void FakeClockCall(DosRegisters& registers) {
    clockCallRegisters = registers;
    registers.CX.High = 1;
    registers.CX.Low = 2;
    registers.DX.High = 3;
    registers.DX.Low = 4;
}

TEST_F(HooksTest, ClockMillisecondsAsksTheServiceTableForFunction2CInACleanBlock) {
    DosServiceVectors.CallDos = &FakeClockCall;
    EXPECT_EQ(ClockMilliseconds(), ((1 * 60 + 2) * 60 + 3) * 1000 + 40);
    DosRegisters expected{};
    expected.AX.High = 0x2C;
    expected.DS.SetWord(ProgramDataSegment);
    expected.ES.SetWord(ProgramDataSegment);
    // Compares the whole block, so a register left uncleared before the call fails here, even one
    // the function does not read.
    EXPECT_EQ(clockCallRegisters, expected);
    // No host reading may happen: with the table entry replaced, one would mean that the time was
    // fetched past the table.
    EXPECT_EQ(host.Reads, 0);
}

// A deadline is the start plus the wait and is not reduced at midnight, so it may exceed a day,
// which the clock never shows. Then two things must hold: now lies below start, and now is past
// the deadline less one day. With start 86'399'000 and deadline Day + 1000, 1000 is not enough and
// 1010 is. Being exactly on the deadline does not count as past it.
TEST(DeadlinePassed, WaitsForTheWrapBeforeADeadlinePastMidnight) {
    constexpr std::int32_t Day = MillisecondsPerDay;
    const struct {
        std::int32_t Now, Start, Deadline;
        bool Passed;
    } cases[] = {
        // Within one day: past the deadline, wherever the start lies.
        {500, 0, 1000, false},
        {1000, 0, 1000, false},
        {1010, 0, 1000, true},
        {0, 500, 1000, false},
        {86'399'990, 86'399'000, Day - 10, false},
        {86'399'990, 86'399'000, Day - 20, true},
        // At or past midnight: not before the clock has wrapped below start.
        {86'399'000, 86'399'000, Day + 1000, false},
        {86'399'990, 86'399'000, Day + 1000, false},
        {0, 86'399'000, Day + 1000, false},
        {1000, 86'399'000, Day + 1000, false},
        {1010, 86'399'000, Day + 1000, true},
        {86'398'990, 86'399'000, Day + 1000, true},
        {86'399'990, 86'399'500, Day, false},
        {0, 86'399'500, Day, false},
        {10, 86'399'500, Day, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeadlinePassed(c.Now, c.Start, c.Deadline), c.Passed)
            << "now " << c.Now << " start " << c.Start << " deadline " << c.Deadline;
    }
}

// --- The busy wait ---

TEST_F(HooksTest, TheFirstWaitOnlyCalibratesWhateverItIsAsked) {
    // Polls is the value CalibratedLoops must end with. In the midnight case the clock changes at
    // 86'399'950, so the window runs to 30 ms after midnight; the polls are 86'399'990, 0, 20, 30
    // and 40, and only the fifth is past it.
    const struct {
        std::int32_t Ms;
        std::vector<HostTime> Clock;
        std::int32_t Polls;
    } cases[] = {
        {0, Readings(CalibrationClock), CalibrationPolls},
        {-250, Readings(CalibrationClock), CalibrationPolls},
        {500, Readings(CalibrationClock), CalibrationPolls},
        {5'000'000, Readings(CalibrationClock), CalibrationPolls},
        // The clock changes at once and the first poll is past the window.
        {0, Readings({2000, 2010, 2100}), 1},
        // A long stand before the change does not count.
        {0, Readings({3000, 3000, 3000, 3000, 3000, 3000, 3010, 3090, 3100}), 2},
        // A window across midnight ends only after the wrap.
        {0, Readings({86'399'940, 86'399'950, 86'399'990, 0, 20, 30, 40}), 5},
    };
    for (const auto& c : cases) {
        // -1 stands for "not calibrated yet" and must be set again for each case, because the wait
        // below replaces it with a count and the next wait would then really wait.
        CalibratedLoops = -1;
        host.Play(c.Clock);
        WaitMilliseconds(c.Ms);
        EXPECT_EQ(CalibratedLoops, c.Polls) << "ms " << c.Ms;
        // Every scripted reading and no more: the requested wait is not made.
        EXPECT_EQ(host.Reads, static_cast<int>(c.Clock.size())) << "ms " << c.Ms;
    }
}

TEST_F(HooksTest, AfterCalibrationNothingOrLessIsNoWaitAtAll) {
    // With a count in place the wait takes its normal path. No reading at all means that it
    // returns before it even asks for a start time; the smallest 32-bit value checks that a
    // negative request is not turned round or wrapped into a long one.
    CalibratedLoops = 5;
    for (const std::int32_t ms : {0, -1, -3'600'001, std::numeric_limits<std::int32_t>::min()}) {
        host.Play(Readings({1000}));
        WaitMilliseconds(ms);
        EXPECT_EQ(host.Reads, 0) << "ms " << ms;
        EXPECT_EQ(CalibratedLoops, 5);
    }
}

TEST_F(HooksTest, WaitsUpToASecondCountPollsWhateverTheClockSays) {
    // The iterations are Ms x Loops / 110, rounded down, but at least one: 999 x 11 / 110 = 99.9
    // gives 99, and 50 x 1 / 110 gives 0 and so one. In the last case 3'000'000'000 does not fit
    // 32 signed bits and becomes -1'294'967'296.
    const struct {
        std::int32_t Ms;
        std::int32_t Loops;
        int Iterations;
    } cases[] = {
        {1000, 33, 300},
        {1000, 110, 1000},
        {1000, 1, 9},
        {999, 11, 99},
        {220, 1, 2},
        {110, 1, 1},
        // A target of 0 still makes one iteration.
        {50, 1, 1},
        {1, 109, 1},
        // 1000 x 3,000,000 keeps its low 32 bits: a negative target, one iteration.
        {1000, 3'000'000, 1},
    };
    for (const auto& c : cases) {
        CalibratedLoops = c.Loops;
        // A clock that stands still, and one that jumps five seconds at every reading.
        host.Play(Readings({40'000'000}));
        WaitMilliseconds(c.Ms);
        // One reading is taken at the start and one in each iteration. On a clock that stands
        // still, a wait that went by the time would run into ClockOverrun.
        EXPECT_EQ(host.Reads, 1 + c.Iterations) << "ms " << c.Ms << " loops " << c.Loops << ", still clock";
        std::vector<HostTime> jumping;
        // The second reading is already five seconds on, so a wait that went by the time would
        // stop after one iteration. The script holds one reading more than the wait should take.
        for (int i = 0; i <= c.Iterations + 1; ++i) jumping.push_back(Reading(i * 5000 % MillisecondsPerDay));
        host.Play(jumping);
        WaitMilliseconds(c.Ms);
        EXPECT_EQ(host.Reads, 1 + c.Iterations) << "ms " << c.Ms << " loops " << c.Loops << ", jumping clock";
    }
}

TEST_F(HooksTest, LongerWaitsEndAtTheFirstReadingPastTheirDeadline) {
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    // The deadline is the first reading plus the request, capped at 3'600'000: 5000 + 1001 = 6001,
    // which 6000 has not passed and 6010 has. Without the cap the request of 3'600'010 would never
    // be over on a clock that stops at 3'600'010, and adding Max to 1000 would overflow.
    const struct {
        std::int32_t Ms;
        std::vector<HostTime> Clock;  // the last reading is the first past the deadline
    } cases[] = {
        {1001, Readings({5000, 5500, 6000, 6010})},
        {3'600'000, Readings({0, 1'800'000, 3'600'000, 3'600'010})},
        // Longer requests wait 3,600,000 ms.
        {3'600'010, Readings({0, 3'600'000, 3'600'010})},
        {5'000'000, Readings({0, 3'600'000, 3'600'010})},
        {Max, Readings({1000, 3'601'000, 3'601'010})},
        // A deadline past midnight: the readings before the wrap do not end it.
        {2000, Readings({86'399'000, 86'399'500, 86'399'990, 0, 500, 1000, 1010})},
        {3'600'000, Readings({84'600'000, 86'399'990, 0, 1'800'000, 1'800'010})},
    };
    for (const auto& c : cases) {
        // Any count but -1 will do; it keeps the wait from calibrating and using up the script.
        CalibratedLoops = 5;
        host.Play(c.Clock);
        // An endless wait ends in ClockOverrun; caught here, it fails its own case and the
        // remaining ones still run.
        EXPECT_NO_THROW(WaitMilliseconds(c.Ms)) << "ms " << c.Ms;
        EXPECT_EQ(host.Reads, static_cast<int>(c.Clock.size())) << "ms " << c.Ms;
    }
}

// --- Start-up ---

TEST_F(HooksTest, InitFileServiceCalibratesInstallsTheHandlerAndHeadsTheExitChain) {
    const struct {
        InterruptHandler Vector;
        platform::ExitProcedure Head;
    } cases[] = {
        {&platform::PlatformCriticalErrorHandler, nullptr},
        {&RecordingHandler, &CountingExit},
    };
    for (const auto& c : cases) {
        testing_support::ResetProgramState();
        InitDosServiceVectors();
        // The handler and the exit head must be in place before InitFileService, which takes over
        // both and remembers what it found. The second case shows that it saves whatever is there,
        // not just the platform's handler and an empty chain.
        platform::SetInterruptHandler(platform::CriticalErrorVector, c.Vector);
        platform::ExitChainHead = c.Head;
        host.Play(Readings(CalibrationClock));
        InitFileService();
        EXPECT_EQ(CalibratedLoops, CalibrationPolls);
        EXPECT_EQ(host.Reads, static_cast<int>(CalibrationClock.size()));
        EXPECT_EQ(platform::GetInterruptHandler(platform::CriticalErrorVector), &CriticalErrorHandler);
        EXPECT_EQ(PreviousCriticalHandler, c.Vector);
        EXPECT_EQ(platform::ExitChainHead, &FileServiceExit);
        EXPECT_EQ(PreviousExitProcedure, c.Head);
    }
}

TEST_F(HooksTest, TheServiceTableIsEmptyUntilFilledAndThenReachesEachService) {
    // SetUp has already filled the table, so it is emptied first; otherwise the null checks would
    // say nothing about the state before InitDosServiceVectors.
    ResetFileServiceState();
    EXPECT_EQ(DosServiceVectors.CallDos, nullptr);
    EXPECT_EQ(DosServiceVectors.CallInterrupt, nullptr);
    EXPECT_EQ(DosServiceVectors.CallInterruptEntry3, nullptr);
    EXPECT_EQ(DosServiceVectors.GetDosVersion, nullptr);
    EXPECT_EQ(DosServiceVectors.SetInterruptVector, nullptr);
    EXPECT_EQ(DosServiceVectors.GetInterruptVector, nullptr);
    EXPECT_EQ(DosServiceVectors.GetClockTime, nullptr);
    EXPECT_EQ(DosServiceVectors.GetCalendarDate, nullptr);

    InitDosServiceVectors();
    DosRegisters r{};
    r.AX.High = 0x30;
    DosServiceVectors.CallDos(r);
    EXPECT_EQ(r.AX.Low, platform::DosVersionMajor);

    ASSERT_NE(DosServiceVectors.CallInterrupt, nullptr);
    EXPECT_EQ(DosServiceVectors.CallInterruptEntry3, DosServiceVectors.CallInterrupt);
    r = {};
    r.AX.High = 0x30;
    // Vector 0x21 must reach the same dispatcher as CallDos, while 0x60 below must reach the
    // handler that was set for it, with the block handed over unchanged.
    DosServiceVectors.CallInterrupt(0x21, r);
    EXPECT_EQ(r.AX.Low, platform::DosVersionMajor);
    platform::SetInterruptHandler(0x60, &RecordingHandler);
    r = Distinct();
    DosServiceVectors.CallInterrupt(0x60, r);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(seenRegisters, Distinct());

    const platform::DosVersion version = DosServiceVectors.GetDosVersion();
    EXPECT_EQ(version.Major, platform::DosVersionMajor);
    EXPECT_EQ(version.Minor, platform::DosVersionMinor);

    DosServiceVectors.SetInterruptVector(0x61, &OtherHandler);
    EXPECT_EQ(platform::GetInterruptHandler(0x61), &OtherHandler);
    InterruptHandler found = nullptr;
    DosServiceVectors.GetInterruptVector(0x60, found);
    EXPECT_EQ(found, &RecordingHandler);

    host.Play({{12, 34, 56, 78}});
    platform::ClockTime time{};
    DosServiceVectors.GetClockTime(time);
    EXPECT_EQ(time.Hour, 12);
    EXPECT_EQ(time.Minute, 34);
    EXPECT_EQ(time.Second, 56);
    EXPECT_EQ(time.Hundredths, 78);

    platform::CalendarDate date{};
    DosServiceVectors.GetCalendarDate(date);
    EXPECT_EQ(date.Year, 2024);
    EXPECT_EQ(date.Month, 2);
    EXPECT_EQ(date.Day, 29);
    EXPECT_EQ(date.DayOfWeek, 4);
}

TEST(ClearRegisters, ZeroesAllTwentyBytesThenLoadsTheDataSegment) {
    DosRegisters r{};
    // A non-zero fill makes a byte that ClearRegisters skips visible. Comparing raw bytes also
    // pins the order of the registers in the block, which a comparison by member would not.
    std::memset(&r, 0xA5, sizeof r);
    ClearRegisters(r);
    unsigned char bytes[sizeof r];
    std::memcpy(bytes, &r, sizeof r);
    // AX BX CX DX BP SI DI: 0; DS, ES: 1E40 low byte first; Flags: 0.
    const unsigned char expected[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x1E, 0x40, 0x1E, 0, 0};
    for (std::size_t i = 0; i < sizeof r; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

// --- The critical-error handler ---

TEST_F(HooksTest, OnlyDriveNotReadySetsTheFlagAndEveryErrorReachesThePreviousHandler) {
    // This order matters: InstallCriticalErrorHandler keeps the handler it finds as the previous
    // one, so the recorder has to be in the vector first.
    platform::SetInterruptHandler(platform::CriticalErrorVector, &RecordingHandler);
    InstallCriticalErrorHandler();
    handlerAnswer = platform::CriticalRetry;
    // The error code is the low byte of DI, and the whole byte counts: 0x0200 has code 0, and
    // 0x0012 is not 2. The rows with the flag already set show that the handler only ever sets it;
    // a different error does not clear it.
    const struct {
        std::uint16_t DI;
        bool FlagBefore;
        bool FlagAfter;
    } cases[] = {
        {0x0002, false, true},  {0x0002, true, true},   {0x7F02, false, true},  // the high byte plays no part
        {0x0000, false, false}, {0x0000, true, true},   {0x0001, false, false}, {0x000C, true, true},
        {0x000C, false, false}, {0x0200, false, false}, {0x0012, false, false},
    };
    for (const auto& c : cases) {
        Status.DriveNotReadyFlag = c.FlagBefore;
        handlerCalls = 0;
        DosRegisters given = Distinct();
        given.DI.SetWord(c.DI);
        DosRegisters r = given;
        CriticalErrorHandler(r);
        EXPECT_EQ(Status.DriveNotReadyFlag, c.FlagAfter) << "DI " << c.DI;
        EXPECT_EQ(handlerCalls, 1) << "DI " << c.DI;
        // The previous handler must get the block as it was received, and its answer in AL must
        // come back with the other registers untouched.
        EXPECT_EQ(seenRegisters, given) << "DI " << c.DI;
        DosRegisters answered = given;
        answered.AX.Low = platform::CriticalRetry;
        EXPECT_EQ(r, answered) << "DI " << c.DI;
    }
}

TEST_F(HooksTest, ThePreviousHandlersAnswerIsTheAnswerOfTheVector) {
    platform::SetInterruptHandler(platform::CriticalErrorVector, &RecordingHandler);
    InstallCriticalErrorHandler();
    // Whatever the previous handler answers (0 to 3) is the vector's answer.
    for (const std::uint8_t answer : {std::uint8_t{0}, platform::CriticalRetry, std::uint8_t{2}, platform::CriticalFail}) {
        // Code 2 is among them because the handler does extra work for it, setting the flag, and
        // that must not change the answer.
        for (const std::uint8_t code : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{12}}) {
            handlerAnswer = answer;
            EXPECT_EQ(platform::RaiseCriticalError(code), answer) << "code " << int{code};
            EXPECT_EQ(seenRegisters.DI.Low, code);
        }
    }
}

TEST_F(HooksTest, WithNoPreviousHandlerTheBlockComesBackAsReceived) {
    platform::SetInterruptHandler(platform::CriticalErrorVector, nullptr);
    InstallCriticalErrorHandler();
    DosRegisters given = Distinct();
    given.DI.SetWord(2);
    DosRegisters r = given;
    CriticalErrorHandler(r);
    // Without a handler to pass to, nobody writes AL, so it keeps the 0x34 it came with. The flag
    // is still set, as that does not depend on the chain.
    EXPECT_EQ(r, given);
    EXPECT_TRUE(Status.DriveNotReadyFlag);
}

TEST_F(HooksTest, ADeviceErrorOfTheFileLayerNotesANotReadyDriveAndFails) {
    ScratchDir dir;
    dir.Enter();
    dir.WriteFile("DATA.BIN", {1, 2, 3, 4});
    host.Play(Readings(CalibrationClock));
    // Puts CriticalErrorHandler in the vector before the reads below. A failed read then travels
    // from the host's errno through the file layer to that handler, which notes the drive, and
    // back as a result code.
    InitFileService();
    platform::RecordFile file{};
    platform::AssignFile(file, "DATA.BIN");
    ASSERT_EQ(platform::OpenFile(file, 4), platform::IoOk);
    const struct {
        int Errno;
        platform::IoResultCode Code;
        bool Flag;
    } cases[] = {{ENXIO, 152, true}, {ENOMEDIUM, 152, true}, {EROFS, 150, false}, {EIO, 162, false}};
    unsigned char buffer[4] = {};
    for (const auto& c : cases) {
        Status.DriveNotReadyFlag = false;
        // Set only after the file has been opened, so that the failure strikes the block read
        // alone.
        host.ReadErrno = c.Errno;
        host.FileReads = 0;
        EXPECT_EQ(platform::ReadBlock(file, buffer), c.Code) << "errno " << c.Errno;
        EXPECT_EQ(Status.DriveNotReadyFlag, c.Flag) << "errno " << c.Errno;
        EXPECT_EQ(host.FileReads, 1) << "errno " << c.Errno;  // failed, not retried
    }
    host.ReadErrno = 0;
    (void)platform::CloseFile(file);
}

// --- Shutdown ---

TEST_F(HooksTest, EveryEndOfTheProgramPutsTheVectorBackAndRunsTheExitProcedureOnce) {
    const struct {
        const char* Name;
        std::function<void()> End;
        int Status;
    } cases[] = {
        {"normal end", [] { platform::Halt(0); }, 0},
        {"fatal error", [] { recfile::FatalError("Error reading file PLAYERS.QZT", 152); }, recfile::FatalErrorStatus},
        {"run-time error", [] { platform::RunError(2, "PLAYERS.QZT"); }, 2},
    };
    for (const auto& c : cases) {
        testing_support::ResetProgramState();
        exitRuns = 0;
        vectorAtExit = nullptr;
        InitDosServiceVectors();
        // These two are what the program finds at its start. At its end FileServiceExit must put
        // OtherHandler back and then let CountingExit run, which is why that procedure sees
        // OtherHandler in the vector.
        platform::SetInterruptHandler(platform::CriticalErrorVector, &OtherHandler);
        platform::ExitChainHead = &CountingExit;
        host.Play(Readings(CalibrationClock));
        InitFileService();
        ASSERT_EQ(platform::GetInterruptHandler(platform::CriticalErrorVector), &CriticalErrorHandler);
        // Under the test host the end of the program arrives as a ProgramExit that carries the
        // status. If End simply returns, the program went on past its end, and that is a failure.
        try {
            c.End();
            ADD_FAILURE() << c.Name << " did not end the program";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.Status, c.Status) << c.Name;
        }
        EXPECT_EQ(platform::GetInterruptHandler(platform::CriticalErrorVector), &OtherHandler) << c.Name;
        // FileServiceExit alone puts CountingExit back at the head, after it restored the vector.
        EXPECT_EQ(exitRuns, 1) << c.Name;
        EXPECT_EQ(vectorAtExit, &OtherHandler) << c.Name;
        // An empty head shows that the chain was used up: CountingExit was taken off it as well,
        // so it cannot run twice.
        EXPECT_EQ(platform::ExitChainHead, nullptr) << c.Name;
    }
}

// --- The DOS dispatcher ---

TEST_F(HooksTest, Function2AGivesTheDate) {
    const platform::HostDate dates[] = {{2024, 2, 29, 4}, {1999, 12, 31, 5}, {2000, 1, 1, 6}, {2107, 7, 4, 0}};
    for (const platform::HostDate& d : dates) {
        host.Today = d;
        DosRegisters r = Distinct();
        r.AX.High = 0x2A;
        // Copied after AH is set, so the function number is expected to survive: only AL, CX, DX
        // and the carry change.
        DosRegisters expected = r;
        platform::MsDos(r);
        expected.CX.SetWord(static_cast<std::uint16_t>(d.Year));
        expected.DX.High = static_cast<std::uint8_t>(d.Month);
        expected.DX.Low = static_cast<std::uint8_t>(d.Day);
        expected.AX.Low = static_cast<std::uint8_t>(d.DayOfWeek);
        // Success clears carry, bit 0, and leaves the other bit: 0x0201 becomes 0x0200.
        expected.Flags.SetWord(0x0200);
        EXPECT_EQ(r, expected) << d.Year << "-" << d.Month << "-" << d.Day;
    }
}

TEST_F(HooksTest, Function2CGivesTheTimeOfDay) {
    host.Play({{23, 59, 59, 99}});
    DosRegisters r = Distinct();
    r.AX.High = 0x2C;
    // AL is no part of this answer, so the 0x34 from Distinct must still be there afterwards.
    DosRegisters expected = r;
    platform::MsDos(r);
    expected.CX.High = 23;
    expected.CX.Low = 59;
    expected.DX.High = 59;
    expected.DX.Low = 99;
    expected.Flags.SetWord(0x0200);
    EXPECT_EQ(r, expected);
}

TEST_F(HooksTest, Function30GivesVersionFiveWithBxAndCxZero) {
    DosRegisters r = Distinct();
    r.AX.High = 0x30;
    DosRegisters expected = r;
    platform::MsDos(r);
    // The major version goes to AL and the minor to AH, so 5.0 reads 0x0005. BX and CX come in
    // non-zero, which makes their clearing visible.
    expected.AX.SetWord(0x0005);
    expected.BX.SetWord(0);
    expected.CX.SetWord(0);
    expected.Flags.SetWord(0x0200);
    EXPECT_EQ(r, expected);
}

TEST_F(HooksTest, AnUnknownFunctionSetsCarryWithAxOne) {
    for (const std::uint8_t function :
         std::initializer_list<std::uint8_t>{0x00, 0x01, 0x25, 0x2B, 0x2D, 0x31, 0x35, 0x4C, 0xFF}) {
        DosRegisters r = Distinct();
        r.AX.High = function;
        // Distinct has carry set; it is cleared here, or the test could not tell that the
        // dispatcher sets it.
        r.Flags.SetWord(0x0200);
        DosRegisters expected = r;
        platform::MsDos(r);
        // The error fills the whole of AX, so the function number in AH is gone after a refusal.
        expected.AX.SetWord(platform::DosInvalidFunction);
        expected.Flags.SetWord(0x0201);
        EXPECT_EQ(r, expected) << "AH " << int{function};
    }
}

TEST_F(HooksTest, IntrSendsVector21ToTheDispatcherAndOthersToTheirHandler) {
    DosRegisters r{};
    r.AX.High = 0x30;
    platform::Intr(0x21, r);
    EXPECT_EQ(r.AX.Low, platform::DosVersionMajor);

    platform::SetInterruptHandler(0x60, &RecordingHandler);
    handlerAnswer = 0x77;
    r = Distinct();
    platform::Intr(0x60, r);
    EXPECT_EQ(seenRegisters, Distinct());
    EXPECT_EQ(r.AX.Low, 0x77);

    r = Distinct();
    platform::Intr(0x67, r);  // no handler: nothing happens
    EXPECT_EQ(r, Distinct());
    // Still one call, from vector 0x60: neither 0x21 nor the empty 0x67 was sent to the recorder.
    EXPECT_EQ(handlerCalls, 1);
}

}  // namespace
