#pragma once
// SHA-256 of a byte string, written out as 64 lower-case hex digits: the
// digests the tests pin can be checked with any sha256sum.
#include <string>
#include <vector>

namespace testing_support {

std::string Sha256Hex(const std::vector<unsigned char>& bytes);

}  // namespace testing_support
