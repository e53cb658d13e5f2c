#pragma once
// The one way the programs read back a state file of their own (the
// finished-conversion record, the editor's undo file): a file that ends in a
// seal line, "seal " and the 32 hex digits of the checksum of the bytes it
// covers. The read follows no link and trusts a file only as a regular file
// with one link, owned by this user or by whom the file's rules name,
// writable by no one else; then it checks the seal. What each file says
// and what it allows is the file's own: this is only how it stands.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "checksum/checksum.h"
#include "host/bounded_text.h"
#include "host/file_info.h"

namespace state {

// What stands under a state file's name; one vocabulary for every state file.
enum class Outcome {
    None,       // no such name
    Torn,       // cut short or torn by a stop while it was written: its seal does not match
    Untrusted,  // a link, a special file, another's, writable by others, unreadable, or (the file's own
                // rules) bytes its program does not take
    Found,      // trusted and sealed
};

// The digest as 32 lower-case hex digits, the high half first.
inline constexpr std::size_t DigestDigits = 32;
void WriteDigest(const checksum::Digest& digest, char (&digits)[DigestDigits]);
// Reads 32 hex digits written so; false for anything else.
[[nodiscard]] bool ReadDigest(std::string_view digits, checksum::Digest& digest);

// The seal line over the sealed bytes, the last line of a state file.
inline constexpr std::size_t SealLineSize = 5 + DigestDigits + 1;  // "seal " + digits + "\n"
void WriteSealLine(const void* sealed, std::size_t size, char (&line)[SealLineSize]);

// Who besides this user may own a state file (where owners tell: see
// platform::PermissionBitsTellWriters).
struct OwnerRule {
    bool Root = false;  // root's file is trusted by anyone: root could write any file anyway
    // The other owner the file's rules name, found from its text as read
    // (which may be torn): true with the user; whose, when known, says how
    // a message names them ("the player file's owner"), even when there is
    // no such user to be had (false).
    bool (*Other)(const void* context, std::string_view text, std::uint32_t& owner,
                  platform::MessageText& whose) = nullptr;
    const void* Context = nullptr;
};

// A state file to read, in the current directory.
struct SealedFile {
    const char* Name;
    const char* What;            // for "is too long to be an undo file"
    std::span<char> Buffer;      // takes the whole file; a file that fills it is too long
    std::size_t SealedFrom = 0;  // the seal covers the bytes from here (those before may change in place)
    OwnerRule Owners;
};

// What the read found.
struct Reading {
    std::string_view Text;      // the whole file as read (Torn and Found)
    std::string_view Sealed;    // the bytes its seal line covers, whether they match or not; empty without one
    platform::FileInfo Info;    // the file as opened
    platform::MessageText Why;  // what made it Torn or Untrusted
};

// Reads the state file: None, Untrusted (why says what: a link or special
// file, other names, an owner not allowed, writable by others, unreadable,
// too long), Torn (no seal line that matches), or Found.
[[nodiscard]] Outcome ReadSealedFile(const SealedFile& file, Reading& read);

}  // namespace state
