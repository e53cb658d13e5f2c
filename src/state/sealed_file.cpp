/*
 * Reads a state file into the caller's buffer and judges it in a fixed order: kind, link count,
 * owner and permissions, read result, length, then the seal. The first of these checks to fail
 * sets the outcome and Reading.Why, so the seal is not looked at until the file itself has been
 * accepted. WriteSealLine makes the line that ReadSealedFile later looks for, with WriteDigest and
 * ReadDigest as the two directions of the digest's text form.
 */
#include "state/sealed_file.h"

#include <charconv>

#include "host/host.h"

namespace state {

namespace {

using platform::FileInfo;
using platform::MessageText;

// The superuser, where owners tell.
constexpr std::uint32_t RootUser = 0;

constexpr std::string_view SealKey = "seal ";

Outcome Say(Reading& read, std::string_view why, Outcome outcome) {
    read.Why = MessageText(why);
    return outcome;
}

// The open failed: no entry is no file; a link or a special file is named.
Outcome NotOpened(const SealedFile& file, platform::HostErrorCode error, Reading& read) {
    platform::HostSystem& host = platform::Host();
    if (platform::ErrorMeaning(error) == platform::HostFailure::NotFound) return Outcome::None;
    // The open may fail for want of a descriptor: no entry is no file.
    FileInfo entry;
    const bool looked = host.LookUp(file.Name, entry);
    if (!looked && platform::ErrorMeaning(host.LastError()) == platform::HostFailure::NotFound) return Outcome::None;
    MessageText what;
    if (looked && entry.Kind != platform::FileKind::Regular) {
        what.Append("is ").Append(platform::KindName(entry.Kind)).Append(", not a regular file");
    } else {
        what.Append("cannot be read (DOS error ");
        what.AppendNumber(platform::DosErrorOf(error, platform::IoKind::Other).Code).Append(")");
    }
    return Say(read, what.View(), Outcome::Untrusted);
}

// Owned by this user or one the rules allow, writable by no one else.
bool TrustedOwner(const SealedFile& file, Reading& read) {
    // Where the permission bits say nothing about writers, neither the owner nor the mode is
    // checked.
    if (!platform::PermissionBitsTellWriters()) return true;
    const std::uint32_t owner = read.Info.Owner;
    if (owner != platform::Host().CurrentUser() && !(file.Owners.Root && owner == RootUser)) {
        std::uint32_t other = 0;
        MessageText whose;
        // Reached only when the owner is neither this user nor an allowed root. The callback may
        // return false yet fill whose, which then only shapes the message.
        const bool named = file.Owners.Other != nullptr &&
                           file.Owners.Other(file.Owners.Context, read.Text, other, whose);
        if (!named || owner != other) {
            MessageText what("belongs to user ");
            what.AppendNumber(owner);
            if (whose.Empty()) {
                what.Append(", not to this user");
            } else {
                what.Append(", neither to this user nor to ").Append(whose.View());
            }
            Say(read, what.View(), Outcome::Untrusted);
            return false;
        }
    }
    // Octal 022 is the write bit of group and of others: mode 0644 passes, 0664 is refused.
    if ((read.Info.Permissions & 022) != 0) {
        Say(read, "may be written by other users", Outcome::Untrusted);
        return false;
    }
    return true;
}

}  // namespace

void WriteDigest(const checksum::Digest& digest, char (&digits)[DigestDigits]) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::size_t n = 0;
    for (const std::uint64_t half : {digest.High, digest.Low}) {
        // Takes four bits at a time from the top, so leading zeros are kept and each half gives
        // exactly 16 digits.
        for (int shift = 60; shift >= 0; shift -= 4) digits[n++] = Hex[(half >> shift) & 0xF];
    }
}

bool ReadDigest(std::string_view digits, checksum::Digest& digest) {
    if (digits.size() != DigestDigits) return false;
    for (std::uint64_t* half : {&digest.High, &digest.Low}) {
        const char* from = digits.data() + (half == &digest.High ? 0 : 16);
        const auto [end, error] = std::from_chars(from, from + 16, *half, 16);
        // from_chars stops at the first character that is not a hex digit, so an end short of 16
        // means a bad digit.
        if (error != std::errc() || end != from + 16) return false;
    }
    return true;
}

void WriteSealLine(const void* sealed, std::size_t size, char (&line)[SealLineSize]) {
    SealKey.copy(line, SealKey.size());
    char digits[DigestDigits];
    WriteDigest(checksum::ChecksumOf(sealed, size), digits);
    std::string_view(digits, DigestDigits).copy(line + SealKey.size(), DigestDigits);
    // The line is 5 bytes of key, 32 digits, then the newline at index 37; no terminating null is
    // written.
    line[SealLineSize - 1] = '\n';
}

Outcome ReadSealedFile(const SealedFile& file, Reading& read) {
    platform::HostSystem& host = platform::Host();
    read = Reading{};
    const platform::HostFile opened = host.OpenFile(file.Name, platform::OpenRequest{}, read.Info);
    if (opened == platform::NoFile) return NotOpened(file, host.LastError(), read);
    const long long n = host.ReadAt(opened, file.Buffer.data(), file.Buffer.size(), 0);
    (void)host.CloseFile(opened);
    // Set before the checks because the owner rule may look in the text for the other owner.
    if (n >= 0) read.Text = std::string_view(file.Buffer.data(), static_cast<std::size_t>(n));

    if (read.Info.Kind != platform::FileKind::Regular) return Say(read, "is not a regular file", Outcome::Untrusted);
    if (read.Info.Links != 1) return Say(read, "has other names (hard links)", Outcome::Untrusted);
    if (!TrustedOwner(file, read)) return Outcome::Untrusted;
    if (n < 0) return Say(read, "cannot be read", Outcome::Untrusted);
    // A read that fills the buffer cannot show whether more bytes follow, so a file of exactly the
    // buffer's size is refused too.
    if (static_cast<std::size_t>(n) >= file.Buffer.size()) {
        MessageText what("is too long to be ");
        what.Append(file.What);
        return Say(read, what.View(), Outcome::Untrusted);
    }

    // A stop while the file was written leaves it short of its seal line,
    // or with one that does not match.
    const std::string_view text = read.Text;
    constexpr char TornWhy[] = "is torn or cut short: its seal does not match its text";
    // Keeps the subtraction below from wrapping and the seal line from overlapping the unsealed
    // head: with SealedFrom 10 the least size is 48, which leaves zero sealed bytes.
    if (text.size() < file.SealedFrom + SealLineSize) return Say(read, TornWhy, Outcome::Torn);
    const std::size_t sealAt = text.size() - SealLineSize;
    const std::string_view line = text.substr(sealAt);
    checksum::Digest seal;
    if (!line.starts_with(SealKey) || line.back() != '\n' ||
        !ReadDigest(line.substr(SealKey.size(), DigestDigits), seal)) {
        return Say(read, TornWhy, Outcome::Torn);
    }
    read.Sealed = text.substr(file.SealedFrom, sealAt - file.SealedFrom);
    if (checksum::ChecksumOf(read.Sealed.data(), read.Sealed.size()) != seal) return Say(read, TornWhy, Outcome::Torn);
    return Outcome::Found;
}

}  // namespace state
