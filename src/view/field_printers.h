#pragma once
// The two output forms of a record: one line per field, or one JSON object.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "view/record_fields.h"

namespace view {

// Lines "name = value": names are paths such as FirstTable[2].Code509 with
// the tables' own indexes; texts in UTF-8 between double quotes, numbers in
// decimal, byte tables as hex bytes on one line after their index range,
// e.g. "Bytes98[1..5] = 00 1f 20 7e ff".
class TextPrinter final : public FieldSink {
public:
    explicit TextPrinter(std::string& out) : out_(out) {}

    void Unsigned(std::string_view name, std::uint32_t value) override;
    void Signed(std::string_view name, int value) override;
    void Text(std::string_view name, std::string_view chars) override;
    void Bytes(std::string_view name, std::span<const std::uint8_t> bytes, std::optional<int> low) override;
    void BeginTable(std::string_view name, int low) override;
    void EndTable() override;
    void BeginEntry() override;
    void EndEntry() override;

private:
    struct Level {
        std::string Path;
        bool IsTable = false;
        int Next = 0;  // a table's index of its next element
    };
    std::string NameOf(std::string_view name);
    void Line(std::string_view name, std::string_view value);

    std::string& out_;
    std::vector<Level> levels_;
};

// One JSON object whose keys are the field names, in layout order: texts as
// strings, numbers as numbers, tables as arrays from their lower bound on,
// entries as objects.
class JsonBuilder final : public FieldSink {
public:
    JsonBuilder();

    void Unsigned(std::string_view name, std::uint32_t value) override;
    void Signed(std::string_view name, int value) override;
    void Text(std::string_view name, std::string_view chars) override;
    void Bytes(std::string_view name, std::span<const std::uint8_t> bytes, std::optional<int> low) override;
    void BeginTable(std::string_view name, int low) override;
    void EndTable() override;
    void BeginEntry() override;
    void EndEntry() override;

    [[nodiscard]] const nlohmann::ordered_json& Result() const { return root_; }

private:
    nlohmann::ordered_json& Add(std::string_view name, nlohmann::ordered_json value);

    nlohmann::ordered_json root_;
    // The object or array being filled, innermost last. Only the innermost
    // one grows, so the pointers to the outer ones stay valid.
    std::vector<nlohmann::ordered_json*> open_;
};

}  // namespace view
