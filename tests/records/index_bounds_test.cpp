// Every table of every layout is indexed by its declared bounds: one past
// either end stops with run-time error 201 naming the index and the bounds,
// and touches nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/table.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "records/source_record.h"
#include "test_host.h"

namespace {

using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::TestHost;

// The AllZero checks at the end of the test can notice a stray write only because these objects
// start out as zeros.
struct Records {
    records::SourcePlayerRecord Source{};
    records::PlayerRecordA A{};
    records::PlayerRecordB B{};
    // Its 15 elements start at 7, so index 6 must be refused although it is not negative.
    layout::Table<int, 7, 21> Plain{};
};

// Access performs the one indexing that must stop. Where tables nest, the outer index is in range,
// as in SecondTable[1].Bytes442[6], so the index and bounds reported can only be those of the
// inner table.
struct BoundsCase {
    const char* What;
    std::function<void(Records&)> Access;
    int Index;
    const char* Bounds;
};

// Compares the raw bytes, so any padding in the object counts too, and gives up at the first
// nonzero one.
template <class Object>
bool AllZero(const Object& object) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&object);
    for (std::size_t i = 0; i < sizeof object; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(IndexBounds, OnePastEitherEndStops) {
    const BoundsCase cases[] = {
        {"a plain table below 7", [](Records& r) { (void)r.Plain[6]; }, 6, "7..21"},
        {"a plain table above 21", [](Records& r) { (void)r.Plain[22]; }, 22, "7..21"},
        {"source FirstTable[0]", [](Records& r) { (void)r.Source.FirstTable[0]; }, 0, "1..5"},
        {"source FirstTable[6]", [](Records& r) { (void)r.Source.FirstTable[6]; }, 6, "1..5"},
        {"layout A FirstTable[0]", [](Records& r) { (void)r.A.FirstTable[0]; }, 0, "1..5"},
        {"layout A SecondTable[6]", [](Records& r) { (void)r.A.SecondTable[6]; }, 6, "1..5"},
        {"layout A Bytes442[6]", [](Records& r) { (void)r.A.SecondTable[1].Bytes442[6]; }, 6, "7..21"},
        {"layout A Bytes442[22]", [](Records& r) { (void)r.A.SecondTable[1].Bytes442[22]; }, 22, "7..21"},
        {"layout A LastTable[26]", [](Records& r) { (void)r.A.LastTable[26]; }, 26, "1..25"},
        {"layout B LastTable[0]", [](Records& r) { r.B.LastTable[0] = 1; }, 0, "1..24"},
        {"layout B LastTable[25]", [](Records& r) { r.B.LastTable[25] = 1; }, 25, "1..24"},
        {"layout B FirstTable[6]", [](Records& r) { r.B.FirstTable[6].Head.Byte63 = 1; }, 6, "1..5"},
        {"layout B Bytes89[3]", [](Records& r) { r.B.FirstTable[1].Head.Bytes89[3] = 1; }, 3, "0..2"},
        {"layout B Bytes442[6]", [](Records& r) { r.B.SecondTable[1].Bytes442[6] = 1; }, 6, "7..21"},
        {"layout B Bytes457[14]", [](Records& r) { r.B.SecondTable[1].Bytes457[14] = 1; }, 14, "0..13"},
        {"layout B Texts0[6]", [](Records& r) { r.B.SecondTable[1].Texts0[6].Length = 1; }, 6, "1..5"},
    };
    // All cases share these objects, so a byte written by any of them is still there for the
    // checks after the loop. They live on the heap because each record takes more than 18,000
    // bytes.
    auto records = std::make_unique<Records>();
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.What);
        // With a host made anew for each case, the exact comparison of Console below sees the
        // message of this case alone.
        TestHost host;
        ScopedHost scoped(host);
        try {
            c.Access(*records);
            // Reached only when the access returns. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "the access did not stop";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.Status, 201);
        }
        // For the first case the whole console must read "Runtime error 201 at index 6 outside
        // 7..21." and the line end.
        EXPECT_EQ(host.Console, "Runtime error 201 at index " + std::to_string(c.Index) + " outside " + c.Bounds + ".\r\n");
    }
    // No stopped access wrote anything.
    EXPECT_TRUE(AllZero(records->Source));
    EXPECT_TRUE(AllZero(records->A));
    EXPECT_TRUE(AllZero(records->B));
    EXPECT_TRUE(AllZero(records->Plain));
}

}  // namespace
