#include "undo/undo_file.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "manual/exit_status.h"
#include "platform/console.h"
#include "platform/removal.h"
#include "platform/runtime.h"
#include "text/quoting.h"
#include "state/new_file.h"

namespace undo {

namespace {

using platform::FileInfo;
using platform::HostSystem;
using platform::MessageText;

// The file: a title line, the state byte and a newline, then the sealed
// part (text lines with the two record images), then the seal.
constexpr std::string_view Title = "plyedit undo file\n";
constexpr std::size_t StateAt = Title.size();
constexpr std::size_t SealedFrom = StateAt + 2;
constexpr std::size_t SealLength = 5 + 32 + 1;  // "seal " + 32 hex digits + newline
// Room for the lines and both images.
constexpr std::size_t Capacity = 2 * records::StoredRecordSize + 1024;

std::uint8_t Buffer[Capacity];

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
    void Hex(std::uint64_t value) {
        static constexpr char Digits[] = "0123456789abcdef";
        for (int shift = 60; shift >= 0; shift -= 4) Text({&Digits[(value >> shift) & 0xF], 1});
    }
    void Digest(const checksum::Digest& digest) {
        Hex(digest.High);
        Hex(digest.Low);
    }
    void Line(std::string_view key, long long value) {
        Text(key);
        Text(" ");
        Number(value);
        Text("\n");
    }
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
    const checksum::Digest seal = checksum::ChecksumOf(Buffer + SealedFrom, w.Size() - SealedFrom);
    w.Text("seal ");
    w.Digest(seal);
    w.Text("\n");
    return w.Size();
}

// Reads the sealed part field by field.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The rest of the line after "key ".
    bool Line(std::string_view key, std::string_view& value) {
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
        return error == std::errc() && end == word.data() + word.size() && !word.empty();
    }
    bool Digest(std::string_view key, checksum::Digest& digest) {
        std::string_view word;
        if (!Line(key, word) || word.size() != 32) return false;
        for (std::uint64_t* half : {&digest.High, &digest.Low}) {
            const char* from = word.data() + (half == &digest.High ? 0 : 16);
            const auto [end, error] = std::from_chars(from, from + 16, *half, 16);
            if (error != std::errc() || end != from + 16) return false;
        }
        return true;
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

UndoFound Say(MessageText& why, std::string_view what, UndoFound found) {
    why = MessageText(what);
    return found;
}

bool IsState(char c) {
    return c == static_cast<char>(UndoState::Unfinished) || c == static_cast<char>(UndoState::Finished) ||
           c == static_cast<char>(UndoState::Undoing);
}

}  // namespace

UndoFound ReadUndoFile(UndoRecord& undo, MessageText& why) {
    HostSystem& host = platform::Host();
    FileInfo info;
    const platform::HostFile file = host.OpenFile(UndoFileName, platform::OpenRequest{}, info);
    if (file == platform::NoFile) {
        const platform::HostErrorCode error = host.LastError();
        if (platform::ErrorMeaning(error) == platform::HostFailure::NotFound) return UndoFound::None;
        // The open may fail for want of a descriptor: no entry is no undo file.
        FileInfo entry;
        const bool looked = host.LookUp(UndoFileName, entry);
        if (!looked && platform::ErrorMeaning(host.LastError()) == platform::HostFailure::NotFound) return UndoFound::None;
        if (looked && entry.Kind != platform::FileKind::Regular) {
            MessageText what("is ");
            what.Append(platform::KindName(entry.Kind)).Append(", not a regular file");
            return Say(why, what.View(), UndoFound::Untrusted);
        }
        MessageText what("cannot be read (DOS error ");
        what.AppendNumber(platform::DosErrorOf(error, platform::IoKind::Other).Code).Append(")");
        return Say(why, what.View(), UndoFound::Untrusted);
    }
    const long long n = host.ReadAt(file, Buffer, sizeof Buffer, 0);
    (void)host.CloseFile(file);
    if (info.Kind != platform::FileKind::Regular) return Say(why, "is not a regular file", UndoFound::Untrusted);
    if (info.Links != 1) return Say(why, "has other names (hard links)", UndoFound::Untrusted);
    if (n < 0) return Say(why, "cannot be read", UndoFound::Untrusted);
    if (n >= static_cast<long long>(sizeof Buffer)) return Say(why, "is too long to be an undo file", UndoFound::Untrusted);

    const std::string_view text(reinterpret_cast<const char*>(Buffer), static_cast<std::size_t>(n));
    if (!text.starts_with(Title) || text.size() < SealedFrom + SealLength || !IsState(text[StateAt]) ||
        text[StateAt + 1] != '\n') {
        // A stop before the title and state were written leaves a short file.
        if (Title.starts_with(text.substr(0, Title.size()))) {
            return Say(why, "is torn or cut short: its seal does not match its text", UndoFound::Torn);
        }
        return Say(why, "is not an undo file", UndoFound::Untrusted);
    }
    const std::size_t sealAt = text.size() - SealLength;
    Reader tail(text.substr(sealAt));
    checksum::Digest seal;
    if (!tail.Digest("seal", seal) || !tail.AtEnd() ||
        checksum::ChecksumOf(text.data() + SealedFrom, sealAt - SealedFrom) != seal) {
        return Say(why, "is torn or cut short: its seal does not match its text", UndoFound::Torn);
    }
    Reader fields(text.substr(SealedFrom, sealAt - SealedFrom));
    long long version = 0;
    if (!fields.Number("version", version) || version != UndoFileVersion) {
        return Say(why, "is of a version this plyedit does not read", UndoFound::Untrusted);
    }
    std::string_view name;
    const bool whole = fields.Line("file", name) && !name.empty() && fields.Number("record", undo.Record) &&
                       fields.Number("device", undo.Identity.Device) && fields.Number("inode", undo.Identity.Inode) &&
                       fields.Number("size", undo.Identity.Size) && fields.Digest("before", undo.Before) &&
                       fields.Image("original", undo.Original) && fields.Image("edited", undo.Edited) &&
                       fields.AtEnd();
    if (!whole) return Say(why, "is sealed but not an undo file this plyedit reads", UndoFound::Untrusted);
    undo.File = platform::BoundedText<255>(name);
    undo.State = static_cast<UndoState>(text[StateAt]);

    if (platform::PermissionBitsTellWriters()) {
        FileInfo edited;
        const bool haveEdited = host.LookUp(undo.File.CStr(), edited);
        if (info.Owner != host.CurrentUser() && !(haveEdited && info.Owner == edited.Owner)) {
            MessageText what("belongs to user ");
            what.AppendNumber(info.Owner).Append(", neither to this user nor to the owner of ").Append(name);
            return Say(why, what.View(), UndoFound::Untrusted);
        }
        if ((info.Permissions & 022) != 0) return Say(why, "may be written by other users", UndoFound::Untrusted);
    }
    return UndoFound::Found;
}

bool WriteUndoFile(const UndoRecord& undo, FileInfo& created, platform::HostErrorCode& error) {
    const std::size_t size = Compose(undo);
    error = state::WriteNewFile(UndoFileName, 0600, Buffer, size, &created);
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
    if (error == 0 && !host.FlushFile(file)) error = host.LastError();
    return error == 0;
}

bool RemoveUndoFile(platform::HostErrorCode& error) {
    HostSystem& host = platform::Host();
    error = 0;
    if (host.RemoveFile(UndoFileName)) return true;
    error = host.LastError();
    return platform::ErrorMeaning(error) == platform::HostFailure::NotFound;
}

void RefuseUnfinishedEdit() {
    static UndoRecord undo;
    MessageText why;
    const UndoFound found = ReadUndoFile(undo, why);
    if (found == UndoFound::None || found == UndoFound::Torn) return;
    if (found == UndoFound::Found && undo.State == UndoState::Finished) return;
    MessageText line(UndoFileName);
    MessageText advice;
    if (found == UndoFound::Untrusted) {
        line.Append(" ").Append(why.View());
        if (platform::MayRemove(UndoFileName)) {
            advice.Append("Nothing was touched. Remove ").Append(UndoFileName).Append(" if you did not make it, and run again.");
        } else {
            advice.Append("Nothing was touched. If you did not make it, ");
            platform::AppendRemovalStep(advice, "remove", UndoFileName);
            advice.Append(", then run again.");
        }
    } else {
        line.Append(": the edit of ");
        text::AppendShown(line, undo.File.View());
        line.Append(" did not finish");
        advice.Append("Nothing was touched. Run plyedit --undo ");
        text::AppendShown(advice, undo.File.View());
        advice.Append(" to put back its bytes from before the edit, then run again.");
    }
    platform::WriteLine(line.View());
    platform::WriteAdviceLine(advice.View());
    platform::Halt(manual::UnsafeFileStatus);
}

}  // namespace undo
