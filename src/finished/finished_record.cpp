#include "finished/finished_record.h"

#include <charconv>
#include <string_view>

#include "records/record_fields.h"

namespace finished {

namespace {

using platform::FileInfo;
using platform::HostSystem;
using platform::MessageText;

// The record's text: one "key value..." line each, then a seal over the
// lines before it. Well under a kilobyte.
using RecordText = platform::BoundedText<1023>;

constexpr char Title[] = "plyconv finished conversion";

void AppendDigest(RecordText& text, const checksum::Digest& digest) {
    char digits[state::DigestDigits];
    state::WriteDigest(digest, digits);
    text.Append({digits, sizeof digits});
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
    char seal[state::SealLineSize];
    state::WriteSealLine(text.View().data(), text.Size(), seal);
    text.Append({seal, sizeof seal});
    return text;
}

// Reads the record's text field by field; every call takes one word.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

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
        return error == std::errc() && end == word.data() + word.size() && !word.empty();
    }
    bool Hex(checksum::Digest& digest) { return state::ReadDigest(Word(), digest); }
    bool Mark(const char* key, FileMark& mark) { return Expect(key) && Number(mark.Size) && Hex(mark.Sum); }
    // Version 1 has no owner and mode.
    bool Place(const char* key, FileInfo& info, long long version) {
        return Expect(key) && Number(info.Device) && Number(info.Inode) &&
               (version == 1 || (Number(info.Owner) && Number(info.Permissions, 8)));
    }
    [[nodiscard]] bool AtEnd() { return Word().empty(); }

private:
    std::string_view text_;
};

// Besides this user and root, the player file's owner may own the record:
// they converted, and another user finishes or checks the swap.
bool PlayerOwner(const void* context, std::string_view, std::uint32_t& owner, MessageText& whose) {
    owner = *static_cast<const std::uint32_t*>(context);
    whose = MessageText("the player file's owner");
    return true;
}

state::Outcome Say(MessageText& why, std::string_view what, state::Outcome outcome) {
    why = MessageText(what);
    return outcome;
}

// The fields of a record of a version this tool reads, all of them and nothing after.
bool ReadFields(std::string_view text, FinishedRecord& read, long long& version) {
    Reader fields(text);
    return fields.Expect("plyconv") && fields.Expect("finished") && fields.Expect("conversion") &&
           fields.Number(version) && (version == FinishedRecordVersion || version == 1) && fields.Expect("tool") &&
           !(read.Tool = platform::BoundedText<15>(fields.Word())).Empty() && fields.Expect("records") &&
           fields.Number(read.Records) && fields.Mark("original", read.Original) &&
           fields.Mark("converted", read.Converted) && fields.Place("player-file", read.Player, version) &&
           fields.Place("backup-file", read.Backup, version) && fields.AtEnd();
}

}  // namespace

state::Outcome ReadFinishedRecord(FinishedRecord& record, std::uint32_t owner, MessageText& why) {
    using state::Outcome;
    char buffer[2048];
    state::Reading file;
    const state::SealedFile wanted{FinishedRecordName, "a record", buffer, 0, {true, &PlayerOwner, &owner}};
    const Outcome found = state::ReadSealedFile(wanted, file);
    why = file.Why;
    FinishedRecord read;
    long long version = 0;
    if (found == Outcome::Torn) {
        // A whole record whose seal does not match was changed after it was
        // sealed; anything less was cut short or torn by a stop.
        if (!ReadFields(file.Sealed, read, version)) return Outcome::Torn;
        return Say(why, "was changed after it was sealed: its seal does not match its text", Outcome::Untrusted);
    }
    if (found != Outcome::Found) return found;

    Reader title(file.Sealed);
    if (!title.Expect("plyconv") || !title.Expect("finished") || !title.Expect("conversion") ||
        !title.Number(version)) {
        return Say(why, "is not a finished-conversion record", Outcome::Untrusted);
    }
    if (version != FinishedRecordVersion && version != 1) {
        MessageText what("is of version ");
        what.AppendNumber(version).Append(", which this tool does not read");
        return Say(why, what.View(), Outcome::Untrusted);
    }
    if (!ReadFields(file.Sealed, read, version)) {
        return Say(why, "is sealed but not a record this tool reads", Outcome::Untrusted);
    }
    // Both files hold the same number of whole records.
    const std::int64_t size = static_cast<std::int64_t>(read.Records) * static_cast<std::int64_t>(records::StoredRecordSize);
    if (read.Records < 1 || read.Records > records::MaxRecordCount || read.Original.Size != size ||
        read.Converted.Size != size) {
        MessageText what("counts ");
        what.AppendNumber(read.Records).Append(" records, which disagrees with its sizes (");
        what.AppendNumber(read.Original.Size).Append(" and ").AppendNumber(read.Converted.Size).Append(" bytes)");
        return Say(why, what.View(), Outcome::Untrusted);
    }
    if (version == 1) {
        // Written before owners and modes were recorded: by the user who
        // converted, who then owned both files unless it was root, and the
        // files taken as writable by their owner alone.
        read.Player.Owner = read.Backup.Owner = file.Info.Owner;
        read.Player.Permissions = read.Backup.Permissions = 0644;
    }
    record = read;
    return Outcome::Found;
}

state::Created WriteFinishedRecord(const FinishedRecord& record) {
    const RecordText text = Compose(record);
    return state::WriteNewFile(FinishedRecordName, 0644, state::Sync::Directory, text.CStr(), text.Size());
}

bool RemoveFinishedRecord() {
    HostSystem& host = platform::Host();
    if (host.RemoveFile(FinishedRecordName)) return true;
    return platform::ErrorMeaning(host.LastError()) == platform::HostFailure::NotFound;
}

}  // namespace finished
