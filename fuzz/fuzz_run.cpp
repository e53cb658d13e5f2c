// A whole small player file through both tools: the input is cut into
// 18688-byte records (the last one zero-padded), at most MaxRecords, and each
// tool converts them one after the other into its one target record, never
// cleared in between, stamping each with its record number, until the last
// record or the first range error. Every record written must keep its
// layout's invariants, whatever the records before it left in the target.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "memory_run.h"

namespace {

constexpr int MaxRecords = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto source = std::make_unique<records::SourcePlayerRecord>();
    const int count = fuzz_support::RecordsIn(size, MaxRecords);

    fuzz_support::FuzzHost& host = fuzz_support::StartInput();
    const auto runA = std::make_unique<memory_run::RunA>();
    for (int n = 0; n < count; ++n) {
        fuzz_support::LoadRecord(data, size, n, *source);
        if (!fuzz_support::WriteAndCheckA(host, *runA, *source, static_cast<std::int16_t>(n))) break;
    }

    fuzz_support::StartInput();
    const auto runB = std::make_unique<memory_run::RunB>();
    for (int n = 0; n < count; ++n) {
        fuzz_support::LoadRecord(data, size, n, *source);
        if (!fuzz_support::WriteAndCheckB(host, *runB, *source, static_cast<std::int16_t>(n))) break;
    }
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
    return fuzz_support::MutateRecords(data, size, maxSize, seed, &LLVMFuzzerMutate);
}
