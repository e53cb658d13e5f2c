#pragma once
// The one writer of the programs' JSON: values appended to a string as they
// come, with no whitespace, the commas and the closing brackets kept by the
// writer, a document written whole or in pieces (a record at a time, or the
// report of a run from its start to its end). Strings are valid UTF-8
// whatever their bytes: ", \ and control characters are escaped as \u00XX
// (\u000a for a newline), each byte that is not part of a UTF-8 character
// is written as U+FFFD, and a name that lost bytes so carries them as hex
// in a member of its own. Integers are written in full, as std::to_chars
// writes them. Nothing here throws but the string's own allocation.
//
// Ours rather than a library's: a library's escapes and replacements
// differ from these (short escapes such as \n; one U+FFFD for a cut
// sequence where these give one per byte), and the documents must stay
// byte for byte as scripts and their pins know them.
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace text {

// A member of a small object of figures: a number, a boolean, a text or null.
class JsonMember {
public:
    JsonMember(std::string_view key, std::nullptr_t) : key_(key) {}
    JsonMember(std::string_view key, bool value) : key_(key), kind_(Kind::Bool), bool_(value) {}
    JsonMember(std::string_view key, const char* value) : key_(key), kind_(Kind::Text), text_(value) {}
    JsonMember(std::string_view key, std::string_view value) : key_(key), kind_(Kind::Text), text_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonMember(std::string_view key, T value) : key_(key) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            signed_ = value;
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = value;
        }
    }

private:
    friend class JsonWriter;
    enum class Kind { Null, Bool, Signed, Unsigned, Text };
    std::string_view key_;
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    std::string_view text_;
};

class JsonWriter {
public:
    // Appends to out; a document written in pieces takes each piece from
    // out and clears it, the writer keeping its place in the document.
    explicit JsonWriter(std::string& out) : out_(&out) {}

    JsonWriter& BeginObject() { return Open('{', '}'); }
    JsonWriter& BeginArray() { return Open('[', ']'); }
    // Ends the innermost object or array.
    JsonWriter& End();

    // A member's name; its value comes next.
    JsonWriter& Key(std::string_view key);
    // A member named by a table's index, "3".
    JsonWriter& IndexKey(int index);

    JsonWriter& String(std::string_view text);
    // Code page 437 bytes as their UTF-8 characters.
    JsonWriter& Cp437String(std::string_view bytes);
    // Bytes as one string of hex digits, two a byte.
    JsonWriter& HexString(std::span<const std::uint8_t> bytes);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonWriter& Number(T value) {
        BeforeValue();
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        (void)error;  // 24 digits hold every 64-bit integer
        out_->append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The member "key":"NAME" of a name; when the name is not UTF-8, so that
    // its string lost bytes, also "key_hex":"..." with its bytes as hex digits.
    JsonWriter& Name(std::string_view key, std::string_view name);
    // Each member, in the order given.
    JsonWriter& Members(std::initializer_list<JsonMember> members);
    // A whole value written before by a JsonWriter of its own, as it is.
    JsonWriter& Json(std::string_view json);

    // Whether every object and array begun has ended.
    [[nodiscard]] bool Complete() const { return depth_ == 0; }

private:
    static constexpr std::size_t MaxDepth = 16;

    JsonWriter& Open(char open, char close);
    // The comma before a value, unless it is a member's or the first.
    void BeforeValue();

    std::string* out_;
    std::size_t depth_ = 0;
    bool afterKey_ = false;
    bool any_[MaxDepth + 1] = {};  // whether the level holds a value yet (0: the top)
    char close_[MaxDepth] = {};
};

}  // namespace text
