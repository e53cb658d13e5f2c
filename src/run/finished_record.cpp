/*
 * Writes, reads back and removes the small text record that vouches for a finished conversion.
 * Compose lays the fields out in a fixed order and closes them with a checksum, and
 * ReadFinishedRecord takes them in that same order through Reader, so the two must change
 * together. Reading judges the file itself first, then the seal, then the fields. Failures fall
 * into two kinds: Unfinished for a text that looks cut short, Untrusted for one that cannot be
 * relied on.
 */
#include "run/finished_record.h"

#include <charconv>
#include <string_view>

#include "run/run_names.h"
#include "state/new_file.h"

namespace run {

namespace {

using platform::FileInfo;
using platform::HostSystem;
using platform::MessageText;

// The record's text: one "key value..." line each, then a seal over the
// lines before it. Well under a kilobyte.
using RecordText = platform::BoundedText<1023>;

// ReadFinishedRecord expects this title as three separate words, so a new wording has to be
// changed there too.
constexpr char Title[] = "plyconv finished conversion";

// The superuser, where owners tell.
constexpr std::uint32_t RootUser = 0;

// Writes 16 digits with leading zeros kept, because Reader::Hex wants exactly 32 for the two
// halves. The value 0x2F gives fourteen zeros, then 2 and f.
void AppendHex(RecordText& text, std::uint64_t value) {
    static constexpr char Digits[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) {
        const char digit = Digits[(value >> shift) & 0xF];
        text.Append({&digit, 1});
    }
}

void AppendDigest(RecordText& text, const checksum::Digest& digest) {
    AppendHex(text, digest.High);
    AppendHex(text, digest.Low);
}

void AppendMark(RecordText& text, const char* key, const FileMark& mark) {
    text.Append(key).Append(" ").AppendNumber(mark.Size).Append(" ");
    AppendDigest(text, mark.Sum);
    text.Append("\n");
}

// "key device inode owner mode", the mode in octal.
void AppendPlace(RecordText& text, const char* key, const FileInfo& info) {
    text.Append(key).Append(" ").AppendNumber(static_cast<long long>(info.Device)).Append(" ");
    text.AppendNumber(static_cast<long long>(info.Inode)).Append(" ").AppendNumber(info.Owner).Append(" ");
    char octal[12];
    // The mask leaves at most four octal digits, which fit easily. to_chars adds no terminator, so
    // the length comes from the end pointer: mode 0644 is written as 644.
    const auto end = std::to_chars(octal, octal + sizeof octal, info.Permissions & 07777, 8).ptr;
    text.Append({octal, static_cast<std::size_t>(end - octal)}).Append("\n");
}

RecordText Compose(const FinishedRecord& record) {
    RecordText text;
    text.Append(Title).Append(" ").AppendNumber(FinishedRecordVersion).Append("\n");
    text.Append("tool ").Append(record.Tool.View()).Append("\n");
    text.Append("records ").AppendNumber(record.Records).Append("\n");
    AppendMark(text, "original", record.Original);
    AppendMark(text, "converted", record.Converted);
    AppendPlace(text, "player-file", record.Player);
    AppendPlace(text, "backup-file", record.Backup);
    // Taken before the word seal is appended, so it covers the text up to and including the last
    // newline. The reader sums exactly that range.
    const checksum::Digest seal = checksum::ChecksumOf(text.View().data(), text.Size());
    text.Append("seal ");
    AppendDigest(text, seal);
    text.Append("\n");
    return text;
}

// Reads the record's text field by field; every call takes one word.
class Reader {
public:
    // Keeps a view, not a copy: the text must outlive the Reader.
    explicit Reader(std::string_view text) : text_(text) {}

    // Gives an empty word once the text is used up. A newline counts as a space, so fields are
    // told apart by their order and key words, not by lines.
    std::string_view Word() {
        while (!text_.empty() && (text_.front() == ' ' || text_.front() == '\n')) text_.remove_prefix(1);
        std::size_t n = 0;
        while (n < text_.size() && text_[n] != ' ' && text_[n] != '\n') ++n;
        const std::string_view word = text_.substr(0, n);
        text_.remove_prefix(n);
        return word;
    }
    bool Expect(std::string_view word) { return Word() == word; }
    template <typename Int>
    bool Number(Int& value, int base = 10) {
        const std::string_view word = Word();
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
        // The whole word has to be the number: 12x parses as 12 but stops at the x and is refused.
        // An overflow comes back as an error.
        return error == std::errc() && end == word.data() + word.size() && !word.empty();
    }
    bool Hex(checksum::Digest& digest) {
        const std::string_view word = Word();
        // This length check also keeps both 16-digit halves below within the word.
        if (word.size() != 32) return false;
        for (std::uint64_t* half : {&digest.High, &digest.Low}) {
            const std::string_view digits = half == &digest.High ? word.substr(0, 16) : word.substr(16);
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + 16, *half, 16);
            if (error != std::errc() || end != digits.data() + 16) return false;
        }
        return true;
    }
    bool Mark(const char* key, FileMark& mark) { return Expect(key) && Number(mark.Size) && Hex(mark.Sum); }
    // Version 1 has no owner and mode.
    bool Place(const char* key, FileInfo& info, long long version) {
        // The && chain reads the words in file order and stops at the first mismatch, so info may
        // be left partly filled on failure.
        return Expect(key) && Number(info.Device) && Number(info.Inode) &&
               (version == 1 || (Number(info.Owner) && Number(info.Permissions, 8)));
    }
    // Takes a word as the other calls do, so it belongs after the last field.
    [[nodiscard]] bool AtEnd() { return Word().empty(); }

private:
    std::string_view text_;
};

RecordFound Unfinished(MessageText& why, std::string_view what) {
    why = MessageText(what);
    return RecordFound::Unfinished;
}

RecordFound Untrusted(MessageText& why, std::string_view what) {
    why = MessageText(what);
    return RecordFound::Untrusted;
}

}  // namespace

// Sets record only on Found, and why only on Unfinished and Untrusted. Each reason starts with a
// verb, to be read after the record's name.
RecordFound ReadFinishedRecord(FinishedRecord& record, std::uint32_t owner, MessageText& why) {
    HostSystem& host = platform::Host();
    FileInfo info;
    const platform::HostFile file = host.OpenFile(FinishedRecordName, platform::OpenRequest{}, info);
    if (file == platform::NoFile) {
        const platform::HostErrorCode error = host.LastError();
        if (platform::ErrorMeaning(error) == platform::HostFailure::NotFound) return RecordFound::None;
        // The open refuses links and special files: say which it is.
        FileInfo entry;
        // The entry may have vanished since the open failed; that too counts as no record.
        if (!host.LookUp(FinishedRecordName, entry) &&
            platform::ErrorMeaning(host.LastError()) == platform::HostFailure::NotFound) {
            return RecordFound::None;
        }
        if (entry.Kind != platform::FileKind::Regular && entry.Links != 0) {
            MessageText what("is ");
            what.Append(platform::KindName(entry.Kind)).Append(", not a regular file");
            return Untrusted(why, what.View());
        }
        // Reports the error saved from the open, since LookUp may have replaced the host's last
        // error.
        MessageText what("cannot be read (DOS error ");
        what.AppendNumber(platform::DosErrorOf(error, platform::IoKind::Other).Code).Append(")");
        return Untrusted(why, what.View());
    }
    // Larger than the 1023 characters Compose can produce, so a read that fills it is refused as
    // too long: 2047 bytes go on, 2048 do not.
    char buffer[2048];
    const long long n = host.ReadAt(file, buffer, sizeof buffer, 0);
    (void)host.CloseFile(file);

    if (info.Kind != platform::FileKind::Regular) return Untrusted(why, "is not a regular file");
    if (info.Links != 1) return Untrusted(why, "has other names (hard links)");
    if (platform::PermissionBitsTellWriters()) {
        // Root's record is trusted by anyone: root could write any file anyway.
        if (info.Owner != host.CurrentUser() && info.Owner != owner && info.Owner != RootUser) {
            MessageText what("belongs to user ");
            what.AppendNumber(info.Owner).Append(", neither to this user nor to the player file's owner");
            return Untrusted(why, what.View());
        }
        // Either write bit, group or other, is enough to refuse: 0644 passes, 0664 leaves 020 and
        // does not.
        if ((info.Permissions & 022) != 0) return Untrusted(why, "may be written by other users");
    }
    if (n < 0) return Untrusted(why, "cannot be read");
    if (n >= static_cast<long long>(sizeof buffer)) return Untrusted(why, "is too long to be a record");

    // A text cut short or torn by a stop was never acted on: it has no whole
    // seal, or is not a whole record. A whole one whose seal does not match
    // was changed after it was sealed.
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    // The last match is the one that counts, as the seal closes the text.
    const std::size_t sealAt = text.rfind("seal ");
    checksum::Digest seal;
    Reader tail(sealAt == std::string_view::npos ? std::string_view() : text.substr(sealAt));
    // Nothing may follow the digest but the final newline; a text missing just that newline is
    // unfinished. The npos test comes first, so back() is not called on an empty text.
    const bool sealed = sealAt != std::string_view::npos && tail.Expect("seal") && tail.Hex(seal) && tail.AtEnd() &&
                        text.back() == '\n';
    const bool matches = sealed && checksum::ChecksumOf(text.data(), sealAt) == seal;
    constexpr char TornWhy[] = "is torn or cut short: its seal does not match its text";
    if (!sealed) return Unfinished(why, TornWhy);
    Reader fields(text.substr(0, sealAt));
    long long version = 0;
    if (!fields.Expect("plyconv") || !fields.Expect("finished") || !fields.Expect("conversion") ||
        !fields.Number(version)) {
        // The seal decides how a bad field is read: under a matching seal the text was written
        // that way, otherwise it is taken as torn.
        return matches ? Untrusted(why, "is not a finished-conversion record") : Unfinished(why, TornWhy);
    }
    if (version != FinishedRecordVersion && version != 1) {
        if (!matches) return Unfinished(why, TornWhy);
        MessageText what("is of version ");
        what.AppendNumber(version).Append(", which this tool does not read");
        return Untrusted(why, what.View());
    }
    FinishedRecord read;
    // Parsed into a local, so a failure halfway leaves the caller's record untouched.
    const bool whole = fields.Expect("tool") && !(read.Tool = platform::BoundedText<15>(fields.Word())).Empty() &&
                       fields.Expect("records") && fields.Number(read.Records) && fields.Mark("original", read.Original) &&
                       fields.Mark("converted", read.Converted) && fields.Place("player-file", read.Player, version) &&
                       fields.Place("backup-file", read.Backup, version) && fields.AtEnd();
    // With a wrong seal, the fields tell damage from change: a size with one digit altered still
    // parses and is Untrusted, while a missing field makes it Unfinished.
    if (!matches) {
        if (!whole) return Unfinished(why, TornWhy);
        return Untrusted(why, "was changed after it was sealed: its seal does not match its text");
    }
    if (!whole) return Untrusted(why, "is sealed but not a record this tool reads");
    // Both files hold the same number of whole records.
    const std::int64_t size = static_cast<std::int64_t>(read.Records) * DiskRecordSize;
    // For 3 records both sizes must be exactly 3 * DiskRecordSize.
    if (read.Records < 1 || read.Records > MaxRecordCount || read.Original.Size != size || read.Converted.Size != size) {
        MessageText what("counts ");
        what.AppendNumber(read.Records).Append(" records, which disagrees with its sizes (");
        what.AppendNumber(read.Original.Size).Append(" and ").AppendNumber(read.Converted.Size).Append(" bytes)");
        return Untrusted(why, what.View());
    }
    if (version == 1) {
        // Written before owners and modes were recorded: by the user who
        // converted, who then owned both files unless it was root, and the
        // files taken as writable by their owner alone.
        read.Player.Owner = read.Backup.Owner = info.Owner;
        read.Player.Permissions = read.Backup.Permissions = 0644;
    }
    record = read;
    return RecordFound::Found;
}

bool WriteFinishedRecord(const FinishedRecord& record, platform::HostErrorCode& error) {
    const RecordText text = Compose(record);
    // Mode 0644 lets the owner alone write, as the mode check on reading demands.
    error = state::WriteNewFile(FinishedRecordName, 0644, text.CStr(), text.Size());
    return error == 0;
}

// A record already gone counts as removed, so calling this twice does no harm.
bool RemoveFinishedRecord() {
    HostSystem& host = platform::Host();
    if (host.RemoveFile(FinishedRecordName)) return true;
    return platform::ErrorMeaning(host.LastError()) == platform::HostFailure::NotFound;
}

}  // namespace run
