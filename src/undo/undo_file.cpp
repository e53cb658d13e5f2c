/*
 * Keeps the undo record on disk and brings it back. WriteUndoFile has Compose lay out the title,
 * state byte, fields, images and seal in one static buffer and writes that out; ReadUndoFile has
 * the same buffer filled from the file and takes the fields off in the order Compose put them.
 * OpenUndoFile and MarkUndoFile serve to change the state byte alone, which lies outside the
 * sealed text, so the seal still matches afterwards.
 */
#include "undo/undo_file.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "state/new_file.h"

namespace undo {

namespace {

using platform::FileInfo;
using platform::HostSystem;
using platform::MessageText;

// The file: a title line, the state byte and a newline, then the sealed
// part (text lines with the two record images), then the seal.
constexpr std::string_view Title = "plyedit undo file\n";
// The title has 18 bytes, so the state byte is at offset 18 and the sealed part starts at 20,
// after the newline. MarkUndoFile writes at this offset.
constexpr std::size_t StateAt = Title.size();
constexpr std::size_t SealedFrom = StateAt + 2;
// Room for the lines and both images.
constexpr std::size_t Capacity = 2 * records::StoredRecordSize + 1024;

// Shared by Compose and ReadUndoFile: each overwrites what the other left, so views into it don't
// outlast the next read or write, and two threads can't use it at once.
std::uint8_t Buffer[Capacity];

// Appends to Buffer from its start. Capacity has to cover everything Compose sends through it.
class Writer {
public:
    void Text(std::string_view text) {
        std::memcpy(Buffer + size_, text.data(), text.size());
        size_ += text.size();
    }
    void Number(long long value) {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        (void)error;
        Text({digits, static_cast<std::size_t>(end - digits)});
    }
    void Digest(const checksum::Digest& digest) {
        char digits[state::DigestDigits];
        state::WriteDigest(digest, digits);
        Text({digits, sizeof digits});
    }
    void Line(std::string_view key, long long value) {
        Text(key);
        Text(" ");
        Number(value);
        Text("\n");
    }
    // The image is raw bytes and may contain newlines, so the reader finds its end by the fixed
    // size.
    void Image(std::string_view key, const std::uint8_t (&image)[records::StoredRecordSize]) {
        Text(key);
        Text("\n");
        std::memcpy(Buffer + size_, image, sizeof image);
        size_ += sizeof image;
        Text("\n");
    }
    [[nodiscard]] std::size_t Size() const { return size_; }

private:
    std::size_t size_ = 0;
};

// The order of the lines is the format: ReadUndoFile takes them in this order, and a change here
// needs the same change there and a new UndoFileVersion.
std::size_t Compose(const UndoRecord& undo) {
    Writer w;
    w.Text(Title);
    const char state[] = {static_cast<char>(undo.State), '\n'};
    w.Text({state, 2});
    w.Line("version", UndoFileVersion);
    w.Text("file ");
    w.Text(undo.File.View());
    w.Text("\n");
    w.Line("record", undo.Record);
    w.Line("device", static_cast<long long>(undo.Identity.Device));
    w.Line("inode", static_cast<long long>(undo.Identity.Inode));
    w.Line("size", undo.Identity.Size);
    w.Text("before ");
    w.Digest(undo.Before);
    w.Text("\n");
    w.Image("original", undo.Original);
    w.Image("edited", undo.Edited);
    char seal[state::SealLineSize];
    // Covers the bytes from SealedFrom up to here, and so has to run before the seal itself is
    // appended.
    state::WriteSealLine(Buffer + SealedFrom, w.Size() - SealedFrom, seal);
    w.Text({seal, sizeof seal});
    return w.Size();
}

// Reads the sealed part field by field.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The rest of the line after "key ".
    bool Line(std::string_view key, std::string_view& value) {
        // The size is tested before the byte after the key is looked at. From "version 1\n" the
        // value is "1" and ten bytes are removed; on failure the text stays as it was.
        if (!text_.starts_with(key) || text_.size() <= key.size() || text_[key.size()] != ' ') return false;
        const std::size_t end = text_.find('\n', key.size());
        if (end == std::string_view::npos) return false;
        value = text_.substr(key.size() + 1, end - key.size() - 1);
        text_.remove_prefix(end + 1);
        return true;
    }
    template <typename Int>
    bool Number(std::string_view key, Int& value) {
        std::string_view word;
        if (!Line(key, word)) return false;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The number must fill the whole word: "12x" stops at the x and is refused, as is an empty
        // word.
        return error == std::errc() && end == word.data() + word.size() && !word.empty();
    }
    bool Digest(std::string_view key, checksum::Digest& digest) {
        std::string_view word;
        return Line(key, word) && state::ReadDigest(word, digest);
    }
    bool Image(std::string_view key, std::uint8_t (&image)[records::StoredRecordSize]) {
        if (!text_.starts_with(key) || text_.size() < key.size() + 2 + sizeof image || text_[key.size()] != '\n' ||
            text_[key.size() + 1 + sizeof image] != '\n') {
            return false;
        }
        std::memcpy(image, text_.data() + key.size() + 1, sizeof image);
        text_.remove_prefix(key.size() + 2 + sizeof image);
        return true;
    }
    [[nodiscard]] bool AtEnd() const { return text_.empty(); }

private:
    std::string_view text_;
};

state::Outcome Say(MessageText& why, std::string_view what, state::Outcome outcome) {
    why = MessageText(what);
    return outcome;
}

bool IsState(char c) {
    return c == static_cast<char>(UndoState::Begun) || c == static_cast<char>(UndoState::Finished) ||
           c == static_cast<char>(UndoState::Undoing);
}

// The edited file's owner may own the undo file (the file's owner edited
// it, another ran the conversion): the file its text names, torn or not.
bool EditedFileOwner(const void*, std::string_view text, std::uint32_t& owner, MessageText& whose) {
    if (text.size() < SealedFrom) return false;
    Reader fields(text.substr(SealedFrom));
    long long version = 0;
    std::string_view name;
    if (!fields.Number("version", version) || !fields.Line("file", name) || name.empty()) return false;
    whose = MessageText("the owner of ");
    whose.Append(name);
    // Copied because LookUp is given a C string, and name is a view that ends at a newline, not at
    // a null.
    const platform::BoundedText<255> file(name);
    FileInfo edited;
    if (!platform::Host().LookUp(file.CStr(), edited)) return false;
    owner = edited.Owner;
    return true;
}

}  // namespace

state::Outcome ReadUndoFile(UndoRecord& undo, MessageText& why) {
    using state::Outcome;
    state::Reading file;
    const state::SealedFile wanted{UndoFileName, "an undo file", {reinterpret_cast<char*>(Buffer), sizeof Buffer},
                                   SealedFrom, {false, &EditedFileOwner, nullptr}};
    const Outcome found = state::ReadSealedFile(wanted, file);
    why = file.Why;
    // A Torn result goes on, since the title and state still decide between a torn undo file and a
    // file that is something else.
    if (found == Outcome::None || found == Outcome::Untrusted) return found;

    const std::string_view text = file.Text;
    if (!text.starts_with(Title) || text.size() < SealedFrom + state::SealLineSize || !IsState(text[StateAt]) ||
        text[StateAt + 1] != '\n') {
        // A stop before the title and state were written leaves a short file.
        if (Title.starts_with(text.substr(0, Title.size()))) {
            // "plyedit un" and an empty text are both beginnings of the title and count as torn;
            // "hello" is not and gets the answer below.
            return Say(why, "is torn or cut short: its seal does not match its text", Outcome::Torn);
        }
        return Say(why, "is not an undo file", Outcome::Untrusted);
    }
    if (found == Outcome::Torn) return found;
    Reader fields(file.Sealed);
    long long version = 0;
    // Tested before the other fields, whose layout may differ in another version.
    if (!fields.Number("version", version) || version != UndoFileVersion) {
        return Say(why, "is of a version this plyedit does not read", Outcome::Untrusted);
    }
    std::string_view name;
    // The chain stops at the first field that doesn't fit, so undo may be partly filled when the
    // result isn't Found.
    const bool whole = fields.Line("file", name) && !name.empty() && fields.Number("record", undo.Record) &&
                       fields.Number("device", undo.Identity.Device) && fields.Number("inode", undo.Identity.Inode) &&
                       fields.Number("size", undo.Identity.Size) && fields.Digest("before", undo.Before) &&
                       fields.Image("original", undo.Original) && fields.Image("edited", undo.Edited) &&
                       fields.AtEnd();
    if (!whole) return Say(why, "is sealed but not an undo file this plyedit reads", Outcome::Untrusted);
    undo.File = platform::BoundedText<255>(name);
    undo.State = static_cast<UndoState>(text[StateAt]);
    return Outcome::Found;
}

bool WriteUndoFile(const UndoRecord& undo, FileInfo& created, platform::HostErrorCode& error) {
    const std::size_t size = Compose(undo);
    error = state::WriteNewFile(UndoFileName, 0600, state::Sync::Directory, Buffer, size, &created).Error;
    return error == 0;
}

platform::HostFile OpenUndoFile(FileInfo& info, platform::HostErrorCode& error) {
    HostSystem& host = platform::Host();
    platform::OpenRequest request;
    request.Write = true;
    const platform::HostFile file = host.OpenFile(UndoFileName, request, info);
    error = file == platform::NoFile ? host.LastError() : 0;
    return file;
}

bool MarkUndoFile(platform::HostFile file, UndoState to, platform::HostErrorCode& error) {
    HostSystem& host = platform::Host();
    const char mark = static_cast<char>(to);
    error = state::WriteAllAt(file, &mark, 1, static_cast<std::int64_t>(StateAt));
    // Success needs the flush too; on a failed flush the byte may already have been written.
    if (error == 0 && !host.FlushFile(file)) error = host.LastError();
    return error == 0;
}

bool RemoveUndoFile(platform::HostErrorCode& error) {
    HostSystem& host = platform::Host();
    error = 0;
    if (host.RemoveFile(UndoFileName)) return true;
    error = host.LastError();
    // A missing file counts as removed, but error keeps the host's code, so go by the result and
    // not by error.
    return platform::ErrorMeaning(error) == platform::HostFailure::NotFound;
}

}  // namespace undo
