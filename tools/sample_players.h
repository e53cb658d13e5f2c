#pragma once
// Sample player files: varied records that both tools accept, the same for
// the same seed. Used by the demo and by the tests of the programs.
#include <cstdint>

#include "records/source_record.h"

namespace sample {

// Fills the stored bytes of record `index` of a sample player file. Every
// byte is varied, stale characters past text lengths included; text lengths
// stay within capacity and every code lies in the range both tools accept.
void FillSampleRecord(std::uint32_t seed, std::int32_t index, records::SourcePlayerRecord& record);

}  // namespace sample
