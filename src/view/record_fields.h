#pragma once
// The fields of each record layout, named as the layouts name them and
// handed in layout order to a sink. The one walker serves every output form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace view {

// Receives the fields of one record. A field inside a table has an empty
// name: its place is the table's next index, counted from the table's lower
// bound. An entry (a struct element of a table) lies between BeginEntry and
// EndEntry and names its own fields.
class FieldSink {
public:
    virtual ~FieldSink() = default;
    // A byte, 16-bit or 32-bit value, read as unsigned.
    virtual void Unsigned(std::string_view name, std::uint32_t value) = 0;
    // A code byte read as a signed 8-bit value.
    virtual void Signed(std::string_view name, int value) = 0;
    // The significant characters of a text, as code page 437 bytes.
    virtual void Text(std::string_view name, std::string_view chars) = 0;
    // Bytes shown together. A byte table gives the index of its first
    // element; a plain byte area (an unread stretch, a whole block) gives none.
    virtual void Bytes(std::string_view name, std::span<const std::uint8_t> bytes, std::optional<int> low) = 0;
    virtual void BeginTable(std::string_view name, int low) = 0;
    virtual void EndTable() = 0;
    virtual void BeginEntry() = 0;
    virtual void EndEntry() = 0;
};

enum class Layout { Source, A, B };

// Bytes of one record in the file, in every layout.
inline constexpr std::size_t StoredRecordSize = 18688;

// Walks one stored record image of StoredRecordSize bytes in the given
// layout. In layout A that is the 18678-byte record followed by SourceHead,
// the copy of the source record's first 10 bytes. In the source layout only
// LastTable's stored elements 1..15 are shown.
void WalkRecord(Layout layout, std::span<const std::uint8_t, StoredRecordSize> image, FieldSink& sink);

}  // namespace view
