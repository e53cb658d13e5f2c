#pragma once
// What both invariant tests start from: a sample source record on the heap
// (a record is too big for a test's stack) and the bytes of a record.
#include <cstdint>
#include <memory>

#include "records/source_record.h"
#include "sample_players.h"

namespace invariants_test {

template <class Record>
const unsigned char* Image(const Record& record) {
    return reinterpret_cast<const unsigned char*>(&record);
}

inline std::unique_ptr<records::SourcePlayerRecord> SampleRecord(std::uint32_t seed, std::int32_t index) {
    auto source = std::make_unique<records::SourcePlayerRecord>();
    sample::FillSampleRecord(seed, index, *source);
    return source;
}

}  // namespace invariants_test
