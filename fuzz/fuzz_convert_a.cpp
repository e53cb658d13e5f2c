// PLYCONVA's conversion of one source record: the input is the record's
// 18688 bytes (cut or zero-padded), converted as record 0 into a target that
// starts zeroed, as the first record of a run finds it. Starting each input
// from zero keeps every input reproducible on its own; what one record leaves
// behind for the next is the whole-file target's business.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "memory_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::FuzzHost& host = fuzz_support::StartInput();
    static const auto source = std::make_unique<records::SourcePlayerRecord>();
    fuzz_support::LoadRecord(data, size, 0, *source);
    const auto run = std::make_unique<memory_run::RunA>();
    (void)fuzz_support::WriteAndCheckA(host, *run, *source, 0);
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
    return fuzz_support::MutateRecords(data, size, maxSize, seed, &LLVMFuzzerMutate);
}
