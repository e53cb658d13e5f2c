#pragma once
// One field of a record set to a new value: the field as the operator names
// it (records/field_names.h), VALUE as a number, characters or hex bytes by
// the field's form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_names.h"

namespace edit {

using records::FieldTarget;

// The bytes that hold value in the field: a number for a byte (0..255),
// 16-bit (0..65535) or 32-bit value (0..4294967295), or for a code (-128..255,
// so -16 and 240 are the same byte); characters for a text (UTF-8, each
// stored as its code page 437 byte; the bytes past the new length are
// cleared); hex bytes for a byte table or area, two digits each, with or
// without spaces between bytes ("00 1f 20" or "001f20"), exactly as many as
// it holds. Without force, a code outside its range in this layout (in the
// source layout: a range a conversion checks) is refused. 0, or the status
// with the reason in problem: manual::UsageStatus for a lone hex digit (a
// byte not written as two), else manual::BadValueStatus.
[[nodiscard]] int EncodeValue(records::Layout layout, const FieldTarget& target, std::string_view value, bool force,
                              std::vector<std::uint8_t>& bytes, std::string& problem);

}  // namespace edit
