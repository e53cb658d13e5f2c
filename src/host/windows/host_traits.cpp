// What this host is like: its line end, what a deleted open file's name
// and the permission bits tell, and PATH: ';' between entries, '\' joins,
// and only absolute entries are searched: a drive's root-based directory
// (X:\...) or a server's share (\\server\share\...). "C:", "C:dir" and
// "\dir" depend on the current drive or directory and are skipped.
#include "host/host.h"

namespace platform {

namespace {

bool Slash(char c) { return c == '\\' || c == '/'; }

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Absolute(const char* entry, std::size_t length) {
    if (length >= 3 && Letter(entry[0]) && entry[1] == ':' && Slash(entry[2])) return true;
    return length >= 3 && Slash(entry[0]) && Slash(entry[1]) && !Slash(entry[2]);
}

constexpr PathRules Rules{';', '\\', &Absolute};

}  // namespace

const PathRules& HostPathRules() { return Rules; }

bool DeletedNameStaysWhileOpen() { return true; }

std::string_view HostLineEnd() { return "\r\n"; }

bool PermissionBitsTellWriters() { return false; }

}  // namespace platform
