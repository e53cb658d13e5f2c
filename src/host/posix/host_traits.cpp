// What this host is like: PATH (':' between entries, '/' joins, only
// absolute entries are searched), its line end, what a deleted open file's
// name and the permission bits tell.
#include "host/host.h"

namespace platform {

namespace {

bool Absolute(const char* entry, std::size_t length) { return length > 0 && entry[0] == '/'; }

constexpr PathRules Rules{':', '/', &Absolute};

}  // namespace

const PathRules& HostPathRules() { return Rules; }

bool DeletedNameStaysWhileOpen() { return false; }

std::string_view HostLineEnd() { return "\n"; }

bool PermissionBitsTellWriters() { return true; }

}  // namespace platform
