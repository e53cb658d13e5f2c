// The progress line on standard error: shown only on a terminal and only
// after a second, redrawn at most four times a second, with the share done
// and from three seconds on the time left, and erased before every other
// write and at every end. The clock is the test's.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/console.h"
#include "dos/runtime.h"
#include "test_host.h"

namespace {

using testing_support::ScopedHost;

// A host whose clock reads what the test sets and whose standard error may be a terminal.
class ClockHost : public testing_support::TestHost {
public:
    std::int64_t Now = 0;
    bool ErrorIsTerminal = true;
    std::int64_t Milliseconds() override { return Now; }
    bool StreamIsTerminal(platform::Stream stream) override {
        return stream == platform::Stream::Error ? ErrorIsTerminal : TestHost::StreamIsTerminal(stream);
    }
};

struct Step {
    enum Kind { Show, Line, Advice, End, Halt } What;
    std::int64_t Time;   // the clock when the step is taken
    std::int32_t Record = 0;  // for Show
};

struct Case {
    const char* What;
    bool Terminal;
    std::vector<Step> Steps;
    std::string Console;  // both streams, in the order written
};

// What the line shows and what erases "plyconva: record N of 10 (P%)" (30 or 32 characters).
std::string Drawn(int record) {
    return "\rplyconva: record " + std::to_string(record) + " of 10 (" + std::to_string(record * 10) + "%)";
}
std::string Erased(int record) { return "\r" + std::string(Drawn(record).size() - 1, ' ') + "\r"; }

TEST(ProgressLine, AppearsAfterASecondAtMostFourTimesASecondAndIsGoneBeforeEveryOtherWrite) {
    const Case cases[] = {
        {"not within the first second", true, {{Step::Show, 0, 0}, {Step::Show, 500, 1}, {Step::Show, 1000, 2}}, ""},
        {"after a second", true, {{Step::Show, 0, 0}, {Step::Show, 1001, 1}}, Drawn(2)},
        {"not again within a quarter of a second", true,
         {{Step::Show, 1001, 0}, {Step::Show, 1100, 1}, {Step::Show, 1250, 2}, {Step::Show, 1251, 3}},
         Drawn(1) + Drawn(4)},
        {"erased before a console line, then drawn again", true,
         {{Step::Show, 1500, 4}, {Step::Line, 1600}, {Step::Show, 1700, 5}, {Step::Show, 1800, 6}},
         Drawn(5) + Erased(5) + "x\n" + Drawn(7)},
        {"erased before an advice line", true, {{Step::Show, 2000, 8}, {Step::Advice, 2000}},
         Drawn(9) + Erased(9) + "advice\n"},
        {"a wider number covers the narrower one", true, {{Step::Show, 2000, 8}, {Step::Show, 2500, 9}, {Step::End, 2500}},
         Drawn(9) + Drawn(10) + Erased(10)},
        {"erased at the end, and not shown after it", true,
         {{Step::Show, 2000, 3}, {Step::End, 2000}, {Step::Show, 9000, 4}, {Step::Line, 9000}},
         Drawn(4) + Erased(4) + "x\n"},
        {"erased when the program ends", true, {{Step::Show, 2000, 3}, {Step::Halt, 2000}}, Drawn(4) + Erased(4)},
        {"an end with nothing shown writes nothing", true, {{Step::Show, 10, 3}, {Step::End, 20}, {Step::Halt, 20}}, ""},
        {"the time left from three seconds on", true, {{Step::Show, 2750, 2}, {Step::Show, 3000, 4}},
         Drawn(3) + "\rplyconva: record 5 of 10 (50%), 0:03 left"},  // 3000 ms * 5 left / 5 done
        {"a shorter line is blanked to the end of the longer one", true,
         {{Step::Show, 100000, 0}, {Step::Show, 100250, 1}, {Step::End, 100250}},
         "\rplyconva: record 1 of 10 (10%), 15:00 left"  // 100000 ms * 9 / 1
         "\rplyconva: record 2 of 10 (20%), 6:41 left "  // 100250 ms * 8 / 2, rounded up
         "\r" + std::string(42, ' ') + "\r"},
        {"hours, minutes and seconds", true, {{Step::Show, 500000, 0}},
         "\rplyconva: record 1 of 10 (10%), 1:15:00 left"},
        {"nothing when standard error is no terminal", false,
         {{Step::Show, 0, 0}, {Step::Show, 5000, 1}, {Step::Line, 5000}, {Step::Show, 9000, 2}, {Step::Halt, 9000}},
         "x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ClockHost host;
        host.ErrorIsTerminal = c.Terminal;
        ScopedHost scoped(host);
        platform::StartProgress("plyconva", 10);
        for (const Step& step : c.Steps) {
            host.Now = step.Time;
            switch (step.What) {
                case Step::Show: platform::ShowProgress(step.Record); break;
                case Step::Line: platform::WriteLine("x"); break;
                case Step::Advice: platform::WriteAdviceLine("advice"); break;
                case Step::End: platform::EndProgress(); break;
                case Step::Halt:
                    EXPECT_THROW(platform::Halt(0), testing_support::ProgramExit);
                    break;
            }
        }
        EXPECT_EQ(host.Console, c.Console);
        platform::EndProgress();
    }
}

}  // namespace
